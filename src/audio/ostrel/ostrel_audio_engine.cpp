/*
 * Runs the sound engine on the calling thread, from loading the ROM image to the final stop. The
 * feeder is declared before the engine, so the engine, which holds a pointer to it, is destroyed
 * first.
 */
#include "audio/ostrel/ostrel_audio_engine.h"

#include <chrono>
#include <thread>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/ostrel_levels.h"
#include "audio/ostrel/ostrel_sound_engine.h"
#include "audio/ostrel/sound_rom.h"

namespace tvl {

namespace {

}  // namespace

void run_ostrel_audio_engine(audio_engine_handle& handle, const ostrel_engine_setup& setup) {
    auto rom = std::make_unique<sound_rom>(read_audio_rom_words(setup.rom_path));

    stream_feeder::sink_factory make_sink = setup.make_sink;
    // A factory given in the setup takes precedence over the device.
    if (!make_sink) {
        audio_device* device = setup.device;
        make_sink = [device]() -> std::unique_ptr<block_sink> {
            // Without a playback device the game runs silent.
            if (device == nullptr || !device->is_open()) return std::make_unique<discarding_sink>();
            return std::make_unique<sdl_stream_sink>(*device);
        };
    }
    stream_feeder feeder(setup.device, std::move(make_sink));
    ostrel_sound_engine engine(std::move(rom), *setup.registry, *setup.levels, &feeder);
    engine.init();
    // The callback refers to the local engine; engine.stop() stops this clock before the engine
    // goes away.
    engine.clock().start([&engine] { engine.tick_wake(); });
    handle.ready.store(true);

    while (handle.running.load()) {
        // No node is served while paused, so wakes that arrive meanwhile stay counted and are
        // worked through afterwards.
        if (handle.paused.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        // The ticker's wakes every 4 ms bring the loop back to the running flag.
        if (!engine.serve_next()) engine.wait_for_wake();
    }
    engine.stop();
}

audio_engine_body make_ostrel_engine_body(ostrel_engine_setup setup) {
    // The body owns its copy of the setup, but the objects its pointers name must outlive the run.
    return [setup = std::move(setup)](audio_engine_handle& handle) { run_ostrel_audio_engine(handle, setup); };
}

}  // namespace tvl
