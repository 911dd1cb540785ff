/*
 * Runs the sound worker's loop: it checks the setup, chooses an output port, starts the output
 * stream, then alternates between producing a block and handing it off until the running flag is
 * cleared.
 */
#include "audio/vennix/sound_call_worker.h"

#include <stdexcept>

#include "audio/audio_device.h"
#include "audio/vennix/sound_mixer.h"
#include "runtime/event_ring.h"

namespace tvl {

void run_sound_call_worker(audio_engine_handle& handle, const sound_call_worker_setup& setup) {
    if (!setup.mixer || !setup.rings || !setup.compressor_switch) {
        throw std::invalid_argument("the sound-call worker lacks its mixer, rings or settings");
    }
    output_port_factory make_port = setup.make_port;
    if (!make_port) {
        if (!setup.device) throw std::invalid_argument("the sound-call worker has no playback device");
        audio_device* device = setup.device;
        make_port = [device](const SDL_AudioSpec& source) {
            // Without a playback device the game runs silent.
            return device->is_open() ? make_sdl_output_port(*device, source) : make_silent_output_port(source);
        };
    }
    const std::uint8_t channels =
        output_channels_for(setup.device && setup.device->is_open() ? setup.device->format().channels : setup.channels);

    sound_mixer& mixer = *setup.mixer;
    // Reset comes before the output stream is built on the mixer, so the stream starts with fresh
    // voices.
    mixer.reset_for_start();
    sdl_output_stream output(setup.device, mixer, *setup.compressor_switch, channels, make_port);
    output.start();
    handle.ready.store(true);

    while (handle.running.load()) {
        mixer.produce_block(*setup.rings);
        // False means running was cleared during the wait, so the last block is not handed over.
        if (!mixer.hand_off(handle.running)) break;
    }
    output.stop();
}

audio_engine_body make_sound_call_worker_body(sound_call_worker_setup setup) {
    // The setup is copied into the body, but the objects it points to must outlive the worker.
    return [setup = std::move(setup)](audio_engine_handle& handle) { run_sound_call_worker(handle, setup); };
}

}  // namespace tvl
