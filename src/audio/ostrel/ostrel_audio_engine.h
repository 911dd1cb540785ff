#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "audio/audio_engine_handle.h"
#include "audio/ostrel/stream_feeder.h"

namespace tvl {

class audio_device;
class command_buffer_registry;
struct ostrel_levels;

// What the first game's engine thread needs from the program.
struct ostrel_engine_setup {
    // The full path of an audio ROM file in the first game's data folder.
    std::function<std::filesystem::path(std::string_view)> rom_path;
    audio_device* device = nullptr;
    command_buffer_registry* registry = nullptr;
    ostrel_levels* levels = nullptr;
    // Builds the output sink; empty: an SDL stream on `device`.
    stream_feeder::sink_factory make_sink;
};

// The engine thread's body: loads the ROMs, builds the engine, starts the
// ticker and the stream feeder, reports ready and serves the nodes until the
// handle's running flag is cleared. A missing ROM or a stream that cannot be
// created throws before ready is set.
void run_ostrel_audio_engine(audio_engine_handle& handle, const ostrel_engine_setup& setup);

// The body as the audio system runs it.
audio_engine_body make_ostrel_engine_body(ostrel_engine_setup setup);

}  // namespace tvl
