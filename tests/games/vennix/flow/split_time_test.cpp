// The race timer's texts: the lap time shapes and the split against the
// player's stored best lap.
#include "games/vennix/flow/split_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/race_calls.h"
#include "games/vennix/flow/race_display_program.h"
#include "games/vennix/players/best_lap_word.h"
#include "games/vennix/players/player_record.h"

namespace tvl {
namespace {

// Reads up to the first zero character, so each text array passed here must hold its own
// terminator; whatever follows it is ignored.
std::string text(const std::array<char, 16>& t) { return std::string(t.data()); }

TEST(lap_timer_text, shapes_by_length_and_the_cap) {
    struct row {
        std::int32_t ms;
        const char* expected;
    };
    // Below a minute the seconds are not padded, and from 60000 ms on a minutes part appears and
    // the seconds take two digits. 7000000 ms would be 116 minutes 40 seconds and is held at
    // 99'59"999; a negative time reads as zero.
    for (const row& r : std::vector<row>{{0, "0\"000"},
                                         {9876, "9\"876"},
                                         {10000, "10\"000"},
                                         {59999, "59\"999"},
                                         {60000, "1'00\"000"},
                                         {599999, "9'59\"999"},
                                         {600000, "10'00\"000"},
                                         {7000000, "99'59\"999"},
                                         {-5, "0\"000"}}) {
        std::array<char, 16> out{};
        // With no zero left in the array, the comparison works only if the formatter writes the
        // terminator itself.
        out.fill('x');
        format_lap_timer(out, r.ms);
        EXPECT_EQ(text(out), r.expected) << r.ms;
    }
}

// A race with laps of the given times, the last lap line at the sum of them.
struct race {
    std::vector<std::int32_t> laps;
    std::vector<std::uint8_t> records;
    // Builds the inputs as they stand right after the last lap line. Laps of 46000 and 38766 ms
    // put that line at 84766 ms, and the tests place their markers relative to it.
    split_time_inputs inputs(std::uint32_t word, bool guest = false) const {
        split_time_inputs in;
        in.laps = static_cast<std::int32_t>(laps.size());
        for (std::int32_t t : laps) in.last_lap_line_ms += t;
        in.lap_times = laps;
        in.record_flags = records;
        in.guest = guest;
        // A word of zero stands for no stored best, which leaves the split blank.
        in.best_lap_word = word;
        // The same 2 that the tests pass to pack_best_lap_word; the two have to be changed
        // together.
        in.track = 2;
        return in;
    }
};

TEST(split_time, a_lap_line_shows_the_completed_lap_and_its_split) {
    // Best lap 40000 ms; best first lap 40000 + 4500 + 1000 = 45500 ms.
    const std::uint32_t word = pack_best_lap_word(45500, 40000, 2);
    struct row {
        std::vector<std::int32_t> laps;
        const char* timer;
        const char* split;
        std::uint8_t ahead;
    };
    // The split is the lap minus the stored time: 44266 - 45500 = -1234 and 52345 - 40000 = 12345.
    // Ahead is 1 for a faster lap only, so an equal lap gives 0 and no minus sign. 99999 - 40000 =
    // 59999 is the largest split still shown.
    const std::vector<row> rows{
        {{44266}, "44\"266", "-1\"234", 1},           // first lap against the best first lap
        {{46000, 38766}, "38\"766", "-1\"234", 1},    // later laps against the best lap
        {{46000, 52345}, "52\"345", "12\"345", 0},
        {{46000, 40000}, "40\"000", "0\"000", 0},
        {{46000, 100000}, "1'40\"000", "", 0},        // 60000 ms or more: no split
        {{46000, 99999}, "1'39\"999", "59\"999", 0},
    };
    for (const row& r : rows) {
        lap_time_display d;
        race run{r.laps, std::vector<std::uint8_t>(r.laps.size(), 0)};
        const split_time_inputs in = run.inputs(word);
        // 999 ms after the line is the last moment at which a marker still counts as the lap line
        // itself. The last argument is the clock time stamped on the display, not a race time.
        show_split_time(d, in, in.last_lap_line_ms + 999, 5000);
        EXPECT_EQ(d.lap_line, 1);
        EXPECT_EQ(text(d.timer), r.timer) << r.laps.back();
        EXPECT_EQ(text(d.split), r.split) << r.laps.back();
        EXPECT_EQ(d.ahead, r.ahead) << r.laps.back();
        EXPECT_EQ(d.shown_at_ms, 5000);
    }
}

TEST(split_time, a_marker_1000_ms_after_the_lap_line_shows_the_running_time_and_keeps_the_split) {
    const std::uint32_t word = pack_best_lap_word(45500, 40000, 2);
    race run{{44266}, {1}};
    // One display serves both calls, because the second one must find the split that the first one
    // left in it.
    lap_time_display d;
    const split_time_inputs in = run.inputs(word);
    show_split_time(d, in, in.last_lap_line_ms + 10, 100);
    EXPECT_EQ(d.record, 1) << "the completed lap's record flag";
    // Stops here if the first call made no split, since the check that it is kept would then prove
    // nothing.
    ASSERT_EQ(text(d.split), "-1\"234");
    // From 1000 ms on, the timer shows the marker's time minus the lap line's, here 1000 ms, and
    // the lap's record flag is cleared.
    show_split_time(d, in, in.last_lap_line_ms + 1000, 200);
    EXPECT_EQ(d.lap_line, 0);
    EXPECT_EQ(d.record, 0);
    EXPECT_EQ(text(d.timer), "1\"000");
    EXPECT_EQ(text(d.split), "-1\"234");
}

TEST(split_time, no_split_for_the_guest_or_without_a_stored_best) {
    const std::uint32_t word = pack_best_lap_word(45500, 40000, 2);
    race run{{44266}, {0}};
    // The guest gets a valid word and the other player a zero word, so each reason for leaving out
    // the split is tried alone.
    for (const auto& [w, guest] : std::vector<std::pair<std::uint32_t, bool>>{{word, true}, {0u, false}}) {
        lap_time_display d;
        // An old text is put in first, so a blank split shows that the call cleared it and not
        // that the display was new.
        d.split = {'o', 'l', 'd'};
        const split_time_inputs in = run.inputs(w, guest);
        show_split_time(d, in, in.last_lap_line_ms + 1, 0);
        EXPECT_EQ(text(d.split), "") << guest;
        EXPECT_EQ(text(d.timer), "44\"266");
    }
}

TEST(split_time, a_lap_line_before_any_lap_shows_zero_and_compares_zero) {
    const std::uint32_t word = pack_best_lap_word(45500, 40000, 2);
    // No laps puts the last lap line at 0, so the marker at 500 ms is within the 1000 ms of a lap
    // line. There is no lap entry to read, and the completed lap counts as 0 ms.
    race run{{}, {}};
    lap_time_display d;
    show_split_time(d, run.inputs(word), 500, 0);
    EXPECT_EQ(text(d.timer), "0\"000");
    EXPECT_EQ(d.ahead, 1);
    EXPECT_EQ(text(d.split), "-45\"500") << "0 against the best first lap of 45500 ms";
}

TEST(split_time, the_variant_follows_the_link_mask) {
    player_record r;
    r.set_best_lap(3, 0, {race_tag{}, 111});
    r.set_best_lap(3, 1, {race_tag{}, 222});
    // A mask with one station picks variant 0, the solo best, and a mask with two picks variant 1,
    // the linked best. A track without a stored best and a null player both give 0, which
    // show_split_time takes as no best.
    EXPECT_EQ(split_best_lap_word(&r, 3, 1), 111u);
    EXPECT_EQ(split_best_lap_word(&r, 3, 3), 222u);
    EXPECT_EQ(split_best_lap_word(&r, 8, 1), 0u);
    EXPECT_EQ(split_best_lap_word(nullptr, 3, 1), 0u);
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

TEST(split_time, the_race_display_shows_the_texts_once_a_marker_made_them) {
    test::front_end_rig r;
    // The display is shared by the whole program, so its old value is put back on the last line. A
    // failing ASSERT in between would return before that.
    const lap_time_display saved = lap_time_shown;
    lap_time_shown = lap_time_display{};
    race_view view;
    gather_race_view(r.flow, view);
    EXPECT_EQ(view.popup.shown_at, race_view_lap_popup{}.shown_at) << "nothing shown yet";
    // The best lap word is not set, which is why the split text is expected to be empty further
    // down.
    split_time_inputs in;
    in.laps = 1;
    in.last_lap_line_ms = 30000;
    const std::array<std::int32_t, 1> laps{30000};
    const std::array<std::uint8_t, 1> records{1};
    in.lap_times = laps;
    in.record_flags = records;
    // 30200 is 200 ms past the line at 30000, so this counts as a lap line and the view reports
    // the lap's record flag.
    show_split_time(lap_time_shown, in, 30200, 123456);
    gather_race_view(r.flow, view);
    EXPECT_EQ(view.popup.shown_at, 123456);
    EXPECT_TRUE(view.popup.lap_line);
    EXPECT_TRUE(view.popup.record);
    EXPECT_EQ(view.popup.timer_text, "30\"000");
    EXPECT_EQ(view.popup.split_text, "");
    lap_time_shown = saved;
}

// The race's marker handling on the program's race calls: the popup's texts
// from the flow's lap table and the signed-in player's stored best of the
// race's kind.
TEST(split_time, a_marker_of_the_race_fills_the_popup_from_the_lap_table_and_the_players_best) {
    struct row {
        const char* who;
        bool signed_in;
        std::uint32_t station_mask;
        const char* split;
        std::uint8_t ahead;
    };
    // The second lap of 29000 ms is compared with the best lap, not the best first lap: 29000 -
    // 30500 = -1500 alone and 29000 - 28000 = 1000 linked. The 33000 and 31000 packed below are
    // the first lap bests and must not show up here.
    const std::vector<row> rows{
        {"signed in, alone: the solo best of 30.5 s", true, 0b1, "-1\"500", 1},
        {"signed in, linked: the linked best of 28 s", true, 0b11, "1\"000", 0},
        {"signed in, no mask yet: alone", true, 0, "-1\"500", 1},
        {"the guest", false, 0b1, "", 0},
    };
    const lap_time_display saved = lap_time_shown;
    for (const row& k : rows) {
        SCOPED_TRACE(k.who);
        test::front_end_rig r;
        // Must equal the track index given to set_best_lap below, or the lookup finds no best.
        race_globals.selected_track = 3;
        race_globals.race_station_mask = k.station_mask;
        player_table& players = r.players->players;
        if (k.signed_in) {
            players.set_count(1);
            player_record& p = players.slot(0);
            p.set_best_lap(3, 0, {race_tag{}, pack_best_lap_word(33000, 30500, 3)});
            p.set_best_lap(3, 1, {race_tag{}, pack_best_lap_word(31000, 28000, 3)});
            players.current = &p;
        }
        lap_table& laps = r.flow.state.race.laps;
        laps.laps = 2;
        laps.last_line_ms = 60000;
        laps.times[0] = 31000;
        laps.times[1] = 29000;
        // The first lap's flag is left unset, so a record of 1 on the display can only come from
        // the second lap.
        laps.record_flags[1] = 1;
        r.flow.now_ms = 777;
        // Cleared for each row, since a kept split from the row before could hide a missing one.
        lap_time_shown = lap_time_display{};

        // 400 ms after the line at 60000, so the completed lap is shown. The stamp comes from the
        // flow's clock, 777, and not from the marker's time.
        no_race_calls().show_split_time(r.flow, 60400);
        EXPECT_EQ(lap_time_shown.shown_at_ms, 777);
        EXPECT_EQ(lap_time_shown.lap_line, 1);
        EXPECT_EQ(lap_time_shown.record, 1) << "the second lap's record flag";
        EXPECT_EQ(text(lap_time_shown.timer), "29\"000");
        EXPECT_EQ(text(lap_time_shown.split), k.split);
        EXPECT_EQ(lap_time_shown.ahead, k.ahead);

        // A marker 15 s into the next lap: its running time, the split kept.
        no_race_calls().show_split_time(r.flow, 75000);
        EXPECT_EQ(lap_time_shown.lap_line, 0);
        EXPECT_EQ(text(lap_time_shown.timer), "15\"000");
        EXPECT_EQ(text(lap_time_shown.split), k.split);
    }
    race_globals.selected_track = 0;
    race_globals.race_station_mask = 0;
    lap_time_shown = saved;
}

}  // namespace
}  // namespace tvl
