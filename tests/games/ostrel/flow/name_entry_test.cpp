/*
 * Steps the high-score name entry with made-up wheel positions, presses and clock times, and
 * checks the name, the highlight, the timer restarts and the stored score. Most tests call the
 * step function through a small rig that keeps the entry state and the wheel zone from one step to
 * the next, so a test can set the state by hand and then step once. The last test runs the whole
 * entry inside the front-end flow, where one call opens it and a later one ends it.
 */
#include "games/ostrel/flow/name_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "games/ostrel/flow/flow_rig.h"
#include "games/ostrel/flow/attract_schedule.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "runtime/wheel_forces.h"

namespace tvl {
namespace {

// The entry with the wheel at rest in the middle of the strip (slot 5).
struct entry_rig {
    name_entry_state entry;
    std::int32_t stored_zone = 13;

    entry_rig() { reset_name_entry(entry); }

    // The defaults give a frame at 1000 ms with the timer still running. Time moves only when a
    // test passes another now_ms, so repeated calls with the defaults all happen at the same
    // instant.
    name_entry_step step(std::int16_t steering, bool take, std::int64_t now_ms = 1000, bool expired = false) {
        name_entry_input in;
        in.now_ms = now_ms;
        in.steering = steering;
        in.take = take;
        in.timer_expired = expired;
        return step_name_entry(
            entry, in,
            [](void* stored, std::int32_t zone, std::int32_t limit) {
                // The step function gets the remembered zone only as an untyped pointer, so the
                // cast here must match the type of stored_zone, whose address is passed below.
                return move_wheel_zone(*static_cast<std::int32_t*>(stored), zone, limit);
            },
            &stored_zone);
    }
    // Reads up to the first zero character, so the name array needs a zero after the last letter,
    // even when all eight are used.
    std::string name() const { return std::string(entry.name.data()); }
};

TEST(name_entry, a_full_name_only_offers_delete_and_end) {
    for (std::int16_t steering : {-2048, -1200, -100, 0, 900, 2047}) {
        entry_rig r;
        for (char c : std::string("ABCDEFGH")) r.entry.name[static_cast<std::size_t>(r.entry.length++)] = c;
        for (int frame = 0; frame < 4; ++frame) r.step(steering, false, 1000 + 16 * frame);
        EXPECT_TRUE(r.entry.highlight == name_delete_index || r.entry.highlight == name_end_index)
            << "steering " << steering << " highlight " << r.entry.highlight;
        EXPECT_EQ(r.entry.scroll_left + r.entry.scroll_right, 0);
    }
    // The right half of the wheel picks the end.
    entry_rig r;
    // Only the length is set and no letters are written: the limit to delete and end goes by the
    // length.
    r.entry.length = 8;
    for (int frame = 0; frame < 3; ++frame) r.step(2047, false);
    EXPECT_EQ(r.entry.highlight, name_end_index);
}

TEST(name_entry, delete_on_an_empty_name_changes_nothing) {
    entry_rig r;
    // The highlight is placed by hand, with a strip window of 32 to 40 to go with it. A step with
    // the wheel at the centre leaves it there, so the press acts on delete.
    r.entry.highlight = name_delete_index;
    r.entry.strip_first = 32;
    r.entry.strip_last = 40;
    const name_entry_step s = r.step(0, true);
    EXPECT_NE(s.result, name_entry_result::finished);
    EXPECT_EQ(r.entry.length, 0);
    EXPECT_EQ(r.name(), "");
    EXPECT_EQ(r.entry.highlight, name_delete_index);
}

TEST(name_entry, only_the_first_five_letters_restart_the_timer) {
    entry_rig r;
    const std::array<bool, 8> restarts = {true, true, true, true, true, false, false, false};
    for (std::size_t i = 0; i < restarts.size(); ++i) {
        // The wheel stays in slot 5 of a strip that starts at 8, which is character 8 + 4 = 12, an
        // M counting from A = 0. Letters six to eight are still added, but the time left runs on.
        const name_entry_step s = r.step(0, true);
        ASSERT_EQ(s.result, name_entry_result::changed) << i;
        EXPECT_EQ(s.restart_timer, restarts[i]) << "letter " << i + 1;
    }
    EXPECT_EQ(r.name(), "MMMMMMMM");
}

TEST(name_entry, a_deletion_restarts_the_timer_while_letters_are_left) {
    entry_rig r;
    r.step(0, true);
    r.step(0, true);
    r.entry.highlight = name_delete_index;
    r.entry.strip_first = 32;
    r.entry.strip_last = 40;
    // Two letters are in, so this deletion leaves a length of 1 and the timer restarts.
    const name_entry_step s = r.step(0, true);
    EXPECT_TRUE(s.restart_timer);
    EXPECT_EQ(r.name(), "M");
}

TEST(name_entry, the_scroll_interval_shrinks_as_the_wheel_turns_further) {
    struct row {
        std::int16_t steering;
        std::int64_t interval_ms;
    };
    // (steering + 2048) / 315.07693 seconds, halved, never below 50 ms.
    for (const row& c : {row{-1740, 488}, row{-1900, 234}, row{-2000, 76}, row{-2048, 50}}) {
        entry_rig r;
        // Zone and slot both start at 0, so the wheel already rests in the left scroll zone and
        // the first step scrolls instead of counting as a move into it. With the last scroll at 0
        // ms, the wait is long over at 1000 ms.
        r.stored_zone = 0;
        r.entry.wheel_slot = 0;
        r.entry.scroll_ms = 0;
        const std::int16_t before = r.entry.highlight;
        r.step(c.steering, false, 1000);
        EXPECT_EQ(r.entry.highlight, before - 1) << c.steering;
        // For -1740: 308 / 315.07693 is 0.9775 s, half of it 488.8 ms, cut to 488. For -2048 the
        // result is 0, so the 50 ms floor applies.
        EXPECT_EQ(r.entry.scroll_interval_ms, c.interval_ms) << c.steering;
        // Not again before the interval has passed.
        r.step(c.steering, false, 1000 + c.interval_ms);
        EXPECT_EQ(r.entry.highlight, before - 1) << c.steering;
        // The wait must be exceeded, not just reached: at -2000 a step 76 ms after the scroll does
        // nothing and one at 77 ms scrolls.
        r.step(c.steering, false, 1001 + c.interval_ms);
        EXPECT_EQ(r.entry.highlight, before - 2) << c.steering;
    }
}

TEST(name_entry, presses_in_a_live_scroll_zone_are_ignored) {
    struct row {
        std::int16_t strip_first;
        bool taken;
    };
    // At the left end of the strip the left zone can no longer scroll.
    for (const row& c : {row{8, false}, row{0, true}}) {
        entry_rig r;
        r.stored_zone = 0;
        r.entry.wheel_slot = 0;
        r.entry.strip_first = c.strip_first;
        r.entry.strip_last = static_cast<std::int16_t>(c.strip_first + 8);
        r.entry.highlight = c.strip_first;
        r.entry.scroll_ms = 1000;  // no scroll this frame
        const name_entry_step s = r.step(-2048, true, 1000);
        // A press is refused because the strip could still scroll left from 8, even though no
        // scroll is due in this frame. With the strip at 0 the same press takes the highlighted
        // character.
        EXPECT_EQ(s.result == name_entry_result::changed, c.taken) << c.strip_first;
        EXPECT_EQ(r.entry.length, c.taken ? 1 : 0);
    }
}

TEST(name_entry, moving_into_a_scroll_zone_keeps_the_highlighted_character) {
    entry_rig r;
    r.step(0, false);
    ASSERT_EQ(r.entry.wheel_slot, 5);
    // Slot 1 (the strip's first character), then the left zone.
    r.step(-1400, false, 1100);
    EXPECT_EQ(r.entry.wheel_slot, 1);
    EXPECT_EQ(r.entry.highlight, 8);
    // Slot 0 has no character of its own, so the highlight stays on 8, and the frame that enters
    // the zone does not scroll yet.
    r.step(-2000, false, 1200);
    EXPECT_EQ(r.entry.wheel_slot, 0);
    EXPECT_EQ(r.entry.highlight, 8);
}

TEST(name_entry, the_remembered_name_is_cut_to_eight_characters) {
    struct row {
        bool remember;
        std::string_view name;
        std::string expected;
    };
    for (const row& c : {row{true, "LONGNAMES", "LONGNAME"}, row{true, "ACE", "ACE"}, row{false, "ACE", ""}}) {
        name_entry_state e;
        reset_name_entry(e);
        prefill_name_entry(e, c.remember, c.name);
        EXPECT_EQ(std::string(e.name.data()), c.expected);
        EXPECT_EQ(e.length, static_cast<std::int16_t>(c.expected.size()));
        // The prefill counts as done even when no name is remembered and the entry stays empty.
        EXPECT_EQ(e.prefill_done, 1);
    }
}

TEST(name_entry, finishing_stores_name_time_track_mirror_and_car) {
    struct row {
        bool by_end_character;  // else the timer runs out
        std::uint8_t mirrored;
        std::int16_t car;
    };
    for (const row& c : {row{true, 1, 7}, row{false, 0, 2}}) {
        test::flow_rig rig;
        ostrel_flow& flow = rig.flow;
        rig.scores.last_track = 2;
        rig.scores.last_position = 3;
        rig.scores.last_race_time = 62345;
        // The race's flag as the race end kept it; the entry's own demo race
        // has loaded a plain track since.
        rig.scores.last_race_mirrored = c.mirrored;
        race_globals.mirrored_track.store(0);
        race_globals.selected_track.store(2);
        ostrel_choices.car_choice = c.car;
        flow.state.name_entry.active = 1;
        flow.state.attract.step = attract_step_name_entry;
        rig.services.stored_zone = 13;
        flow.now_ms = rig.services.clock_ms;
        // This first call opens the entry: it moves the attract step to 0 and starts the timer.
        // The letters and the press are set up after it, so that it cannot take them.
        run_name_entry(flow);
        EXPECT_EQ(flow.state.attract.step, 0);
        EXPECT_EQ(mode_time_left(flow), name_entry_first_ms);

        name_entry_state& e = flow.state.name_entry;
        for (char ch : std::string("ZED")) e.name[static_cast<std::size_t>(e.length++)] = ch;
        if (c.by_end_character) {
            e.highlight = name_end_index;
            e.strip_first = 32;
            e.strip_last = 40;
            rig.services.accelerator = true;
            flow.now_ms += 16;
        } else {
            // One millisecond past the full time, counted from the opening call; writing the
            // letters straight into the state has not restarted the timer.
            flow.now_ms += name_entry_first_ms + 1;
        }
        run_name_entry(flow);

        EXPECT_EQ(e.active, 0);
        EXPECT_EQ(flow.state.attract.step, post_race_attract_step(2));
        const high_score_entry& stored = rig.scores.table[2][3];
        EXPECT_EQ(stored.name_view(), "ZED");
        EXPECT_EQ(stored.time_ms, 62345u);
        // In the first row the global track flag is 0 while 1 is expected, so a value read from
        // the global would fail here.
        EXPECT_EQ(stored.mirrored, c.mirrored);
        EXPECT_EQ(stored.car, c.car);
        // The entry is emptied and its prefill mark cleared, so the next entry can be prefilled
        // again.
        EXPECT_EQ(e.length, 0);
        EXPECT_EQ(e.prefill_done, 0);
        ostrel_choices = {};
    }
}

}  // namespace
}  // namespace tvl
