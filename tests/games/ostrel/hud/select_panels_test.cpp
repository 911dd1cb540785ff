// The track select and car select panels, their shared prompts, the join
// count and the showroom turntable, on recording services.
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "assets/object_tree.h"
#include "games/ostrel/flow/front_end_modes.h"
#include "games/ostrel/hud/hud_rig.h"
#include "games/ostrel/screens/car_select_panel.h"
#include "games/ostrel/screens/overlay_text.h"
#include "games/ostrel/screens/select_panel.h"
#include "games/ostrel/screens/select_prompts.h"
#include "games/ostrel/screens/turntable.h"
#include "runtime/game_clock.h"

namespace tvl {
namespace {

using test::hud_rig;
using test::shown_digit;

// A phase is 128 ms long, and the 5 ms on top show that the frame holds inside a phase. Frames run
// up to 3 and back in six phases, then rest at 0 for four.
TEST(select_prompts, the_swing_prompt_swings_every_1280_ms) {
    std::vector<std::int32_t> by_phase;
    for (std::int64_t phase = 0; phase < 10; ++phase) by_phase.push_back(swing_frame(phase * 128 + 5));
    EXPECT_EQ(by_phase, (std::vector<std::int32_t>{0, 1, 2, 3, 2, 1, 0, 0, 0, 0}));
    EXPECT_EQ(swing_frame(1280 + 3 * 128), 3) << "it repeats";
    // 65536 + 128 wraps to 128, which is frame 1. Without the wrap the remainder by 1280 would be
    // 384, which is frame 3.
    EXPECT_EQ(swing_frame(65536 + 128), 1) << "the timer counts as 16 bits";
}

// Parameter of a select-timer digit: group 6, tens (0) or units (1), rule.
constexpr std::int64_t timer_digit(std::int64_t units, std::int64_t rule) { return 0x60 | units | (rule << 12); }

TEST(select_prompts, timer_digits_read_the_seconds_left_blink_at_the_end_and_go_below_250_ms) {
    hud_rig rig;
    race_globals.game_mode = 4;
    std::vector<screen_element_ref> digits;
    // Builds the two digits by hand, tens first, so the behaviour is tested without opening a
    // panel.
    for (std::int64_t units = 0; units < 2; ++units) {
        screen_element_ref e = add_screen_element("DIGIT6", 0, 0);
        e->parameters[0] = timer_digit(units, 0);
        e->behaviour = make_select_timer_digit_behaviour(rig.flow());
        digits.push_back(e);
    }
    struct row {
        std::int64_t left_ms;
        bool shown;
        std::int64_t tens, units;
    };
    // Blinking starts below six seconds: 6100 has bit 8 set and still shows. 252 and 200 both have
    // it clear, so what hides 200 is the limit at 250 ms and not the blink.
    const row rows[] = {
        {15999, true, 1, 5},
        {6100, true, 0, 6},
        {5300, true, 0, 5},   // 5300 has bit 8 clear
        {5400, false, 0, 0},  // bit 8 set: blinking off
        {5120, true, 0, 5},   // 0x1400
        {5000, false, 0, 0},  // 0x1388
        {252, true, 0, 0},
        {200, false, 0, 0},
        {-40, false, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.left_ms);
        // The tick takes 16 ms, so the behaviour sees exactly the time in the row.
        rig.time_left(r.left_ms + 16);
        rig.tick();
        for (const screen_element_ref& e : digits) EXPECT_EQ(e->hidden == 0, r.shown);
        // A hidden digit's picture does not matter, so it is not compared.
        if (!r.shown) continue;
        EXPECT_EQ(shown_digit(*digits[0]), r.tens);
        EXPECT_EQ(shown_digit(*digits[1]), r.units);
    }
}

// Rule 0 hides the digit once the transmission is chosen, while rule 2 leaves it up. Rule 1 shows
// it while the join is open, and rule 4 hides it then.
TEST(select_prompts, timer_digit_hiding_rules) {
    struct row {
        std::int64_t rule;
        bool transmission_chosen;
        bool join_open;
        bool shown;
    };
    const row rows[] = {
        {0, false, false, true}, {0, true, false, false}, {1, false, false, false},
        {1, false, true, true},  {4, false, true, false}, {2, true, false, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "rule " << r.rule);
        hud_rig rig;
        race_globals.game_mode = 6;
        ostrel_choices.transmission_chosen = r.transmission_chosen ? 1 : 0;
        rig.flow().link->stations.link_join_open = r.join_open ? 1 : 0;
        screen_element_ref e = add_screen_element("DIGIT6", 0, 0);
        e->parameters[0] = timer_digit(1, r.rule);
        e->behaviour = make_select_timer_digit_behaviour(rig.flow());
        // Nine seconds is outside both the blinking and the last 250 ms, so a hidden digit can be
        // due to its rule alone.
        rig.time_left(9000);
        rig.tick();
        EXPECT_EQ(e->hidden == 0, r.shown);
        // Closes the join again before the next row, or the next test, looks at the link.
        rig.flow().link->stations.link_join_open = 0;
    }
}

// Station s of the link reports track `track` and flags.
void station_on(std::size_t s, std::uint8_t track, std::uint8_t flags) {
    // Writes straight into the shared cabinet link, which outlives a test's rig. The tests
    // therefore set their stations back to zeros at the end.
    link_station& st = ostrel_cabinet_link().stations.stations[s];
    st.track = track;
    st.flags = flags;
}

TEST(select_panel, two_cabinets_on_track_5_sit_in_the_right_columns_second_row) {
    // The second window is square, so the two scales are not tied to a single shape of window and
    // a mix-up of them would show.
    for (const auto& [w, h] : {std::pair{640.0f, 480.0f}, std::pair{1024.0f, 1024.0f}}) {
        SCOPED_TRACE(::testing::Message() << w << " x " << h);
        hud_rig rig;
        // Called after the rig is made, because the rig lays out its own 640 x 480 window.
        test::lay_out_window(w, h);
        race_globals.game_mode = 4;
        race_globals.selected_track = 5;
        station_on(1, 5, station_flag::present | station_flag::ready);
        show_select_panel(rig.flow(), true);
        ASSERT_TRUE(select_panel_open());
        rig.tick();
        const auto icons = hud_rig::elements_named("CARICON");
        ASSERT_EQ(icons.size(), 8u);
        const float sx = classic_area.scale_x;
        const float sy = classic_area.scale_y;
        // Track 5 is the second of the right column, so its box starts at x 448 and one row of 67
        // units down, at 12 + 67 = 79.
        EXPECT_FLOAT_EQ(icons[0]->x, classic_area.left + 448.0f * sx);
        EXPECT_FLOAT_EQ(icons[0]->y, classic_area.top + (12.0f + 67.0f) * sy);
        // Station 1 sits beside station 0 on the same line, 14 units further right.
        EXPECT_NEAR(icons[1]->x - icons[0]->x, 14.0f * sx, 1e-3);
        EXPECT_FLOAT_EQ(icons[1]->y, icons[0]->y);
        EXPECT_EQ(icons[1]->hidden, 0);
        for (std::size_t s = 2; s < 8; ++s) EXPECT_NE(icons[s]->hidden, 0) << "station " << s << " is not there";
        show_select_panel(rig.flow(), false);
        EXPECT_FALSE(select_panel_open());
        EXPECT_TRUE(hud_rig::elements_named("CARICON").empty());
        // Clears station 1 before the other window size is tried.
        station_on(1, 0, 0);
    }
}

TEST(select_panel, icon_places_by_track_and_station) {
    struct row {
        std::int32_t track, station;
        float x, y;
    };
    const row rows[] = {
        {0, 0, 12, 12 + 3 * 67}, {3, 0, 12, 12}, {4, 0, 448, 12}, {6, 3, 448 + 42, 12 + 2 * 67},
        {2, 5, 12 + 14, 12 + 67 + 24}, {7, 7, 448 + 42, 12 + 3 * 67 + 24},
    };
    for (const row& r : rows) {
        const station_icon_place p = station_icon_units(r.track, r.station);
        EXPECT_FLOAT_EQ(p.x, r.x) << r.track << " " << r.station;
        EXPECT_FLOAT_EQ(p.y, r.y) << r.track << " " << r.station;
    }
}

TEST(select_panel, in_a_solo_race_only_this_cabinets_icon_shows_and_the_prompts_go_once_the_track_is_taken) {
    hud_rig rig;
    race_globals.game_mode = 4;
    race_globals.solo_race = 1;
    // A second cabinet is present on the link, so its hidden icon is due to the solo race and not
    // to an empty station.
    station_on(1, 0, station_flag::present);
    show_select_panel(rig.flow(), true);
    rig.tick();
    const auto icons = hud_rig::elements_named("CARICON");
    ASSERT_EQ(icons.size(), 8u);
    EXPECT_EQ(icons[0]->hidden, 0);
    EXPECT_NE(icons[1]->hidden, 0);
    EXPECT_EQ(hud_rig::elements_named("WHEEL").at(0)->hidden, 0);
    // Stands for taking the track. The prompts are there to help with the choice, so the next tick
    // hides both the wheel and the pedal.
    ostrel_choices.joined = 1;
    rig.tick();
    EXPECT_NE(hud_rig::elements_named("WHEEL").at(0)->hidden, 0);
    EXPECT_NE(hud_rig::elements_named("PEDAL").at(0)->hidden, 0);
    show_select_panel(rig.flow(), false);
    station_on(1, 0, 0);
}

TEST(select_panel, opening_starts_the_16_second_timer_and_queues_the_waiting_text) {
    hud_rig rig;
    race_globals.game_mode = 4;
    show_select_panel(rig.flow(), true);
    // Read with no tick in between, so the full 16 000 ms are still there.
    EXPECT_EQ(race_globals.timer.remaining_ms(rig.flow().now_ms), 16000);
    EXPECT_EQ(overlay_texts().count, std::string_view("WAITING FOR OTHERS").size() + std::string_view("TO JOIN").size());
    show_select_panel(rig.flow(), true);  // already open: nothing
    // The count is in characters, spaces included: 18 + 7 = 25. Had the second call queued the
    // text again, it would be 50.
    EXPECT_EQ(overlay_texts().count, 25u);
    show_select_panel(rig.flow(), false);
    EXPECT_EQ(overlay_texts().count, 0u);
}

// Cabinet s reports mode, track and flags in a fresh status (a countdown of
// 0: a stale one).
void report_status(test::front_end_rig& fe, std::size_t s, std::uint16_t mode, std::uint8_t track,
                   std::uint8_t flags, std::int32_t countdown_ms = 8000) {
    // Fills one cabinet's entry in the rig's status. The code under test sees it after
    // publish_cabinet_status, so a caller that changes an entry has to publish again.
    fe.status.stations[s].countdown_ms = countdown_ms;
    ostrel_own_status own;
    own.game_mode = mode;
    own.track = track;
    own.link_flags = flags;
    write_own_status(fe.status.stations[s].status, own);
}

// Cabinets 1..others report mode `mode` in a fresh status; `on_track` of
// them have taken this cabinet's track, the rest another.
void report_cabinets(test::front_end_rig& fe, std::size_t others, std::size_t on_track, std::uint16_t mode) {
    // Starts at 1 because station 0 is this cabinet.
    for (std::size_t s = 1; s <= others; ++s) {
        // The callers select track 2, so that counts as this cabinet's track. With three others
        // and two on the track, cabinets 1 and 2 report track 2 and cabinet 3 reports track 3.
        const std::uint8_t track = s <= on_track ? 2 : 3;
        report_status(fe, s, mode, track, station_flag::present | station_flag::ready);
        // The link's own record gets the same track and flags, so the two sources agree unless a
        // test sets them apart.
        station_on(s, track, station_flag::present | station_flag::ready);
    }
    fe.stations().publish_cabinet_status(fe.status);
}

TEST(count_linked_cabinets, the_join_state_and_its_sounds) {
    struct row {
        std::size_t others, on_track;
        std::int32_t state_before, state_after;
        std::vector<test::recorded_sound> sounds;
    };
    // With the others ready, all seven on this track give state 4, some of them 3 and none 2.
    // Coming from state 0 makes a sound, from state 1 none. State 2 stays when only some are on
    // the track.
    const std::vector<row> rows{
        {7, 7, 0, 4, {{'q', {0x80C2, 2}}}},
        {7, 0, 0, 2, {{'s', {0x808B}}}},
        {0, 0, 0, 2, {{'s', {0x808B}}}},
        {0, 0, 1, 2, {}},
        {3, 2, 0, 3, {{'q', {0x80D1, 2}}}},
        {3, 2, 1, 3, {}},
        {3, 2, 2, 2, {}},
        {7, 7, 4, 4, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.others << " others, " << r.on_track << " on track, state "
                                          << r.state_before);
        hud_rig rig;
        race_globals.selected_track = 2;
        report_cabinets(rig.fe, r.others, r.on_track, 4);
        // The sounds recorded while setting up must go, as the whole list is compared below.
        rig.sounds().calls.clear();
        EXPECT_EQ(count_linked_cabinets(rig.flow(), r.state_before), r.state_after);
        EXPECT_EQ(rig.sounds().calls, r.sounds);
        for (std::size_t s = 1; s < 8; ++s) station_on(s, 0, 0);
    }
}

// One cabinet without its ready flag is enough to hold everything: state 0 stays 0 and state 3
// falls back to 1, both without a sound.
TEST(count_linked_cabinets, a_cabinet_still_choosing_holds_the_count) {
    hud_rig rig;
    race_globals.selected_track = 2;
    report_cabinets(rig.fe, 3, 3, 4);
    // Replaces the ready status report_cabinets gave cabinet 2, hence the second publish.
    report_status(rig.fe, 2, 4, 2, station_flag::present);  // not ready yet
    rig.fe.stations().publish_cabinet_status(rig.fe.status);
    EXPECT_EQ(count_linked_cabinets(rig.flow(), 0), 0);
    EXPECT_EQ(count_linked_cabinets(rig.flow(), 3), 1);
    EXPECT_TRUE(rig.sounds().calls.empty());
    for (std::size_t s = 1; s < 8; ++s) station_on(s, 0, 0);
}

TEST(count_linked_cabinets, reads_each_cabinets_own_status_not_what_its_commands_said) {
    constexpr std::uint8_t ready = station_flag::present | station_flag::ready;
    struct row {
        const char* what;
        std::uint16_t mode;
        std::uint8_t track, flags;
        std::int32_t countdown_ms;
        std::int32_t state_after;  // from state 2, the six others on this track
    };
    // Six cabinets are on this track in each row, so the seventh decides: state 4 needs it to be
    // fresh, ready, on track 2, not solo, and in mode 4 or 6. One that is still choosing gives 1,
    // and the other cases stay at 2.
    const std::vector<row> rows{
        {"on this track in car select", 6, 2, ready, 8000, 4},
        {"on this track in track select", 4, 2, ready, 8000, 4},
        {"on another track", 4, 3, ready, 8000, 2},
        {"still choosing", 4, 2, station_flag::present, 8000, 1},
        {"racing alone", 4, 2, ready | station_flag::solo, 8000, 2},
        {"gone to the race load", 12, 2, ready, 8000, 2},
        {"silent", 4, 2, ready, 0, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        hud_rig rig;
        race_globals.selected_track = 2;
        // Sets up cabinets 1 to 6. The seventh is reported by the row itself.
        report_cabinets(rig.fe, 6, 6, 4);
        report_status(rig.fe, 7, r.mode, r.track, r.flags, r.countdown_ms);
        // Its last commands said it was ready on another track: the status holds.
        station_on(7, 5, ready);
        rig.fe.stations().publish_cabinet_status(rig.fe.status);
        EXPECT_EQ(count_linked_cabinets(rig.flow(), 2), r.state_after);
        for (std::size_t s = 1; s < 8; ++s) station_on(s, 0, 0);
    }
}

TEST(car_select_panel, opening_queues_its_sounds_and_the_waiting_text_by_the_race_kind) {
    for (const std::uint8_t solo : {std::uint8_t{1}, std::uint8_t{0}}) {
        hud_rig rig;
        race_globals.game_mode = 6;
        race_globals.solo_race = solo;
        rig.sounds().calls.clear();
        show_car_select_panel(rig.flow(), true);
        ASSERT_TRUE(car_select_panel_open());
        // Both sounds are queued once each, whatever the kind of race. The waiting text is what
        // differs.
        EXPECT_EQ(rig.sounds().queued({0x804F, 0x8049}),
                  (std::vector<std::vector<std::uint16_t>>{{0x804F}, {0x8049}}));
        // 13 characters for a solo race, 18 + 9 = 27 for a linked one.
        const std::size_t text = solo != 0 ? std::string_view("PREPARING CAR").size()
                                           : std::string_view("WAITING FOR OTHERS").size() + std::string_view("TO CHOOSE").size();
        EXPECT_EQ(overlay_texts().count, text);
        EXPECT_EQ(race_globals.timer.remaining_ms(rig.flow().now_ms), 16000);
        show_car_select_panel(rig.flow(), false);
        EXPECT_FALSE(car_select_panel_open());
    }
}

TEST(car_select_panel, pad_3_shows_the_danger_label_fading_and_radio_shows_both_options) {
    hud_rig rig;
    race_globals.game_mode = 6;
    race_globals.drones_on = 1;
    // Level 1 is the middle one, for which no label shows unless the radio button is held.
    ostrel_choices.steering_force_level = 1;
    show_car_select_panel(rig.flow(), true);
    rig.tick();
    const auto danger = hud_rig::elements_named("DANGER").at(0);
    EXPECT_NE(danger->hidden, 0);
    EXPECT_NE(hud_rig::elements_named("DRONES").at(0)->hidden, 0);
    EXPECT_NE(hud_rig::elements_named("FEEDMORE").at(0)->hidden, 0) << "the middle level hides";

    ostrel_choices.car_in_set = 3;
    // The tick takes the 16, which leaves 8100 = 0x1FA4. The transparency is a quarter of the low
    // byte, 164 / 4 = 41, so it follows the timer and stays below 64.
    rig.time_left(8000 + 16 + 100);  // low byte of 8100 is 0xA4
    rig.tick();
    EXPECT_EQ(danger->hidden, 0);
    EXPECT_EQ(danger->transparency, 0xA4 / 4);

    // Inputs are a bit mask, one bit for each control. The shift is done in 64 bits to suit the
    // mask.
    rig.services().inputs.held = std::uint64_t{1} << flow_control::radio;
    rig.tick();
    EXPECT_EQ(hud_rig::elements_named("DRONES").at(0)->hidden, 0);
    EXPECT_EQ(hud_rig::elements_named("FEEDMORE").at(0)->hidden, 0);
    rig.services().inputs.held = 0;
    show_car_select_panel(rig.flow(), false);
}

// The turntable's element alone, on the program's clock at one frame per
// board frame (or `speed` frames).
struct turntable_run {
    hud_rig rig;
    screen_element_ref table;

    // The factor and its inverse are stored separately, so they are set together. The turntable
    // state starts fresh, as it is a global that a test before may have moved.
    explicit turntable_run(double speed = 1.0) {
        game_time().speed_factor = speed;
        game_time().inverse_speed_factor = 1.0 / speed;
        ostrel_choices.pad_count = 4;
        ostrel_turntable = turntable_state{};
        table = add_screen_element("BLACK2", 0, 0);
        table->behaviour = make_turntable_behaviour(rig.flow());
    }
    // Undoes the constructor's changes to the clock and the turntable. The choices a test made are
    // its own to put back.
    ~turntable_run() {
        game_time().speed_factor = 0.0;
        game_time().inverse_speed_factor = 0.0;
        ostrel_turntable = turntable_state{};
    }
    // Counts the calls of one kind whose first word matches, whatever words follow.
    std::size_t count(char kind, std::uint16_t word) const {
        std::size_t n = 0;
        for (const test::recorded_sound& c : rig.fe.base.services.recorder.calls)
            if (c.kind == kind && c.words.at(0) == word) ++n;
        return n;
    }
};

// A full turn is eight positions, so pad 3 is three eighths away one way and five the other. The
// short way keeps the position between 0 and 3, with a little overshoot allowed.
TEST(turntable, pad_0_to_3_turns_the_short_way_with_one_start_and_one_stop_sound) {
    turntable_run run;
    ostrel_choices.car_in_set = 0;
    ostrel_choices.marked_pad = 0;
    // One tick with pad 0 still chosen lets the table settle, so the sounds counted later belong
    // to the change to pad 3.
    run.rig.tick();
    ostrel_choices.car_in_set = 3;
    run.rig.sounds().calls.clear();
    float lowest = 0.0f;
    for (int i = 0; i < 600; ++i) {
        run.rig.tick();
        lowest = std::min(lowest, ostrel_turntable.position);
        EXPECT_LE(ostrel_turntable.position, 3.2f) << "tick " << i;
    }
    // Going the long way would take the position below 0.
    EXPECT_GE(lowest, 0.0f) << "never through the far side";
    EXPECT_NEAR(ostrel_turntable.position, 3.0f, 0.05f);
    EXPECT_NEAR(ostrel_turntable.fraction, 3.0f / 8.0f, 0.01f);
    EXPECT_EQ(ostrel_turntable.pad_under_pointer, 3);
    // Counts of exactly one over 600 ticks show that the table does not start or stop again while
    // it settles.
    EXPECT_EQ(run.count('q', 0x808E), 1u);
    EXPECT_EQ(run.count('q', 0x808F), 1u);
    EXPECT_EQ(run.count('s', 0x80B6 + 0), 0u);
    EXPECT_EQ(run.count('s', 0x80B7), 1u) << "pad 0 left";
    EXPECT_EQ(run.count('s', 0x8098), 1u) << "pad 3 marked";
    EXPECT_EQ(run.count('q', 0x808C), 1u);
    EXPECT_EQ(ostrel_choices.marked_pad, 3);
}

TEST(turntable, the_wrap_makes_pad_3_to_0_a_short_turn_back) {
    turntable_run run;
    ostrel_choices.car_in_set = 3;
    ostrel_choices.marked_pad = 3;
    // Puts the table at pad 3 directly, without turning it there first.
    ostrel_turntable.position = 3.0f;
    ostrel_choices.car_in_set = 0;
    for (int i = 0; i < 600; ++i) run.rig.tick();
    // Going back three eighths is shorter than going on five, and the position must end at 0, not
    // at a full turn of 8.
    EXPECT_NEAR(ostrel_turntable.position, 0.0f, 0.05f);
}

TEST(turntable, drive_off_stages_count_their_ticks_by_the_speed_factor) {
    for (const double speed : {1.0, 2.0}) {
        SCOPED_TRACE(speed);
        turntable_run run(speed);
        ostrel_choices.car_in_set = 1;
        ostrel_choices.marked_pad = 1;
        // Marks the car as chosen now, which sets off the stages that start at 0.
        ostrel_choices.car_chosen_ms = run.rig.now();
        ostrel_choices.drive_off_stage = 0;
        std::map<std::int32_t, int> ticks;
        for (int i = 0; i < 1000; ++i) {
            // Read before the tick, so the tick that leaves a stage still counts for that stage.
            const std::int32_t stage = ostrel_choices.drive_off_stage;
            run.rig.tick();
            ++ticks[stage];
        }
        EXPECT_EQ(ostrel_choices.ready_flag, 1);
        // The number of ticks grows with the speed factor, so a stage lasts the same time at a
        // higher frame rate: 27 ticks at factor 1 and 54 at 2.
        EXPECT_EQ(ticks[2], static_cast<int>(27 * speed));
        EXPECT_EQ(ticks[3], static_cast<int>(20 * speed));
        EXPECT_EQ(ticks[4], static_cast<int>(10 * speed));
        EXPECT_EQ(ticks[5], static_cast<int>(40 * speed));
        EXPECT_EQ(ostrel_choices.drive_off_stage, 6);
        // These choices are globals, and the next round has to start without a chosen car.
        ostrel_choices.ready_flag = 0;
        ostrel_choices.car_chosen_ms = 0;
        ostrel_choices.drive_off_stage = 0;
    }
}

TEST(turntable, the_level_pointer_and_label_keep_facing_the_front_and_show_the_chosen_pads_level) {
    hud_rig rig;
    std::vector<test::texture_rig::texture> sheets;
    for (int pad = 0; pad < 4; ++pad) {
        sheets.push_back({fmt::format("GRAD{:02d}", pad), 16, 64});
        sheets.push_back({fmt::format("CARLEVEL{:02d}", pad), 64, 16});
    }
    // Assigning the new rig alone would build it before the old one is destroyed, and the old
    // one's cleanup would then empty the library the new one had just filled.
    rig.textures.reset();  // one texture rig at a time: each clears the library
    rig.textures = std::make_unique<test::texture_rig>(sheets, 480.0f);
    ostrel_turntable = turntable_state{};
    ostrel_choices.pad_count = 4;
    ostrel_choices.marked_pad = 0;
    // A reference into the flow, so the nodes stored here are the ones the behaviour turns.
    showroom_nodes& room = rig.flow().screens.showroom;
    room.posts = scene_tree().create_node_at_origin({-1, -1}, no_node, 0);
    room.level = scene_tree().create_node_at_origin({-1, -1}, no_node, 0);
    screen_element_ref table = add_screen_element("BLACK2", 0, 0);
    table->behaviour = make_turntable_behaviour(rig.flow());

    float phase = 0.0f;
    for (const std::int16_t pad : {std::int16_t{2}, std::int16_t{3}, std::int16_t{0}}) {
        SCOPED_TRACE(pad);
        ostrel_choices.car_in_set = pad;
        rig.tick();
        // The bob's phase advances by 0.6 with each tick and carries over from pad to pad.
        phase += 0.6f;
        const object_tree_node& pointer = scene_tree().node(room.posts);
        const object_tree_node& label = scene_tree().node(room.level);
        EXPECT_EQ(pointer.texture_override, rig.textures->ref_of(fmt::format("GRAD{:02d}", pad)));
        EXPECT_EQ(label.texture_override, rig.textures->ref_of(fmt::format("CARLEVEL{:02d}", pad)));
        // Turned by the pad's eighth of a turn, which the table takes back.
        const float a = static_cast<float>(pad) * std::numbers::pi_v<float> / 4.0f;
        for (const object_tree_node* n : {&pointer, &label}) {
            // Pad 2 is turned by a quarter: the cosine is 0 and the sine 1.
            EXPECT_NEAR(n->transform[0][0], std::cos(a), 1e-5f);
            EXPECT_NEAR(n->transform[0][2], -std::sin(a), 1e-5f);
            EXPECT_NEAR(n->transform[2][0], std::sin(a), 1e-5f);
        }
        // The pointer bobs the whole way, the label a tenth of it, lower down.
        EXPECT_NEAR(pointer.transform[3][1], std::sin(phase) - 1.0f, 1e-5f);
        EXPECT_NEAR(label.transform[3][1], (std::sin(phase) - 1.0f) / 10.0f - 7.5f, 1e-5f);
    }
    // A pad without its gradient sheet shows the model's own look.
    rig.textures.reset();
    rig.textures = std::make_unique<test::texture_rig>(std::vector<test::texture_rig::texture>{{"CARLEVEL01", 64, 16}},
                                                       480.0f);
    // The element is made anew for the new texture rig, while the two scene nodes stay in use.
    table = add_screen_element("BLACK2", 0, 0);
    table->behaviour = make_turntable_behaviour(rig.flow());
    ostrel_choices.car_in_set = 1;
    rig.tick();
    // {-1, -1} stands for no override. It also shows that the gradient of the pad before does not
    // stay on the pointer.
    EXPECT_EQ(scene_tree().node(room.posts).texture_override, (texture_ref{-1, -1}));
    EXPECT_EQ(scene_tree().node(room.level).texture_override, rig.textures->ref_of("CARLEVEL01"));

    scene_tree().remove(room.posts);
    scene_tree().remove(room.level);
    // Forgets the removed nodes, so that the flow does not keep references to them.
    room = showroom_nodes{};
    ostrel_turntable = turntable_state{};
}

TEST(turntable, acceleration_table) {
    struct row {
        float d, v, r, a;
    };
    // Changing the sign of the first two values changes the sign of the result, as the first two
    // rows show. Two rows expect no acceleration at all.
    const row rows[] = {
        {2.0f, 0.0f, 1.0f, 0.0025f},     {-2.0f, 0.0f, 1.0f, -0.0025f},  {0.3f, 0.01f, 1.0f, -0.0025f},
        {0.001f, 0.002f, 1.0f, -0.00025f}, {0.3f, -0.001f, 1.0f, 0.075f}, {0.3f, 0.001f, 1.0f, 0.0f},
        {-0.3f, -0.01f, 1.0f, 0.0025f},  {-0.3f, 0.001f, 1.0f, -0.075f}, {-0.001f, -0.002f, 1.0f, 0.00025f},
        {1.0f, 0.0f, 2.0f, 0.005f},     {0.6f, 0.0f, 2.0f, 0.0f},
    };
    // The tolerance of 1e-7 is far below the smallest result in the table, 0.00025, so a wrong
    // branch cannot pass as rounding.
    for (const row& r : rows)
        EXPECT_NEAR(turntable_acceleration(r.d, r.v, r.r), r.a, 1e-7) << r.d << " " << r.v << " " << r.r;
}

}  // namespace
}  // namespace tvl
