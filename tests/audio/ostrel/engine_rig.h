#pragma once

// A first-game sound engine on a synthetic ROM image, driven step by step
// without its threads.

#include <array>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/ostrel_levels.h"
#include "audio/ostrel/ostrel_sound_engine.h"
#include "audio/ostrel/sound_rom.h"
#include "fixtures/ostrel_audio_rom_writer.h"

namespace tvl::test {

struct engine_rig {
    fixtures::ostrel_audio_rom image;
    command_buffer_registry registry;
    ostrel_levels levels;
    std::unique_ptr<ostrel_sound_engine> engine;

    void build(audio_output* output = nullptr) {
        engine = std::make_unique<ostrel_sound_engine>(std::make_unique<sound_rom>(image.words()), registry, levels,
                                                       output);
        engine->init();
    }
    bool send(std::initializer_list<std::uint16_t> words) {
        return dispatch_sound_command(registry, std::span<const std::uint16_t>(words.begin(), words.size()));
    }
    void serve_all() {
        while (engine->serve_next()) {
        }
    }
    // One ticker wake (sequencer, engine-sound and voice nodes) served.
    void tick() {
        engine->tick_wake();
        serve_all();
    }
    // One feeder period: mix what is ready, then render the next block.
    std::array<float, 128> period() {
        std::array<float, 128> out{};
        engine->produce_block(std::span<float, 128>(out));
        serve_all();
        return out;
    }
    voice_record& record(std::size_t i) { return engine->records()[i]; }
    synth_voice& voice(std::size_t i) { return engine->voices()[i]; }
};

// A square wave of `period` samples at +-amplitude.
inline std::vector<std::int16_t> square_wave(std::size_t count, std::size_t period, std::int16_t amplitude) {
    std::vector<std::int16_t> s(count);
    for (std::size_t k = 0; k < count; ++k) s[k] = (k % period) < period / 2 ? amplitude : static_cast<std::int16_t>(-amplitude);
    return s;
}

}  // namespace tvl::test
