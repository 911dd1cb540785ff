#pragma once

// What a restarted program finds: units and languages saved in the settings
// file, and running values that no settings page has written in this process.
// Both games' session starts must take the saved ones.

#include <cstdint>

#include <gtest/gtest.h>

#include "base/config.h"
#include "base/config_ids.h"
#include "runtime/running_game_settings.h"

namespace tvl::test {

struct saved_units_and_languages {
    bool metric;
    std::uint8_t text;
    std::uint8_t audio;
};

inline constexpr saved_units_and_languages saved_units_cases[] = {
    {true, language_german, language_spanish},
    {false, language_english, language_french},
};

// Puts `saved` into the settings and other values into the running ones.
inline void save_units_and_languages(config& settings, const saved_units_and_languages& saved) {
    settings.metric = saved.metric;
    settings.language = saved.text;
    settings.audio_language = saved.audio;
    set_running_units_and_languages(!saved.metric, language_italian, language_italian);
}

inline void expect_running_as_saved(const saved_units_and_languages& saved) {
    EXPECT_EQ(running_game_settings.metric.load(), saved.metric ? 1 : 0);
    EXPECT_EQ(running_game_settings.text_language.load(), saved.text);
    EXPECT_EQ(running_game_settings.audio_language.load(), saved.audio);
}

// The defaults back for the tests that follow.
inline void reset_running_units_and_languages() { set_running_units_and_languages(false, language_english, language_english); }

}  // namespace tvl::test
