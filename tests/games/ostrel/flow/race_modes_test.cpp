#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "flow_rig.h"
#include "games/ostrel/flow/race_flow.h"
#include "games/ostrel/hud/cd_player_hud.h"
#include "games/ostrel/hud/race_hud_state.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/track_checkpoints.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/sound/car_sounds.h"
#include "games/ostrel/world/finish_line_scene.h"
#include "games/ostrel/world/world_objects.h"
#include "runtime/camera_state.h"
#include "runtime/car_state.h"
#include "runtime/game_clock.h"
#include "runtime/screen/countdown_display.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen/texture_rig.h"

namespace tvl {
namespace {

using test::flow_rig;

// The race modes on the flow rig's recording services, a frame at a time:
// the frame's clock on the rig's and the game clock (what the countdown
// digit is timed by), then the mode's own handler.
class race_modes_test : public ::testing::Test {
protected:
    void SetUp() override {
        ostrel_race = ostrel_race_flow{};
        car_states = {};
        ostrel_view = ostrel_race_view{};
        saved_session_ms_ = game_time().session_ms.load();
        race_globals.solo_race = 1;
        race_globals.countdown_seconds = 3;
        // The track's start times as the checkpoint set-up leaves them.
        saved_checkpoints_ = ostrel_checkpoints;
        ostrel_checkpoints = ostrel_checkpoint_race{};
        ostrel_track = ostrel_track_route{};
        ostrel_race_times = ostrel_race_time{};
        for (std::size_t d = 0; d < 8; ++d) ostrel_checkpoints.initial_ms[d] = 50000 + 1000 * static_cast<std::int64_t>(d);
    }
    void TearDown() override {
        remove_cd_player_hud();
        cd_player_shown_until = 0;
        music_track = 0;
        ostrel_hud = race_hud_state{};
        end_race_flow_session();
        car_states = {};
        ostrel_view = ostrel_race_view{};
        ostrel_flags.race_time_expired = 0;
        ostrel_car_sound_state().facts = car_sound_facts{};
        game_time().session_ms = saved_session_ms_;
        ostrel_checkpoints = saved_checkpoints_;
        ostrel_race_options = ostrel_race_settings{};
    }

    void frame(std::int64_t step_ms = 16) {
        rig.services.clock_ms += step_ms;
        rig.flow.now_ms = rig.services.clock_ms;
        rig.flow.inputs = rig.services.read_inputs();
        game_time().session_ms = static_cast<double>(rig.services.clock_ms);
        switch (current_ostrel_mode()) {
            case ostrel_mode::countdown: run_countdown(rig.flow); break;
            case ostrel_mode::start: run_race_start(rig.flow); break;
            case ostrel_mode::racing: run_race(rig.flow); break;
            default: break;
        }
        update_screen_elements();
        modes.push_back(rig.mode());
    }

    // Car 0 as the racing player's car: joined, a player's, running, the one
    // car of the race.
    static car_state& player_car() {
        car_state& car = car_states[0];
        car.joined = 1;
        car.participant_kind = 2;
        car.car_status = -1;
        race_globals.race_car_count = 1;
        return car;
    }

    // Car 0 the player's car and car 1 of `second_kind`, both racing.
    static void two_race_cars(std::int16_t second_kind) {
        player_car();
        race_globals.race_car_count = 2;
        for (std::size_t slot : {0u, 1u}) {
            car_states[slot].participant_slot = static_cast<std::int16_t>(slot);
            car_states[slot].joined = 1;
            car_states[slot].car_status = -1;
        }
        car_states[1].participant_kind = second_kind;
    }

    // The first game's countdown as the race preparation opens it.
    void open_countdown() {
        enter_mode(rig.flow, ostrel_mode::countdown, 10000);
        ostrel_race.countdown_start_ms = rig.services.clock_ms;
    }

    // The start sounds queued so far, in order.
    std::vector<std::uint16_t> start_sounds() const {
        std::vector<std::uint16_t> out;
        for (const auto& words : rig.services.recorder.queued({0x8092, 0x8093, 0x8094, 0x8095})) out.push_back(words[0]);
        return out;
    }

    // The names on the screen's element list, in list order.
    static std::vector<std::string> listed_names() {
        std::vector<std::string> out;
        for (const screen_element_ref& e : screen_elements().elements()) out.push_back(e->name);
        return out;
    }

    test::texture_rig textures{{{"CDPLAYER", 256, 64}, {"DIGIT2", 80, 16}}};
    flow_rig rig;
    std::vector<std::uint16_t> modes;
    double saved_session_ms_ = 0.0;
    ostrel_checkpoint_race saved_checkpoints_;
};

TEST_F(race_modes_test, a_solo_countdown_sounds_each_digit_once_then_starts_the_race) {
    ostrel_race_options.lowest_level[0] = 2;
    open_countdown();
    std::int64_t countdown_end = 0;
    for (int i = 0; i < 400 && rig.mode() != mode_word(ostrel_mode::racing); ++i) {
        if (rig.mode() == mode_word(ostrel_mode::countdown))
            countdown_end = race_globals.timer.start_ms.load() + race_globals.timer.duration_ms.load();
        frame();
    }
    ASSERT_EQ(rig.mode(), mode_word(ostrel_mode::racing));
    EXPECT_EQ(start_sounds(), (std::vector<std::uint16_t>{0x8092, 0x8093, 0x8094, 0x8095}));
    // 14 holds for about three seconds, 13 lasts one frame.
    const auto fourteen = std::count(modes.begin(), modes.end(), mode_word(ostrel_mode::countdown));
    EXPECT_GE(fourteen * 16, 2950);
    EXPECT_LE(fourteen * 16, 3100);
    EXPECT_EQ(std::count(modes.begin(), modes.end(), mode_word(ostrel_mode::start)), 1);
    EXPECT_EQ(race_globals.countdown_seconds.load(), 0);
    // The digit is down and the music banner is up for three seconds from
    // the start; the race clock runs the track's start time for the race's
    // difficulty from a second before the countdown's end, and the race tune
    // plays.
    const std::vector<std::string> banner = listed_names();
    ASSERT_EQ(banner.size(), 2u);
    EXPECT_EQ(banner[0], "CDPLAYER");
    EXPECT_EQ(cd_player_shown_until, rig.services.clock_ms + 3000);
    EXPECT_EQ(race_globals.timer.duration_ms.load(), 52000);
    EXPECT_EQ(race_globals.timer.start_ms.load(), countdown_end - 1000);
    EXPECT_EQ(rig.services.recorder.of_kind('m').back().words, (std::vector<std::uint16_t>{2, 0}));
}

// Once the group counts down, the view lamps are lit steadily, each only in
// its view: lamp 5 in view 1, 6 in view 2, 7 in view 3.
TEST_F(race_modes_test, the_countdown_lights_the_lamp_of_the_view_alone) {
    struct row {
        std::uint8_t view;
        std::uint64_t lit;  // 0: none
    };
    for (const row r : {row{1, 0x20}, row{2, 0x40}, row{3, 0x80}, row{7, 0}}) {
        SCOPED_TRACE(int{r.view});
        open_countdown();
        rig.clear_events();
        view_mode = r.view;
        frame();
        const std::vector<std::string>& events = rig.services.events;
        for (const std::uint64_t lamp : {0x20u, 0x40u, 0x80u}) {
            const auto seen = [&](const char* what) {
                return std::count(events.begin(), events.end(), fmt::format("{} {:x}", what, lamp)) > 0;
            };
            EXPECT_EQ(seen("lamps_on"), lamp == r.lit) << lamp;
            EXPECT_EQ(seen("lamps_off"), lamp != r.lit) << lamp;
            EXPECT_FALSE(seen("lamps")) << lamp << " blinks";
        }
    }
}

TEST_F(race_modes_test, a_group_member_in_another_mode_holds_the_countdown) {
    ostrel_link_system system;
    rig.flow.link = &system;
    race_globals.solo_race = 0;
    race_globals.race_station_mask = 0b11;
    ostrel_status_exchange status;
    const auto report = [&](std::uint16_t mode, std::uint32_t countdown_ms) {
        status.stations[1].countdown_ms = countdown_ms;
        status.stations[1].status[0] = static_cast<std::uint8_t>(mode & 0xFF);
        status.stations[1].status[1] = static_cast<std::uint8_t>(mode >> 8);
        system.stations.publish_cabinet_status(status);
    };
    open_countdown();
    report(12, 8000);
    for (int i = 0; i < 50; ++i) frame();
    EXPECT_EQ(rig.mode(), mode_word(ostrel_mode::countdown));
    EXPECT_EQ(race_globals.timer.start_ms.load(), rig.services.clock_ms);  // restarted every frame
    EXPECT_TRUE(start_sounds().empty());
    EXPECT_TRUE(screen_elements().empty());
    // The member's status goes stale: it no longer holds the group.
    report(12, 0);
    frame();
    EXPECT_EQ(ostrel_race.all_in_countdown, 1);
    EXPECT_EQ(start_sounds(), std::vector<std::uint16_t>{0x8092});
    EXPECT_EQ(system.stations.flow.link_join_state.load(), 3);
}

TEST_F(race_modes_test, the_time_out_waits_for_moving_players_then_ends_the_race) {
    enter_mode(rig.flow, ostrel_mode::racing, 1000);
    player_car().speed = 10.0f;
    car_states[0].participant_slot = 0;
    for (int i = 0; i < 100; ++i) frame();
    EXPECT_EQ(ostrel_flags.race_time_expired.load(), 1);
    EXPECT_EQ(rig.services.recorder.queued({0x809A}).size(), 1u);
    EXPECT_EQ(rig.mode(), mode_word(ostrel_mode::racing));
    // The car sounds hear of the time-out on the next frame.
    frame();
    EXPECT_EQ(ostrel_car_sound_state().facts.race_time_out, 1);
    // A late extension puts the race back on.
    race_globals.timer.duration_ms = race_globals.timer.duration_ms.load() + 10000;
    frame();
    EXPECT_EQ(ostrel_flags.race_time_expired.load(), 0);
    EXPECT_EQ(rig.services.recorder.queued({0x809B}).size(), 1u);
    race_globals.timer.duration_ms = 0;
    frame();
    car_states[0].speed = 3.0f;
    frame();
    EXPECT_EQ(rig.mode(), mode_word(ostrel_mode::finished));
}

// The leader sound, decided: taking the lead plays 0x8088 and, three
// seconds later while the lead holds, 0x8089; nothing more for that lead.
// Losing the lead re-arms it; a demo race without its sound never plays it.
TEST_F(race_modes_test, the_leader_sound_plays_once_for_each_lead_taken) {
    enter_mode(rig.flow, ostrel_mode::racing, 600000);
    two_race_cars(participant_drone);
    // Level on the road, car 0 leads by its place in the race order; a
    // finished car keeps the place it is given, so car 0 "finished" second
    // has lost the lead until it races again.
    const auto lead = [](std::size_t leader) {
        player_race_states[0].finish_state = leader == 0 ? 0 : 1;
        player_race_states[0].race_position = leader == 0 ? 0 : 1;
    };
    const auto leader_words = [this] {
        std::vector<std::uint16_t> out;
        for (const auto& w : rig.services.recorder.queued({0x8088, 0x8089})) out.push_back(w[0]);
        return out;
    };
    lead(0);
    for (int i = 0; i < 1000; ++i) frame();  // 16 s in the lead
    EXPECT_EQ(leader_words(), (std::vector<std::uint16_t>{0x8088, 0x8089}));
    lead(1);
    frame();
    lead(0);
    for (int i = 0; i < 100; ++i) frame();  // the lead taken again, lost within the 3 s
    lead(1);
    frame();
    EXPECT_EQ(leader_words(), (std::vector<std::uint16_t>{0x8088, 0x8089, 0x8088}));

    rig.services.recorder.calls.clear();
    race_globals.demo_race_active = 1;
    race_globals.demo_sound_enabled = 0;
    lead(0);
    for (int i = 0; i < 300; ++i) frame();
    EXPECT_TRUE(leader_words().empty());
    race_globals.demo_race_active = 0;
    race_globals.demo_sound_enabled = 1;
}

// Catch-up of the players' cars, when the race set-up turned it on: a
// single player's car keeps a time scale of 1; behind the leader a car's
// time scale moves 3 % a frame towards 1 + gain x the gap (up to the track's
// limit) / the limit; without catch-up every car keeps 1.
TEST_F(race_modes_test, catch_up_speeds_up_a_trailing_player_and_leaves_a_lone_one_at_one) {
    ostrel_link_system system;
    rig.flow.link = &system;
    struct row {
        const char* what;
        std::uint8_t enabled;
        std::int16_t second_kind;  // car 1: 1 a drone, 2 a player's car
        float trailing_gap;
        std::array<float, 2> before;
        std::array<float, 2> after;
    };
    // Track 0: gain 0.3, limit 400.
    const row rows[] = {
        {"one player's car", 1, 1, 300.0f, {1.3f, 1.25f}, {1.0f, 1.25f}},
        {"two players' cars", 1, 2, 300.0f, {1.0f, 1.0f}, {1.0f, 0.97f + 0.03f * (1.0f + 300.0f * 0.3f / 400.0f)}},
        {"beyond the limit", 1, 2, 900.0f, {1.0f, 1.0f}, {1.0f, 0.97f + 0.03f * 1.3f}},
        {"catch-up off", 0, 2, 300.0f, {1.3f, 1.25f}, {1.0f, 1.0f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        enter_mode(rig.flow, ostrel_mode::racing, 600000);
        race_globals.selected_track = 0;
        system.stations.flow.race_option_flag = r.enabled;
        two_race_cars(r.second_kind);
        car_states[0].time_scale = r.before[0];
        car_states[1].time_scale = r.before[1];
        player_race_states[0].race_distance = 1000.0f;
        player_race_states[1].race_distance = 1000.0f - r.trailing_gap;
        frame();
        EXPECT_FLOAT_EQ(car_states[0].time_scale, r.after[0]);
        EXPECT_FLOAT_EQ(car_states[1].time_scale, r.after[1]);
    }
}

TEST_F(race_modes_test, manual_reset_is_refused_early_and_after_the_time_out) {
    car_states[0].joined = 1;
    car_states[0].participant_kind = 2;
    car_states[0].car_status = -1;
    car_states[0].damage = 0xFFFFFFFFu;
    enter_mode(rig.flow, ostrel_mode::racing, 60000);
    struct row {
        std::int64_t after_start_ms;
        bool timed_out;
        bool reset;
    };
    const std::vector<row> rows = {{4000, false, false}, {4999, false, false}, {5000, false, true},
                                   {20000, true, false}, {30000, false, true}};
    const std::int64_t start = race_globals.timer.start_ms.load();
    for (const row& r : rows) {
        SCOPED_TRACE(r.after_start_ms);
        player_race_states[0].reset_requested = 0;
        ostrel_flags.race_time_expired = r.timed_out ? 1 : 0;
        rig.flow.now_ms = start + r.after_start_ms;
        rig.flow.inputs = {};
        rig.flow.inputs.pressed = std::uint64_t{1} << flow_control::abort;
        update_race_controls(rig.flow);
        EXPECT_EQ(player_race_states[0].reset_requested != 0, r.reset);
    }
    // The damage a manual reset keeps: bits 0-21.
    EXPECT_EQ(car_states[0].damage, 0x3FFFFFu);
}

TEST_F(race_modes_test, each_crash_of_the_viewed_car_shortens_the_wait_to_its_reset) {
    enter_mode(rig.flow, ostrel_mode::racing, 600000);
    player_car();
    std::vector<std::int64_t> delays;
    for (int crash = 0; crash < 7; ++crash) {
        car_states[0].crashed = 1;
        frame();
        delays.push_back(ostrel_race.crash_reset_delay_ms);
        // Not put back before the delay has passed.
        rig.services.clock_ms += ostrel_race.crash_reset_delay_ms - 20;
        frame();
        EXPECT_EQ(player_race_states[0].reset_requested, 0) << crash;
        car_states[0].crashed = 0;
        player_race_states[0].reset_requested = 0;
        frame();
    }
    EXPECT_EQ(delays, (std::vector<std::int64_t>{3000, 2500, 2000, 1500, 1000, 1000, 1000}));
}

std::vector<std::uint16_t> object_events;

void record_object_event(std::uint16_t index, std::uint32_t) { object_events.push_back(index); }

TEST_F(race_modes_test, the_viewed_car_hits_the_objects_it_touches_and_finds_its_fog_zone) {
    world_object_table& table = world_objects();
    reset_world_objects();
    const auto saved_sender = send_world_object_event;
    send_world_object_event = record_object_event;
    object_events.clear();
    enter_mode(rig.flow, ostrel_mode::racing, 600000);
    player_car().collisions_on = 1;
    car_states[0].position = {100.0f, 50.0f, 0.0f};

    // Objects round the car (offsets in the car's frame: x forward, y sideways).
    struct row {
        const char* what;
        vector3 offset;
        std::int16_t base_model;
        bool hit;
    };
    const std::vector<row> rows = {
        {"just ahead", {2.5f, 0.0f, 0.0f}, car_model::cone, true},
        {"beside", {0.0f, 6.5f, 0.0f}, car_model::cone, true},
        {"too far ahead", {3.5f, 0.0f, 0.0f}, car_model::cone, false},
        {"too far aside", {0.0f, 7.5f, 0.0f}, car_model::cone, false},
        {"window in reach", {4.0f, 0.0f, 0.0f}, car_model::window_a, true},
        {"window out of reach", {5.0f, 0.0f, 0.0f}, car_model::window_b, false},
    };
    table.count = static_cast<std::int16_t>(rows.size() + 1);
    table.group_count = 1;
    world_object_group& group = table.groups[0];
    group = world_object_group{};
    group.count = static_cast<std::int16_t>(rows.size());
    group.centre = car_states[0].position;
    group.radius = 10.0f;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        world_object& o = table.objects[i];
        o = world_object{};
        o.position = {100.0f + rows[i].offset[0], 50.0f + rows[i].offset[1], rows[i].offset[2]};
        o.radius = 1.0f;  // a window's reach: (1 + 11.2) / 3
        o.base_model = rows[i].base_model;
        o.on_hit = knock_object_away;
        o.armed = 1;
        o.group_next = i + 1 < rows.size() ? &table.objects[i + 1] : nullptr;
    }
    group.first = &table.objects[0];
    // A fog zone of radius 50 round the car, level code 1200.
    world_object& fog_object = table.objects[rows.size()];
    fog_object = world_object{};
    fog_object.position = {120.0f, 50.0f, 0.0f};
    fog_object.radius = 50.0f;
    fog_object.has_attachment = 1;
    fog_object.attachment.bytes[6] = 9;  // the fog zone type
    fog_object.attachment.bytes[10] = 1200 & 0xFF;
    fog_object.attachment.bytes[11] = 1200 >> 8;

    frame();
    std::vector<std::uint16_t> expected;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].hit) expected.push_back(static_cast<std::uint16_t>(i));
    EXPECT_EQ(object_events, expected);
    EXPECT_TRUE(rig.flow.state.zone.active);
    EXPECT_EQ(rig.flow.state.zone.level_code, 1200);
    EXPECT_EQ(table.active_fog, &fog_object);

    // Without collisions the car hits nothing; out of the zone there is no fog.
    object_events.clear();
    car_states[0].collisions_on = 0;
    car_states[0].position = {300.0f, 50.0f, 0.0f};
    frame();
    EXPECT_TRUE(object_events.empty());
    EXPECT_FALSE(rig.flow.state.zone.active);
    send_world_object_event = saved_sender;
    reset_world_objects();
}


TEST_F(race_modes_test, the_radio_changes_the_tune_and_keeps_the_banner_up_while_racing) {
    // A press while racing plays the next tune and shows its number for 3 s
    // from that press; during the countdown the tune changes silently and no
    // banner is built.
    struct row {
        ostrel_mode mode;
        std::int64_t after_ms;  // since the previous press
        std::uint8_t tune;
        std::uint8_t next;
        bool plays;
        bool banner;
    };
    const std::vector<row> rows = {{ostrel_mode::countdown, 0, 4, 5, false, false},
                                   {ostrel_mode::racing, 500, 5, 6, true, true},
                                   {ostrel_mode::racing, 2000, 6, 7, true, true},
                                   {ostrel_mode::racing, 2000, 7, 0, true, true}};
    music_track = 3;
    ostrel_race.next_music_track = 4;
    std::int64_t banner_until = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.tune));
        if (current_ostrel_mode() != r.mode) enter_mode(rig.flow, r.mode, 60000);
        const std::size_t played_before = rig.services.recorder.of_kind('m').size();
        rig.services.clock_ms += r.after_ms;
        rig.flow.now_ms = rig.services.clock_ms;
        rig.flow.inputs = {};
        rig.flow.inputs.pressed = std::uint64_t{1} << flow_control::radio;
        update_race_controls(rig.flow);
        EXPECT_EQ(music_track, r.tune);
        EXPECT_EQ(ostrel_race.next_music_track, r.next);
        const auto& music = rig.services.recorder.of_kind('m');
        ASSERT_GE(music.size(), played_before + 1);
        EXPECT_EQ(music[played_before].words, (std::vector<std::uint16_t>{3, static_cast<std::uint16_t>(r.tune - 1)}));
        EXPECT_EQ(music.size() == played_before + 2, r.plays);
        if (r.plays) EXPECT_EQ(music.back().words, (std::vector<std::uint16_t>{2, r.tune}));
        if (r.banner) banner_until = rig.flow.now_ms + 3000;
        EXPECT_EQ(cd_player_shown_until, banner_until);
        EXPECT_EQ(listed_names().empty(), banner_until == 0);
    }
    // The banner is on screen.
    rig.flow.inputs = {};
    update_screen_elements();
    const std::vector<std::string> names = listed_names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "CDPLAYER");
    EXPECT_EQ(screen_elements().elements()[0]->hidden, 0);
    EXPECT_EQ(screen_elements().elements()[1]->hidden, 0);
}

TEST_F(race_modes_test, a_race_frame_hands_the_checkpoint_results_to_the_hud) {
    // Two checkpoints, the second the finish, a three-lap race; the player's
    // car was put past the finish on its first lap.
    ostrel_track.checkpoint_count = 2;
    ostrel_track.wrap_index = 0;
    ostrel_track.finish_index = 1;
    ostrel_track.lap_count = 3;
    ostrel_track.checkpoints[0].position = {2.0f, 0.0f, 3.0f};
    ostrel_track_map_frame = {0.5f, 0.25f, 10.0f, 20.0f, 1.0f, 1.0f};
    enter_mode(rig.flow, ostrel_mode::racing, 600000);
    const std::int64_t clock_start = race_globals.timer.start_ms.load();
    player_car().player_slot = 0;
    car_states[0].next_checkpoint = 1;
    race_globals.selected_track = 1;
    game_time().now_ms = clock_start + 83456;
    advance_checkpoint_after_reset(car_states[0]);
    // Nothing reaches the HUD before the frame's checkpoint work.
    EXPECT_EQ(ostrel_hud.lap_time_shown_until, 0);
    rig.services.clock_ms = clock_start + 83456 - 16;
    frame();
    EXPECT_EQ(ostrel_hud.lap_time_digits, (std::array<std::uint8_t, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ostrel_hud.lap_time_shown_until, clock_start + 83456 + 3000);
    EXPECT_EQ(ostrel_hud.laps_to_go, 3);
    EXPECT_EQ(ostrel_hud.lap_flag_hidden, 1);  // more than one lap: the counter, not the flag
    EXPECT_FLOAT_EQ(ostrel_hud.lap_flag_position[0], 2.0f * 40.0f * 0.5f + 10.0f - 14.0f);
    EXPECT_FLOAT_EQ(ostrel_hud.lap_flag_position[1], 3.0f * 40.0f * 0.25f + 20.0f - 14.0f);
    // The second lap ends with one left: the flag shows instead of the digits.
    car_states[0].next_checkpoint = 1;
    advance_checkpoint_after_reset(car_states[0]);
    frame();
    EXPECT_EQ(ostrel_hud.laps_to_go, 1);
    EXPECT_EQ(ostrel_hud.lap_flag_hidden, 0);
    // The time extension's bonus banner: the frame's own extension work and
    // the HUD agree on it.
    ostrel_checkpoints.bonus_shown_until_ms = rig.services.clock_ms + 3000;
    frame();
    EXPECT_GE(ostrel_hud.bonus_shown_until, rig.services.clock_ms - 16 + 3000);
    EXPECT_EQ(ostrel_hud.bonus_shown_until, ostrel_checkpoints.bonus_shown_until_ms);
    ostrel_track_map_frame = track_map_frame{};
}

TEST_F(race_modes_test, crossing_the_final_lap_trigger_on_the_last_lap_shows_the_finish_line) {
    test::finish_line_scene scene;
    const mat3_f32 upright{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const std::int32_t line = scene_tree().create_node({scene.loader, 1}, {}, upright, no_node, 0, 0);
    ASSERT_EQ(world_objects().final_lap_node, line);
    // Three checkpoints, the finish at 0 and the trigger at 2, a two-lap
    // race; the player's car is on its last lap just past checkpoint 2.
    ostrel_track.checkpoint_count = 3;
    ostrel_track.wrap_index = 0;
    ostrel_track.finish_index = 0;
    ostrel_track.lap_count = 2;
    ostrel_checkpoints.final_lap_trigger = 2;
    track_checkpoint& trigger = ostrel_track.checkpoints[2];
    trigger.position = {0.0f, 0.0f, 0.0f};
    trigger.squared_radius = 100;
    enter_mode(rig.flow, ostrel_mode::racing, 600000);
    player_car().player_slot = 0;
    car_states[0].lap = 0;
    car_states[0].next_checkpoint = 2;
    player_race_states = {};
    // The frame publishes the car's pose, (1, 0, 2) in drawing axes: inside
    // the circle, ahead of the plane.
    car_states[0].position = {2.0f, 1.0f, 0.0f};

    // On the first lap the trigger changes nothing.
    frame();
    EXPECT_EQ(car_states[0].checkpoint, 2);
    EXPECT_EQ(scene_tree().node(line).model, (model_ref{scene.loader, 1}));
    // On the last lap it does, once.
    car_states[0].lap = 1;
    car_states[0].next_checkpoint = 2;
    frame();
    EXPECT_EQ(car_states[0].checkpoint, 2);
    EXPECT_EQ(scene_tree().node(line).model, (model_ref{scene.loader, 2}));
    EXPECT_EQ(world_objects().final_lap_node, -1);
    player_race_states = {};
}

TEST_F(race_modes_test, ending_a_demo_race_puts_the_camera_at_the_origin_unturned) {
    camera.rows = {{{0.0f, 0.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}, {40.0f, 5.0f, -7.0f, 1.0f}}};
    camera.ready = 0;
    end_demo_race(rig.flow);
    const std::array<std::array<float, 4>, 4> identity{
        {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
    EXPECT_EQ(camera.rows, identity);
    EXPECT_EQ(camera.ready, 1) << "the renderer takes the new view";
    EXPECT_EQ(rig.services.recorder.queued({0x8022}).size(), 1u);
}

}  // namespace
}  // namespace tvl
