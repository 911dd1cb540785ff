#include "games/ostrel/flow/attract_demo_race.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "flow_rig.h"
#include "games/ostrel/flow/race_flow.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/folders/recording_assets.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/sound/control_handler_rig.h"
#include "render/log_capture.h"
#include "runtime/car_state.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"

namespace tvl {
namespace {

// The demo race on recording race steps: each step adds a word to `calls`
// ("load <track> <hud>", "prepare <hud>", "dress", "tick", "end"); the step
// named in `throwing` throws "bad road" after recording its call.
struct demo_rig {
    test::flow_rig rig;
    ostrel_link_system link;
    std::vector<std::string> calls;
    bool loads = true;
    std::string throwing;
    void call(std::string word) {
        const bool fail = word.starts_with(throwing) && !throwing.empty();
        calls.push_back(std::move(word));
        if (fail) throw std::runtime_error("bad road");
    }
    demo_race_steps steps{
        [this](ostrel_flow&, std::int32_t track, bool hud) {
            call(fmt::format("load {:d} {:d}", track, hud));
            return loads;
        },
        [this](ostrel_flow&, bool hud) { call(fmt::format("prepare {:d}", hud)); },
        [this](ostrel_flow&) { call("dress"); },
        [this](ostrel_flow&) { call("tick"); },
        [this](ostrel_flow&) { call("end"); },
    };

    demo_rig() {
        rig.flow.link = &link;
        rig.flow.now_ms = rig.services.clock_ms;
        ostrel_flags.local_player_slot = 0;
    }
    ~demo_rig() {
        ostrel_flags.local_player_slot = 0;
        race_globals.viewed_car = 0;
        ostrel_race = ostrel_race_flow{};
    }

    bool on(std::int32_t track, bool sound = false) {
        return run_attract_demo_race(rig.flow, true, sound, track, steps);
    }
    bool off(bool sound = false) { return run_attract_demo_race(rig.flow, false, sound, -1, steps); }
    // One whole demo race: set up, a frame, then ended.
    void one_race(std::int32_t track = -1) {
        on(track);
        off();
    }
};

TEST(attract_demo_race, consecutive_races_rotate_the_track_and_the_followed_slot) {
    demo_rig d;
    d.rig.flow.state.attract.last_demo_track = 4;
    std::vector<std::int32_t> tracks;
    std::vector<std::int16_t> slots;
    for (int i = 0; i < 8; ++i) {
        d.one_race();
        tracks.push_back(race_globals.selected_track.load());
        slots.push_back(ostrel_flags.local_player_slot.load());
        EXPECT_EQ(race_globals.viewed_car.load(), slots.back());
    }
    EXPECT_EQ(tracks, (std::vector<std::int32_t>{5, 6, 0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(slots, (std::vector<std::int16_t>{1, 2, 3, 4, 5, 6, 7, 1}));
}

TEST(attract_demo_race, a_chosen_track_is_kept_and_not_remembered) {
    struct row {
        std::int32_t requested;
        std::int32_t last;
        std::int32_t expected;
    };
    for (const row r : {row{3, 5, 3}, row{0, 6, 0}, row{6, 1, 6}, row{7, 6, 0}, row{-1, -1, 0}, row{200, 2, 3},
                        row{-5, 6, 0}}) {
        SCOPED_TRACE(fmt::format("{} after {}", r.requested, r.last));
        EXPECT_EQ(next_demo_track(r.requested, r.last), r.expected);
    }
    demo_rig d;
    d.rig.flow.state.attract.last_demo_track = 2;
    d.one_race(5);
    EXPECT_EQ(race_globals.selected_track.load(), 5);
    EXPECT_EQ(d.rig.flow.state.attract.last_demo_track, 2);
    // The first rotation of a session starts anywhere on -1..5 plus one.
    demo_rig fresh;
    fresh.one_race();
    EXPECT_GE(race_globals.selected_track.load(), 0);
    EXPECT_LE(race_globals.selected_track.load(), 6);
}

TEST(attract_demo_race, the_set_up_puts_seven_drones_on_the_track_and_this_cabinet_aside) {
    demo_rig d;
    d.rig.services.claimed = 3;
    d.link.link.set_enabled(true);
    d.rig.flow.state.attract.step = 21;
    ASSERT_TRUE(d.on(4, true));
    const ostrel_link& stations = d.link.stations;
    EXPECT_EQ(stations.stations[0].flags.load(), 0);
    EXPECT_EQ(stations.stations[0].car_source, 8);
    for (std::uint8_t slot = 1; slot < 8; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(stations.stations[slot].flags.load(), 0x3B);
        EXPECT_EQ(stations.stations[slot].car_source, 0);
        EXPECT_EQ(stations.stations[slot].grid_position, slot - 1);
        EXPECT_EQ(stations.stations[slot].track, 4);
        // The car lists made them drones this cabinet drives.
        EXPECT_EQ(car_states[slot].participant_kind, 1);
        EXPECT_EQ(car_states[slot].drone_flag, 1);
    }
    EXPECT_EQ(car_states[0].joined, 0);
    EXPECT_EQ(race_globals.race_car_count.load(), 7);
    EXPECT_EQ(race_globals.demo_race_active.load(), 1);
    EXPECT_EQ(race_globals.solo_race.load(), 1);
    EXPECT_EQ(stations.flow.race_option_flag, 1);
    EXPECT_EQ(ostrel_track.demo_start_checkpoint, -1);
    // The group number lies outside the formed groups; the address is the
    // claimed station's group.
    EXPECT_EQ(d.link.link.own_group_number(), 203u);
    EXPECT_EQ(d.link.link.group_address(), (link::address{'K', 'e', 'l', 'b', 'o', '3'}));
    // Step 21 keeps the HUD; the sound follows the attract music setting.
    EXPECT_EQ(d.calls, (std::vector<std::string>{"load 4 1", "prepare 1", "dress", "tick"}));
    EXPECT_EQ(race_globals.demo_sound_enabled.load(), d.rig.flow.state.attract.music_setting);

    demo_rig unclaimed;
    unclaimed.rig.services.claimed = 255;
    unclaimed.rig.flow.state.attract.step = 9;
    unclaimed.on(2);
    EXPECT_EQ(unclaimed.link.link.group_address(), link::broadcast_address);
    EXPECT_EQ(unclaimed.calls.front(), "load 2 0");
    EXPECT_EQ(race_globals.demo_sound_enabled.load(), 0);
}

TEST(attract_demo_race, later_calls_only_tick_the_race) {
    demo_rig d;
    d.on(1);
    d.calls.clear();
    EXPECT_TRUE(d.on(1));
    EXPECT_TRUE(d.on(-1));
    EXPECT_EQ(d.calls, (std::vector<std::string>{"tick", "tick"}));
    // Every attract screen call forgets the race: the next call sets a new one up.
    forget_attract_demo_race(d.rig.flow);
    d.calls.clear();
    d.on(2);
    EXPECT_EQ(d.calls.front(), "load 2 0");
}

// Whatever step of a demo race fails, its data or its preparation or a
// frame of it, the race is skipped the same way: logged once with the
// reason, what it built let go, no frame or second try until the next
// attract screen, and the attract's timer run out so the next step comes.
TEST(attract_demo_race, a_race_that_fails_anywhere_is_skipped_once_and_the_attract_moves_on) {
    struct row {
        const char* what;
        bool loads;
        const char* throwing;
        std::vector<std::string> calls;
        const char* reason;
    };
    const row rows[] = {
        {"data that do not load", false, "", {"load 3 1", "end"}, "its data folders did not load"},
        {"a damaged file", true, "load", {"load 3 1", "end"}, "bad road"},
        {"a preparation that throws", true, "prepare", {"load 3 1", "prepare 1", "end"}, "bad road"},
        {"a frame that throws", true, "tick", {"load 3 1", "prepare 1", "dress", "tick", "end"}, "bad road"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        demo_rig d;
        d.loads = r.loads;
        d.throwing = r.throwing;
        d.rig.flow.state.attract.step = 21;
        race_globals.timer.set(35'000, d.rig.flow.now_ms);
        test::log_capture log;
        EXPECT_FALSE(d.on(3));
        EXPECT_FALSE(d.on(3));
        EXPECT_FALSE(d.on(-1));
        EXPECT_EQ(d.calls, r.calls);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(log.contains_prefix(std::string("Ostrel: the demo race on track 3 is skipped: ") + r.reason));
        const demo_race_skip& skip = d.rig.flow.state.attract.last_skip;
        EXPECT_EQ(skip.track, 3);
        EXPECT_EQ(skip.reason, r.reason);
        EXPECT_EQ(race_globals.demo_race_active.load(), 0);
        EXPECT_TRUE(race_globals.timer.expired(d.rig.flow.now_ms)) << "the attract moves on";
        // The next attract screen call lets it try again.
        forget_attract_demo_race(d.rig.flow);
        d.loads = true;
        d.throwing.clear();
        EXPECT_TRUE(d.on(3));
        EXPECT_EQ(d.calls.back(), "tick");
    }
}

// The name entry runs its own timer over its demo race: a skipped race
// leaves it alone.
TEST(attract_demo_race, a_skipped_race_behind_the_name_entry_leaves_its_timer) {
    demo_rig d;
    d.throwing = "prepare";
    d.rig.flow.state.name_entry.active = 1;
    race_globals.timer.set(20'000, d.rig.flow.now_ms);
    EXPECT_FALSE(d.on(3));
    EXPECT_EQ(race_globals.timer.remaining_ms(d.rig.flow.now_ms), 20'000);
}

// The end of a demo race with sound stops its tune (the race's own end, then
// the attract's), only while game sound is on.
TEST(attract_demo_race, the_end_stops_the_tune_only_with_game_sound_on) {
    for (const bool game_sound : {false, true}) {
        SCOPED_TRACE(game_sound);
        demo_rig d;
        test::control_handler_rig sound(game_sound);
        d.rig.services.output = &sound.output;
        race_globals.demo_sound_enabled = 1;
        d.steps.end = race_flow_demo_steps().end;
        d.on(3, true);
        d.off(true);
        const std::vector<std::uint8_t> stops = game_sound ? std::vector<std::uint8_t>{20, 20} : std::vector<std::uint8_t>{};
        EXPECT_EQ(sound.commands(), stops);
    }
}

TEST(attract_demo_race, the_race_flow_load_failing_leaves_the_race_unloaded) {
    demo_rig d;
    test::recording_assets assets;
    assets.failing.insert("HISCORE");
    d.rig.flow.assets = &assets;
    loaded_texture_set = texture_set_kind::none;
    demo_race_steps real = race_flow_demo_steps();
    real.tick = [&d](ostrel_flow&) { d.calls.emplace_back("tick"); };
    EXPECT_FALSE(run_attract_demo_race(d.rig.flow, true, false, 2, real));
    EXPECT_FALSE(run_attract_demo_race(d.rig.flow, true, false, 2, real));
    EXPECT_TRUE(d.calls.empty());
    EXPECT_EQ(assets.loaded(), std::vector<std::string>{"HISCORE"});
    // Without data folders at all the set-up fails the same way.
    d.rig.flow.assets = nullptr;
    forget_attract_demo_race(d.rig.flow);
    EXPECT_FALSE(run_attract_demo_race(d.rig.flow, true, false, 2, real));
}

TEST(attract_demo_race, the_end_with_sound_moves_the_attract_music_on) {
    demo_rig d;
    d.rig.flow.state.attract.tune = 5;
    std::vector<std::uint16_t> tunes;
    for (int i = 0; i < 3; ++i) {
        d.on(-1, true);
        d.rig.services.recorder.calls.clear();
        EXPECT_TRUE(d.off(true));
        EXPECT_EQ(race_globals.demo_race_active.load(), 0);
        EXPECT_EQ(d.rig.services.recorder.of_kind('t').size(), 1u);
        for (const auto& m : d.rig.services.recorder.of_kind('m')) tunes.push_back(m.words[1]);
    }
    EXPECT_EQ(tunes, (std::vector<std::uint16_t>{14, 8, 9}));
    EXPECT_EQ(d.calls.back(), "end");

    // Quiet ends, a pending music restart or the music off send no tune.
    struct row {
        bool sound;
        std::int64_t restart_ms;
        std::uint8_t music_on;
    };
    for (const row r : {row{false, 0, 1}, row{true, 5, 1}, row{true, 0, 0}}) {
        demo_rig q;
        q.rig.flow.state.sound_timers.music_restart_ms = r.restart_ms;
        q.rig.flow.state.attract.music_on = r.music_on;
        q.on(1);
        q.rig.services.recorder.calls.clear();
        q.off(r.sound);
        EXPECT_TRUE(q.rig.services.recorder.of_kind('m').empty());
        EXPECT_EQ(q.rig.flow.state.attract.tune, 0);
        EXPECT_EQ(q.rig.services.recorder.of_kind('t').size(), r.sound ? 1u : 0u);
    }
}

TEST(attract_demo_race, the_tick_counter_starts_again_only_past_five_hundred_seconds) {
    struct row {
        std::int64_t ticks;
        std::int64_t after;
    };
    // 10 microseconds a tick.
    for (const row r : {row{50'000'000, 50'000'000}, row{50'000'001, 0}, row{1'000, 1'000}}) {
        SCOPED_TRACE(r.ticks);
        test::fake_time time;
        game_clock clock(time);
        clock.restart_ticks_10us();
        time.advance(r.ticks * 10'000);
        advance_demo_race_ticks(clock);
        EXPECT_EQ(clock.ticks_10us.load(), r.after);
    }
}

}  // namespace
}  // namespace tvl
