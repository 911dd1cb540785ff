#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "base/track_settings.h"

namespace tvl {

// Settings a running game reads every frame, so that a change applied in the
// settings windows shows at once. Written on the main thread; atomics because
// game code may read them from its own threads.
struct running_game_settings_block {
    std::atomic<std::uint8_t> metric{0};
    std::atomic<std::uint8_t> text_language{0};   // numbered as the `language` setting
    std::atomic<std::uint8_t> audio_language{0};

    // Per track (index 0 is track 1): the difficulty (time a checkpoint gives)
    // and the lap count. The games keep a race copy and a link copy of each
    // table; both are always written together.
    std::array<std::array<std::atomic<std::uint8_t>, track_count>, 2> track_difficulty{};
    std::array<std::array<std::atomic<std::uint8_t>, track_count>, 2> track_laps{};

    // The first game's default car colour (0 to 8) and whether it draws damage.
    std::atomic<std::uint8_t> car_color{0};
    std::atomic<std::uint8_t> show_damage{1};
};

inline running_game_settings_block running_game_settings;
// The copies of the track tables: what the race reads, what the link sends.
inline constexpr std::size_t running_race_copy = 0;
inline constexpr std::size_t running_link_copy = 1;

// The general settings' units and languages, as the running games read them.
inline void set_running_units_and_languages(bool metric, std::uint8_t text_language, std::uint8_t audio_language) {
    running_game_settings.metric.store(metric ? 1 : 0);
    running_game_settings.text_language.store(text_language);
    running_game_settings.audio_language.store(audio_language);
}

// Writes a game's track table into both copies of the running tables.
inline void set_running_track_settings(const track_settings& tracks) {
    for (std::size_t i = 0; i < track_count; ++i) {
        for (auto& table : running_game_settings.track_difficulty) table[i].store(tracks[i].difficulty);
        for (auto& table : running_game_settings.track_laps) table[i].store(tracks[i].laps);
    }
}

}  // namespace tvl
