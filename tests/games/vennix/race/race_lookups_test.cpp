/*
 * Checks small lookups that take their answer from stored state: the level limit of a car type,
 * the name behind a keypad number, how long the last player is remembered, and the race time shown
 * for a car slot. The first three work on local records and settings passed in or reached through
 * an installed flow. The slot times read race globals and the scripted flow, so they run on the
 * shared race fixture, which clears that state around each test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "base/vennix_settings.h"
#include "games/vennix/cars/car_levels.h"
#include "games/vennix/players/keypad_names.h"
#include "games/vennix/players/player_record.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/race_paths_fixture.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/race_slot_times.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

TEST(car_levels, levels_by_profile_statistics) {
    player_record driver;
    const struct {
        const char* name;
        std::int32_t car_type;
        std::optional<std::int32_t> mileage;  // none: no profile
        std::int32_t levels;
    } cases[] = {
        {"type 1 without a profile", 1, std::nullopt, 4},
        {"type 3 without a profile", 3, std::nullopt, 5},
        {"type 6 without a profile", 6, std::nullopt, 1},
        {"type 11 without a profile", 11, std::nullopt, 0},
        {"type 0 without a profile", 0, std::nullopt, 6},
        {"type 6 at 2048 miles", 6, 2048, 5},
        {"type 6 at 2049 miles", 6, 2049, 6},
        {"type 6 at 10000 miles", 6, 10000, 8},
        {"type 10 at 899 miles", 10, 899, 1},
        {"type 10 at 900 miles", 10, 900, 2},
        {"a negative type", -1, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case without mileage passes a null profile, so what an earlier case left in the driver
        // does not matter. The mileage pairs pin the edges: type 6 needs more than 2048 miles for
        // its sixth level, while type 10 gets its second at exactly 900.
        if (c.mileage) driver.set_mileage(*c.mileage);
        EXPECT_EQ(car_level_limit(c.mileage ? &driver : nullptr, 3, c.car_type), c.levels);
    }
}

TEST(car_levels, average_and_best_laps_against_the_tracks_thresholds) {
    player_record driver;
    // Track 0: three laps in 148 s average 49333 ms, below the second
    // threshold (50000) but not the first (48333).
    race_tag three_laps;
    // The lap count sits in the tag from bit 16 up, and the average is the race time divided by
    // it.
    three_laps.word = 3u << 16;
    driver.set_best_race(0, 1, {three_laps, 148000});
    driver.set_best_lap(0, 0, {{}, 44999});
    EXPECT_EQ(car_level_limit(&driver, 0, 1), 6);
    EXPECT_EQ(car_level_limit(&driver, 0, 2), 6);
    // A race entry without laps counts as no race.
    driver.set_best_race(0, 1, {race_tag{}, 1000});
    // Replacing the race alone drops type 1 from 6 to 4, the same limit as without a profile. With
    // no laps there is no average to form, so the 1000 ms must not count as a fast race.
    EXPECT_EQ(car_level_limit(&driver, 0, 1), 4);
    // Track 7 has no thresholds: nothing is below them.
    EXPECT_EQ(car_level_limit(&driver, 7, 2), 4);
}

TEST(car_levels, the_race_start_form_reads_the_signed_in_player_only_when_asked) {
    test::scripted_race_flow flow;
    player_record driver;
    driver.set_mileage(6000);
    flow.player = &driver;
    install_race_flow(&flow);
    EXPECT_EQ(car_level_limit(true, 6), 7);
    EXPECT_EQ(car_level_limit(false, 6), 1);
    // The flow is a local object, so the global pointer to it is removed before the test ends.
    install_race_flow(nullptr);
}

TEST(keypad_names, stored_numbers_give_their_names_and_others_nothing) {
    EXPECT_EQ(lookup_hashed_text("9525"), "QUILL");
    EXPECT_EQ(lookup_hashed_text("1117508538"), "EMBER");
    EXPECT_EQ(lookup_hashed_text("9526"), "");
    EXPECT_EQ(lookup_hashed_text(""), "");
    EXPECT_EQ(lookup_hashed_text("95a5"), "");
    // Starts at 1 so that the expected 0 must have been written by the call.
    std::uint64_t hash = 1;
    ASSERT_TRUE(hash_keypad_text("", hash));
    EXPECT_EQ(hash, 0u);
    EXPECT_FALSE(hash_keypad_text("12-3", hash));
    // The length goes into the hash: a leading zero makes another number.
    std::uint64_t with_zero = 0;
    ASSERT_TRUE(hash_keypad_text("09525", with_zero));
    ASSERT_TRUE(hash_keypad_text("9525", hash));
    EXPECT_NE(hash, with_zero);
}

// A stamp of 0 means that no grace period is running. The factor falls from 1 to 0 over 60000 ms:
// with the stamp at 1000 and the clock at 60000, 59000 ms have passed and 1/60 is left. At 61000
// the factor is already 0 but the stamp stays; it is cleared only when more than a minute has
// passed.
TEST(remembered_player_window, the_grace_period_runs_out_after_a_minute) {
    std::int64_t stamp = 0;
    vennix_settings settings;
    settings.remember_last_player_profile = false;
    EXPECT_EQ(time_window_factor(settings, 0, 10, 1000, stamp), 0.0f);  // nobody kept, no stamp
    EXPECT_EQ(stamp, 0);
    // A kept player's results restart the stamp; then the player is not kept.
    settings.remember_last_player_profile = true;
    settings.set_pin("4711");
    EXPECT_EQ(time_window_factor(settings, 0, 10, 1000, stamp), 1.0f);
    EXPECT_EQ(stamp, 1000);
    settings.remember_last_player_profile = false;
    EXPECT_NEAR(time_window_factor(settings, 0, game_mode_attract, 60000, stamp), 1.0f / 60, 1e-5f);
    EXPECT_EQ(time_window_factor(settings, 0, game_mode_race, 61000, stamp), 0.0f);
    EXPECT_EQ(stamp, 1000);
    EXPECT_EQ(time_window_factor(settings, 0, game_mode_race, 61001, stamp), 0.0f);
    EXPECT_EQ(stamp, 0);
}

TEST(remembered_player_window, a_kept_player_stays_until_the_forget_flag) {
    std::int64_t stamp = 0;
    vennix_settings settings;
    settings.remember_last_player_profile = true;
    settings.set_pin("4711");
    EXPECT_EQ(time_window_factor(settings, 0, game_mode_attract, 500000, stamp), 1.0f);
    // The flag takes effect at once and lasts: the call after it passes no flag and still gives 0,
    // although the setting to remember the player is on.
    EXPECT_EQ(time_window_factor(settings, 1u << 30, game_mode_attract, 500000, stamp), 0.0f);
    EXPECT_EQ(settings.pin(), "");
    EXPECT_EQ(time_window_factor(settings, 0, game_mode_attract, 500001, stamp), 0.0f);
}

using race_slot_times = test::race_paths_test;

TEST_F(race_slot_times, cars_show_their_own_or_their_groups_time) {
    flow.timing_bytes[0] = 0;  // its own time
    player_race_states[0].pending_finish_time = 83000;
    flow.timing_bytes[2] = 3;
    flow.timing_bytes[5] = 3;
    // An entry holds the time above its low three bits, and those bits index car_of_entry. Entry 1
    // is (71000 << 3) | 2, and car_of_entry[2] is car 2, so car 2 gets 71000; entry 0 leads to car
    // 4 in the same way.
    flow.groups[3].entries = {(70000u << 3) | 1, (71000u << 3) | 2, 0xFFFFFFFFu, 0xFFFFFFFFu};
    flow.groups[3].car_of_entry[1] = 4;
    flow.groups[3].car_of_entry[2] = 2;
    EXPECT_EQ(slot_race_time(0, 0), 83000u);
    EXPECT_EQ(slot_race_time(2, 0), 71000u);
    EXPECT_EQ(slot_race_time(5, 0), 0u);  // the list holds only other cars
    EXPECT_EQ(slot_race_time(1, 0), 0u);  // no time (0xF0)
    EXPECT_EQ(slot_race_time(-1, 0), 0u);
}

TEST_F(race_slot_times, a_ghost_shows_its_time_once_the_race_clock_passes_it) {
    race_globals.selected_track = 2;
    vennix_race_setup.race_laps[2] = 3;
    // Slots from 8 on are ghosts, so slot 8 is phantom 0. Its time appears only when the clock is
    // past 10000 + 95000 = 105000, hence 0 at exactly that moment and 95000 one millisecond later.
    // Its laps must also equal the 3 set for track 2.
    vennix_flags.race_start_ms = 10000;
    phantoms.slots[0] = std::make_unique<phantom_slot>();
    phantoms.slots[0]->race_time = 95000;
    phantoms.slots[0]->laps = 3;
    phantoms.loaded = 1;
    EXPECT_EQ(slot_race_time(8, 105000), 0u);
    EXPECT_EQ(slot_race_time(8, 105001), 95000u);
    EXPECT_EQ(slot_race_time(9, 105001), 0u);  // no such ghost
    phantoms.slots[0]->laps = 2;
    EXPECT_EQ(slot_race_time(8, 105001), 0u);  // recorded over other laps
    phantoms.slots[0]->laps = 3;
    phantoms.slots[0]->hidden = 1;
    EXPECT_EQ(slot_race_time(8, 105001), 0u);
}

}  // namespace
}  // namespace tvl
