/*
 * Drives a race through typed keypad codes, cheats enabled beforehand and reset requests, then
 * checks what the race frame made of them. A code goes in through the rig and takes effect in the
 * race memory, the settings, the global race flags or the recorded calls of r.race, which the
 * tests read back. Sound codes pile up until they are taken, so they are drained before a code
 * whose sounds matter. The later tests set the cars' records directly and step the clock by chosen
 * milliseconds to reach the exact edge of a delay.
 */
#include "games/vennix/flow/race_codes.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/cheat_codes.h"
#include "games/vennix/flow/race_frame.h"
#include "games/vennix/flow/race_rig.h"
#include "games/vennix/race/race_services.h"

namespace tvl::test {
namespace {

// Starts in the racing state with no cheat unlocked, so the first typing of a cheat code counts as
// its first use whatever the settings held before.
struct codes_rig : race_rig {
    codes_rig() {
        enter(vennix_state::racing, 60000);
        settings.unlocked_cheats.clear();
    }
    // The sound calls of the next typed code's last frame.
    std::vector<std::uint16_t> type_and_listen(std::uint32_t code) {
        take_codes();
        type_code(code);
        return take_codes();
    }
};

TEST(race_codes, a_toggle_code_unlocks_on_first_use_then_switches_on_and_off) {
    // Entry 9 goes through all three message kinds: 2 when the first use unlocks it and switches
    // it on, 1 when the second switches it off, 0 when the third switches it on again. Cue 4118
    // belongs to the unlocking, and the later switch plays 20 instead.
    const std::uint32_t unlimited = cheat_code_table[9].code;
    codes_rig r;
    auto codes = r.type_and_listen(unlimited);
    EXPECT_TRUE(r.memory().modifiers.unlimited_time);
    EXPECT_EQ(r.settings.unlocked_cheats.count(unlimited), 1u);
    EXPECT_EQ(r.memory().message.kind, 2);
    EXPECT_EQ(r.memory().message.text, cheat_code_table[9].message);
    EXPECT_TRUE(front_end_rig::played(codes, 4118));
    EXPECT_TRUE(r.memory().records_invalid);

    codes = r.type_and_listen(unlimited);
    EXPECT_FALSE(r.memory().modifiers.unlimited_time);
    EXPECT_EQ(r.memory().message.kind, 1);  // now off
    EXPECT_TRUE(front_end_rig::played(codes, 20));
    EXPECT_FALSE(front_end_rig::played(codes, 4118));

    r.type_and_listen(unlimited);
    EXPECT_EQ(r.memory().message.kind, 0);  // now on
}

TEST(race_codes, only_the_no_reset_code_keeps_the_race_valid_for_records) {
    struct row {
        std::size_t entry;
        bool invalid;
    };
    // Each row gets a fresh rig, because the invalid mark set by one code would otherwise still be
    // there for the next.
    for (const row& c : {row{6, false}, row{7, true}, row{8, true}, row{9, true}}) {
        codes_rig r;
        r.type_code(cheat_code_table[c.entry].code);
        EXPECT_EQ(r.memory().records_invalid, c.invalid) << c.entry;
    }
    // Shows that code 6 is really accepted; a code that was ignored would also have left the
    // records valid above.
    codes_rig r;
    r.type_code(cheat_code_table[6].code);
    EXPECT_TRUE(r.memory().modifiers.no_reset);
}

TEST(race_codes, handling_codes_apply_only_to_a_race_of_this_cabinet_alone) {
    const std::uint32_t modifier = cheat_code_table[2].code;  // handling 6
    {
        codes_rig r;
        // Bits 0 and 2 are set, so a second station is ready besides this one. Both kinds of
        // handling code are then dropped without a message.
        r.memory().ready_mask = 0b101;
        r.type_code(modifier);
        r.type_code(race_codes.direct_handling[1]);
        EXPECT_TRUE(r.race.handlings.empty());
        EXPECT_FALSE(r.memory().message.present);
    }
    codes_rig r;
    r.type_code(race_codes.direct_handling[1]);
    EXPECT_EQ(r.race.handlings, std::vector<std::uint8_t>{1});
    EXPECT_FALSE(r.memory().message.present);  // direct codes say nothing
    EXPECT_TRUE(r.settings.unlocked_cheats.empty());
    EXPECT_TRUE(r.memory().records_invalid);

    auto codes = r.type_and_listen(modifier);
    EXPECT_EQ(r.race.handlings.back(), 6);
    EXPECT_EQ(r.memory().message.kind, 2);
    EXPECT_TRUE(front_end_rig::played(codes, 4118));
    // The active handling typed again shows nothing new.
    r.memory().message.present = false;
    codes = r.type_and_listen(modifier);
    EXPECT_FALSE(r.memory().message.present);
    // The three entries are 1 from the direct code, 6 from the modifier and 6 from typing it
    // again: the repeat still applies the handling and only the message is held back.
    EXPECT_EQ(r.race.handlings.size(), 3u);
}

// Cheats enabled on the settings page apply as the race is set up: the
// first car modifier of the table gives the handling, each general one
// switches its modifier on, and all but the no-reset one make the race
// invalid for records. A demo race takes none.
TEST(race_codes, enabled_cheats_apply_as_the_race_is_set_up) {
    struct row {
        std::vector<std::size_t> enabled;
        bool demo;
        std::vector<std::uint8_t> handlings;
        race_modifiers modifiers;
        bool invalid;
    };
    const std::vector<row> rows{
        {{3, 1}, false, {cheat_code_table[1].handling}, {}, true},
        {{6}, false, {}, {.no_reset = true}, false},
        {{7, 9}, false, {}, {.no_crash = true, .unlimited_time = true}, true},
        {{8, 5}, false, {cheat_code_table[5].handling}, {.physics = true}, true},
        {{}, false, {}, {}, false},
        {{0, 9}, true, {}, {}, false},
    };
    for (const row& c : rows) {
        // Builds a number that tells the rows apart: {3, 1} gives 2 * 100 + 3 = 203, and the demo
        // row {0, 9} gives 200 + 0 + 1000 = 1200.
        SCOPED_TRACE(c.enabled.size() * 100 + (c.enabled.empty() ? 0 : c.enabled[0]) + (c.demo ? 1000 : 0));
        race_rig r;
        for (const std::size_t entry : c.enabled) r.settings.enabled_cheats.insert(cheat_code_table[entry].code);
        race_globals.demo_race_active = c.demo ? 1 : 0;
        r.enter(vennix_state::loading, 35000);
        r.race_frame();
        // One frame in the loading state does the set-up and moves on to the countdown. Without
        // this check, the rows that expect nothing would pass even if the set-up had not run.
        ASSERT_EQ(r.state(), state_word(vennix_state::countdown));
        EXPECT_EQ(r.race.handlings, c.handlings);
        const race_modifiers& m = r.memory().modifiers;
        EXPECT_EQ(m.no_reset, c.modifiers.no_reset);
        EXPECT_EQ(m.no_crash, c.modifiers.no_crash);
        EXPECT_EQ(m.physics, c.modifiers.physics);
        EXPECT_EQ(m.unlimited_time, c.modifiers.unlimited_time);
        EXPECT_EQ(r.memory().records_invalid, c.invalid);
    }
}

TEST(race_codes, an_end_race_code_ends_only_a_running_race) {
    {
        codes_rig r;
        // The end flags are global and outlive the rig. They are cleared first so that the 1 below
        // comes from the code, and again afterwards so that it does not carry over.
        clear_race_end_flags();
        r.type_code(race_codes.end_race[0]);
        EXPECT_EQ(r.state(), state_word(vennix_state::finished));
        EXPECT_EQ(vennix_flags.race_aborted.load(), 1);  // the cars stop driving
        clear_race_end_flags();
        EXPECT_TRUE(r.memory().race_ended);
        // The race was entered with 60000 ms, so at most 5000 left shows that the finished state
        // has set its own shorter time.
        EXPECT_LE(state_time_left(r.flow), 5000);
        ASSERT_FALSE(r.sound.music.starts.empty());
        EXPECT_EQ(r.sound.music.starts.back().track, 21);
    }
    // Outside states 8 and 10 (a demo race in the attract sequence) only the
    // end music is chosen.
    codes_rig r;
    r.enter(vennix_state::attract, 99000);
    r.memory().free_game = true;
    // The code is stored and the handler called directly, so no race frame runs and the unchanged
    // state is the handler's own doing.
    r.flow.state.keypad.entered_code = race_codes.end_race[1];
    handle_race_codes(r.flow, &r.settings);
    EXPECT_EQ(r.state(), state_word(vennix_state::attract));
    EXPECT_FALSE(r.memory().race_ended);
    ASSERT_FALSE(r.sound.music.starts.empty());
    EXPECT_EQ(r.sound.music.starts.back().track, 26);
}

TEST(race_codes, the_mirror_code_flips_the_mirrored_track) {
    codes_rig r;
    r.type_code(race_codes.mirror);
    EXPECT_EQ(race_globals.mirrored_track.load(), 1);
    // The second typing also puts the global back to 0 for the tests that follow.
    r.type_code(race_codes.mirror);
    EXPECT_EQ(race_globals.mirrored_track.load(), 0);
}

TEST(race_codes, the_race_codes_have_their_digit_counts_and_differ_from_the_cheats) {
    // Codes are kept as numbers, so the count is that of the decimal digits without leading zeros.
    auto digits = [](std::uint32_t v) { return std::to_string(v).size(); };
    EXPECT_EQ(digits(race_codes.direct_handling[0]), 6u);
    EXPECT_EQ(digits(race_codes.direct_handling[1]), 8u);
    EXPECT_EQ(digits(race_codes.direct_handling[2]), 7u);
    EXPECT_EQ(digits(race_codes.end_race[0]), 4u);
    EXPECT_EQ(digits(race_codes.end_race[1]), 7u);
    EXPECT_EQ(digits(race_codes.mirror), 3u);
    for (const cheat_code_entry& e : cheat_code_table) {
        EXPECT_EQ(digits(e.code), e.digits) << e.name;
        EXPECT_FALSE(e.message.empty());
        // A typed code is looked up by its number alone, so a value shared with a cheat could not
        // be told apart.
        for (std::uint32_t c : race_codes.direct_handling) EXPECT_NE(c, e.code);
        for (std::uint32_t c : race_codes.end_race) EXPECT_NE(c, e.code);
    }
}

TEST(race_frame, an_early_manual_abort_becomes_a_normal_reset) {
    struct row {
        std::int64_t after_start_ms;
        bool at_once;
    };
    for (const row& c : {row{1000, false}, row{6000, true}}) {
        codes_rig r;
        // The 16 allows for the time the next frame adds, so that frame sees a race exactly 1000
        // or 6000 ms old.
        r.memory().race_start_ms = r.services.now + 16 - c.after_start_ms;
        r.race.cars[0].reset_request = 2;
        r.race_frame();
        EXPECT_EQ(r.race.resets.size(), c.at_once ? 1u : 0u) << c.after_start_ms;
        EXPECT_EQ(r.race.count("trim 0"), c.at_once ? 1u : 0u);
        if (c.at_once) continue;
        // The early request waits: after exactly 3500 ms there is still no reset and lamp bit 256
        // is lit, and 1 ms more carries it out. The delay has to be exceeded, not just reached.
        r.race_frame(3500);
        EXPECT_TRUE(r.race.resets.empty());
        EXPECT_NE(r.services.lamps & 256, 0u);
        r.race_frame(1);
        EXPECT_EQ(r.race.resets, std::vector<std::int32_t>{0});
    }
}

// A crash starts its sequence on its first frame only and is reset once the
// reset delay has passed, at any time of the race.
TEST(race_frame, a_crash_runs_its_sequence_once_and_resets_after_the_delay) {
    codes_rig r;
    // At 60000 ms a manual abort would be carried out at once, so the wait below is due to the
    // request being kind 1.
    r.memory().race_start_ms = r.services.now + 16 - 60000;
    // The second field marks a human driver and the last is the progress. Car 3 is not human,
    // which shows that the crash handling covers such cars too.
    r.race.cars[3] = {true, false, true, 0.0f, 100.0f};
    r.race.cars[0].reset_request = 1;
    r.race.cars[3].reset_request = 1;
    r.race_frame();
    EXPECT_EQ(r.race.count("crash 0"), 1u);
    EXPECT_EQ(r.race.count("crash 3"), 1u);
    EXPECT_EQ(r.race.count("trim 0"), 0u);
    EXPECT_TRUE(r.race.resets.empty());
    r.race_frame(3500);
    EXPECT_EQ(r.race.count("crash 0"), 1u);
    EXPECT_TRUE(r.race.resets.empty());
    r.race_frame(1);
    EXPECT_EQ(r.race.resets, (std::vector<std::int32_t>{0, 3}));
    r.race_frame(16);
    EXPECT_EQ(r.race.count("crash 0"), 1u);
    EXPECT_EQ(r.race.resets.size(), 2u);
}

TEST(race_frame, catch_up_moves_trailing_humans_towards_the_leader) {
    {
        codes_rig r;  // one human: only car 0 is touched
        r.link->own_record().flags = station_flag::catch_up;
        r.race.cars[3] = {true, false, true, 0.0f, 100.0f};
        // The 5 is a value catch-up would not give, so it shows which cars were written: car 0
        // goes to 1 and car 3, not human, keeps its 5.
        r.race.factors = {5, 5, 5, 5, 5, 5, 5, 5};
        r.race_frame();
        EXPECT_EQ(r.race.factors[0], 1.0f);
        EXPECT_EQ(r.race.factors[3], 5.0f);
    }
    codes_rig r;
    r.link->own_record().flags = station_flag::catch_up;
    r.race.cars[0].progress = 1000.0f;
    r.race.cars[2] = {true, true, true, 0.0f, 1200.0f};  // leads by 200 of the 400 full-boost units
    r.race.cars[5] = {true, true, true, 0.0f, 500.0f};   // 700 behind: full boost
    r.race_frame();
    EXPECT_FLOAT_EQ(r.race.factors[2], 0.97f + 0.03f);
    // Car 0 is 200 behind the leader: 200 * 0.3 / 400 = 0.15, so the factor is 0.97 + 0.03 * 1.15
    // = 1.0045. From 400 behind the boost stays at 0.3, which gives car 5 1.009, and the leader
    // gets exactly 1.
    EXPECT_FLOAT_EQ(r.race.factors[0], 0.97f + 0.03f * (1.0f + 200.0f * 0.3f / 400.0f));
    EXPECT_FLOAT_EQ(r.race.factors[5], 0.97f + 0.03f * 1.3f);
    // Without the option every racing car is at 1.
    r.link->own_record().flags = 0;
    // Car 5 still holds 1.009 from the frame before, so this frame has to write the 1 and not
    // merely leave the factors alone.
    r.race_frame();
    EXPECT_EQ(r.race.factors[5], 1.0f);
}

}  // namespace
}  // namespace tvl::test
