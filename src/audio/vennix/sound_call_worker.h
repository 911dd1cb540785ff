#pragma once

#include <atomic>
#include <cstdint>

#include "audio/audio_engine_handle.h"
#include "audio/vennix/sdl_output_stream.h"

namespace tvl {

class audio_device;
class sound_bank_loader;
class sound_call_rings;
class sound_mixer;
struct volume_control;

// What the second game's sound-call worker works with.
struct sound_call_worker_setup {
    audio_device* device = nullptr;
    sound_mixer* mixer = nullptr;
    sound_call_rings* rings = nullptr;
    // The live [audio] stereo_compressor_qrunvx setting.
    const std::atomic<bool>* compressor_switch = nullptr;
    // Builds the output port; empty: an SDL stream on `device`.
    output_port_factory make_port;
    // The channel count when there is no device to ask.
    std::uint8_t channels = 2;
};

// The worker thread's body: builds the output stream and its real-time
// thread, reports ready, then produces one mixed block per hand-off until
// the handle's running flag is cleared. A stream that cannot be created
// throws before ready is set.
void run_sound_call_worker(audio_engine_handle& handle, const sound_call_worker_setup& setup);

audio_engine_body make_sound_call_worker_body(sound_call_worker_setup setup);

}  // namespace tvl
