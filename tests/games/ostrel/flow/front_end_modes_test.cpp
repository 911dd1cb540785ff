// Track and car select on the program's own flow parts and the real
// loop-back cabinet link (a fake clock; the test runs the simulation side's
// link step after each frame): a scripted solo game from the showroom to the
// race load, and the choosers' rules.
#include "games/ostrel/flow/front_end_modes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include <gtest/gtest.h>

#include "base/config.h"
#include "runtime/running_game_settings.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/front_end_run.h"

namespace tvl {
namespace {

using test::front_end_run;
using test::held;

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t what) {
    return std::find(list.begin(), list.end(), what) != list.end();
}

// The modes list is filled by front_end_run: start_game puts in the first entry and frame adds one
// when the mode differs from the last. Reverse has to be held before the 2700 ms frame, since the
// solo choice is read when track select is set up.
TEST(front_end_modes, a_solo_game_goes_from_track_select_through_car_select_to_the_race_load) {
    front_end_run run;
    run.start_game();
    run.fe.base.services.inputs.held = held(flow_control::gear_reverse);
    run.frame(2700);  // the logo has shown long enough: the showroom, then track select's set-up
    EXPECT_EQ(ostrel_choices.joined, 0);
    EXPECT_EQ(race_globals.solo_race.load(), 1) << "reverse held at entry";
    // The entry's join, then the solo choice told on the same frame.
    EXPECT_EQ(run.commands(), (std::vector<std::uint32_t>{link_command::join, link_command::join_reply}));

    // Presses in the first second are ignored.
    run.press_accelerator();
    run.frame();
    EXPECT_EQ(ostrel_choices.joined, 0);
    // Seventy frames of the default 16 ms are 1120 ms, which carries the clock past the first
    // second, so the next press counts.
    for (int i = 0; i < 70; ++i) run.frame();
    run.press_accelerator();
    run.frame();
    EXPECT_EQ(ostrel_choices.joined, 1);
    EXPECT_TRUE(contains(run.commands(), link_command::choice_done));
    // The join is set on the frame of the press; the mode is looked at one frame later.
    run.frame();
    EXPECT_EQ(run.modes.back(), 6) << "a solo join goes to car select at once";

    // Car select ignores presses in its own first second too, so the same 1120 ms pass before the
    // car is taken.
    for (int i = 0; i < 70; ++i) run.frame();
    run.press_accelerator();
    run.frame();
    EXPECT_EQ(ostrel_choices.transmission_stage, 1);
    // These 400 ms keep the two presses apart: the first took the car, the second settles the
    // gearbox and sends car_chosen.
    for (int i = 0; i < 25; ++i) run.frame();
    run.press_accelerator();
    run.frame();
    EXPECT_EQ(ostrel_choices.transmission_chosen, 1);
    EXPECT_TRUE(contains(run.commands(), link_command::car_chosen));

    // The set-up has to go round the link before the mode becomes 12. The limit of 10 frames makes
    // a set-up that does not arrive fail on the modes below instead of looping for ever.
    for (int i = 0; i < 10 && race_globals.game_mode.load() != 12; ++i) run.frame();
    EXPECT_EQ(run.modes, (std::vector<std::uint16_t>{4, 6, 12}));
    const std::vector<std::uint32_t> sent = run.commands();
    for (const std::uint32_t c : {link_command::join, link_command::choice_done, link_command::car_chosen,
                                  link_command::race_setup})
        EXPECT_TRUE(contains(sent, c)) << c;

    // The set-up alone with drones: the own car last, the drones before it.
    ostrel_link_flow& f = run.link.stations().flow;
    // The source and position words hold four bits for each link slot, slot 0 lowest, so the mask
    // reads slot 0: car source 8 at grid place 7.
    EXPECT_EQ(f.race_setup_received, 1);
    EXPECT_EQ(f.race_car_sources & 0xF, 8u);
    EXPECT_EQ(f.race_grid_positions & 0xF, 7u);
    EXPECT_NE(f.race_options & 0x02, 0) << "drones on at entry";
    // The race's folders are asked for.
    ASSERT_EQ(run.fe.assets.requests.size(), 3u);
    EXPECT_EQ(run.fe.assets.requests[2].folders.front(), "HUD");
}

TEST(front_end_modes, the_track_follows_the_wheel_with_the_shared_hysteresis) {
    front_end_run run;
    run.start_game();
    run.frame(2700);
    // Each call starts from the zone the call before it left stored, so the order of the checks
    // below is part of the test.
    const auto track_at = [&run](std::int16_t p) {
        run.fe.base.services.inputs.steering_position = p;
        run.frame();
        return race_globals.selected_track.load();
    };
    // Half-zones of 292 units from -2048: the item is the stored zone / 2.
    EXPECT_EQ(track_at(-2048), 0);
    // -1756 is in half-zone 1, and 1 / 2 is track 0; -1464 is in half-zone 2, track 1. Near the
    // far end 1755 is 3803 units from -2048: 3803 / 292 is 13, and 13 / 2 is still 6.
    EXPECT_EQ(track_at(-2048 + 292), 0) << "one half-zone is not enough";
    EXPECT_EQ(track_at(-2048 + 2 * 292), 1);
    EXPECT_EQ(track_at(2047), 6);
    EXPECT_EQ(track_at(2047 - 292), 6);
    // A wheel position left of -2048 has to stay on track 0 and not give a negative item.
    EXPECT_EQ(track_at(-2600), 0);
}

TEST(front_end_modes, other_cabinets_arriving_on_the_track_are_announced_one_by_one) {
    front_end_run run;
    run.start_game();
    run.frame(2700);
    const auto track = static_cast<std::uint8_t>(race_globals.selected_track.load());
    // The stations are filled in directly, in place of three more cabinets reporting over the
    // link.
    for (std::size_t s = 1; s <= 3; ++s) {
        link_station& st = run.link.stations().stations[s];
        st.track = track;
        st.flags = station_flag::ready;
    }
    // The sounds and pauses of the set-up frames are dropped, so what is counted below belongs to
    // the single frame that finds the three stations.
    run.fe.base.services.recorder.calls.clear();
    run.fe.base.services.paused_ns = 0;
    run.frame();
    std::vector<std::uint16_t> sent;
    for (const test::recorded_sound& c : run.fe.base.services.recorder.calls)
        if (c.kind == 's') sent.push_back(c.words.at(0));
    EXPECT_EQ(sent, (std::vector<std::uint16_t>{0x80C3, 0x80C4, 0x80C5}));
    EXPECT_EQ(run.fe.base.services.paused_ns, 3 * 10'000'000) << "10 ms on the steady clock after each";

    // Clearing the flags takes station 3 out although its track still matches. Other sounds may
    // follow in that frame; just the first is compared.
    run.link.stations().stations[3].flags = 0;
    run.fe.base.services.recorder.calls.clear();
    run.frame();
    ASSERT_FALSE(run.fe.base.services.recorder.calls.empty());
    EXPECT_EQ(run.fe.base.services.recorder.calls.front(), (test::recorded_sound{'s', {0x80CE}}));
}

TEST(front_end_modes, the_race_seed_counts_steady_nanoseconds_from_the_first_track_select) {
    front_end_run run;
    // A start other than zero tells a seed counted from the first entry apart from one counted
    // from the clock's own zero: 5 s plus the 2.7 s frame puts the entry at 7.7 s.
    run.fe.base.services.steady_clock_ns = 5'000'000'000;
    run.start_game();
    run.frame(2700);
    EXPECT_EQ(run.link.stations().race_seed.load(), 0u) << "the first entry";
    EXPECT_EQ(*run.flow.first_select_entry_ns, 5'000'000'000 + 2'700'000'000);
    run.flow.state.front_end.last_track_sent = -1;  // track select entered again
    // One frame of 1 ms lies between the two entries, hence a seed of 1'000'000 ns.
    run.frame(1);
    EXPECT_EQ(run.link.stations().race_seed.load(), 1'000'000u);
}

TEST(front_end_modes, view3_changes_the_colour_and_keeps_it_in_the_settings_and_with_radio_the_wheel_force) {
    struct row {
        bool ninth;
        std::uint8_t remembered;
        std::uint8_t next;
    };
    // Without the ninth colour the choice wraps from 7 to 0, with it from 8 to 0. In the last row
    // a remembered 8 first falls back to 0, so the press gives 1.
    for (const row r : {row{false, 2, 3}, row{false, 7, 0}, row{true, 7, 8}, row{true, 8, 0}, row{false, 8, 1}}) {
        SCOPED_TRACE(testing::Message() << r.ninth << ' ' << int(r.remembered));
        front_end_run run;
        test::temp_folder folder;
        config settings{false, folder.path() / "tarvolt.toml"};
        settings.car_color = r.remembered;
        // front_end_run leaves the settings null. They and the ninth colour have to be in place
        // before the frame that sets up track select, after which the remembered colour is
        // checked.
        run.flow.score_session.settings = &settings;
        run.fe.assets.ninth_colour = r.ninth;
        run.start_game();
        run.frame(2700);
        // A remembered ninth colour without the drone models is Red.
        EXPECT_EQ(ostrel_choices.car_colour, r.ninth || r.remembered < 8 ? r.remembered : 0);
        // This skips the join. The view3 press comes on the second frame here, so the first
        // second's wait does not apply to it.
        enter_car_select(run.flow);
        run.frame();
        ASSERT_EQ(race_globals.game_mode.load(), 6);

        const std::uint8_t level = ostrel_choices.steering_force_level;
        run.fe.base.services.recorder.calls.clear();
        run.fe.base.services.inputs.pressed = held(flow_control::view3);
        run.frame();
        EXPECT_EQ(ostrel_choices.car_colour, r.next);
        EXPECT_EQ(settings.car_color, r.next);
        EXPECT_EQ(ostrel_choices.steering_force_level, level);
        EXPECT_TRUE(std::find(run.fe.base.services.recorder.calls.begin(), run.fe.base.services.recorder.calls.end(),
                              test::recorded_sound{'q', {0x80B5}}) != run.fe.base.services.recorder.calls.end());

        run.fe.base.services.inputs.held = held(flow_control::radio);
        // With radio held, view3 steps the wheel force through three levels, 2 going back to 0,
        // and view2 flips the drones in the same frame.
        run.fe.base.services.inputs.pressed = held(flow_control::view3) | held(flow_control::view2);
        run.frame();
        EXPECT_EQ(ostrel_choices.car_colour, r.next) << "radio held: no colour change";
        EXPECT_EQ(ostrel_choices.steering_force_level, (level + 1) % 3);
        EXPECT_EQ(race_globals.drones_on.load(), 0) << "on at entry, toggled";
    }
}


// The track settings as the settings window applies them: every track alike.
void apply_track_settings(std::uint8_t difficulty, std::uint8_t laps) {
    // The defaults are copied for the table's shape; the loop then overwrites each entry.
    track_settings tracks = first_game_track_defaults;
    for (track_setting& t : tracks) t = {difficulty, laps};
    set_running_track_settings(tracks);
}

TEST(front_end_modes, the_car_choice_carries_the_track_settings_as_they_stand_when_it_is_sent) {
    apply_track_settings(2, 3);  // what the session started with
    front_end_run run;
    run.start_game();
    run.frame(2700);
    enter_car_select(run.flow);
    run.frame();
    ASSERT_EQ(race_globals.game_mode.load(), 6);
    // Car select is already running here, so values taken at the session start or on entry would
    // still be 2 and 3.
    apply_track_settings(6, 9);  // changed in the settings window mid-session

    run.take_car_and_gearbox();
    ASSERT_EQ(ostrel_choices.transmission_chosen, 1);

    // The commands come as a copy: keep the one found, not a pointer into it.
    std::optional<link_command_pairs> chosen;
    for (const link_command_pairs& c : run.link.commands())
        if (c.command == link_command::car_chosen) chosen = c;
    ASSERT_TRUE(chosen.has_value());
    std::map<std::uint32_t, std::uint32_t> by_tag;
    // Just the first count pairs are read. A tag that was not sent reads as 0 from the map, which
    // none of the expected values is.
    for (std::size_t k = 0; k < chosen->count; ++k) by_tag[chosen->pairs[k].tag] = chosen->pairs[k].value;
    EXPECT_EQ(by_tag[link_tag::option_a], 6u) << "the difficulty set after the session started";
    EXPECT_EQ(by_tag[link_tag::option_b], 1u) << "car markers";
    EXPECT_EQ(by_tag[link_tag::option_c], 9u) << "the laps set after the session started";
    // The running settings are not part of the run object, so the defaults are put back for the
    // tests that follow.
    set_running_track_settings(first_game_track_defaults);
}

}  // namespace
}  // namespace tvl
