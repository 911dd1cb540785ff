#pragma once

#include <atomic>
#include <cstdint>

namespace tvl {

// Settings a running game reads every frame, so that a change applied in the
// settings windows shows at once. Written on the main thread; atomics because
// game code may read them from its own threads.
struct running_game_settings_block {
    std::atomic<std::uint8_t> metric{0};
    std::atomic<std::uint8_t> text_language{0};   // numbered as the `language` setting
    std::atomic<std::uint8_t> audio_language{0};
};

inline running_game_settings_block running_game_settings;

}  // namespace tvl
