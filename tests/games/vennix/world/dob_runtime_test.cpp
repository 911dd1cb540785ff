/*
 * Loads small dob scripts into the fixture's world, sets the clock by hand and checks what the
 * dobs, their zones and the action queue do at chosen times. Motion tests set the time and call
 * run_dob_motion on one dob, while zone, timer and queue tests run dob_frame_step, and the last
 * two go through the program's run_frame. The clock, the sound reports and the zone reports live
 * in the fixture's services object, while the pools, race_globals and the player's race state are
 * global. A test that loads several scripts in turn therefore resets the pools between them, and
 * one that changes the installed services or the race globals puts them back.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "games/vennix/flow/pending_parts.h"
#include "games/vennix/flow/program_services.h"
#include "games/vennix/flow/remote_actions.h"
#include "games/vennix/flow/vennix_flow_rig.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "runtime/game_clock.h"
#include "games/vennix/players/player_record.h"
#include "games/vennix/world/dob_actions.h"
#include "games/vennix/world/dob_frame.h"
#include "games/vennix/world/dob_motion.h"
#include "games/vennix/world/dob_triggers.h"
#include "games/vennix/flow/vennix_states.h"
#include "games/vennix/world/dob_world_fixture.h"
#include "games/vennix/world/race_dob_services.h"
#include "games/vennix/vennix_game_hooks.h"
#include "games/vennix/vennix_race_rig.h"
#include "runtime/car_state.h"
#include "runtime/game_hooks.h"
#include "runtime/race_globals.h"
#include "runtime/player_race_state.h"

namespace tvl {
namespace {

using fixtures::dob_at;
// Scripts give angles in degrees but the ramp keeps radians, so expected angles are multiplied by
// this.
constexpr double runtime_degree = std::numbers::pi / 180.0;

// Both helpers work on global state: the frame step sees only the time and the player pose that
// were set before it, so a test places the player first and then calls frame_at.
class dob_runtime_test : public test::dob_world_fixture {
protected:
    // The clock is set before the step because the step takes its time from it. The empty progress
    // array stands for zero progress in all eight entries.
    void frame_at(double seconds) {
        at_seconds(seconds);
        dob_frame_step({});
    }
    // The local player's published car, all wheels at one point.
    void put_player_at(const vector3& p) {
        // The pose must be marked as published, and the wheels are moved with the body, so a zone
        // finds the whole car either at the point or away from it.
        player_race_state& player = player_race_states[0];
        player.pose_published = 1;
        player.orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        player.position = p;
        for (vector3& w : player.wheel_position) w = p;
    }
};

// The timer of 5 is due at 15 s because it counts from the first frame at 10 s. Counted from the
// start of the clock it would be overdue already at that first frame.
TEST_F(dob_runtime_test, a_timer_counts_from_the_first_race_frame_however_long_loading_took) {
    const dob& d = load_one("ROCK", "spinz when 5");
    EXPECT_EQ(d.active, 0);
    frame_at(10);  // the first frame, 10 s after the clock began
    frame_at(14.9);
    EXPECT_EQ(d.active, 0);
    frame_at(15.01);
    EXPECT_EQ(d.active, 1);
}

TEST_F(dob_runtime_test, closing_while_opening_reverses_in_place_and_opening_an_open_door_does_nothing) {
    dob& d = load_one("ROCK", "followx 10 100 5 open");  // ramps of 2 s, 14.67 units each
    const std::uint16_t door = index_of(d);
    ASSERT_EQ(d.active, 0);
    ASSERT_EQ(d.ramp.state, 2);
    // Runs the motion alone, without zones or queue, so only the direct open and close calls below
    // can change the door's state.
    const auto x_at = [&](double seconds) {
        at_seconds(seconds);
        run_dob_motion(d);
        return static_cast<double>(d.transform.position[0]);
    };
    // The clock is moved before the call because the opening starts at the current time. One
    // second later the door is still in its first ramp: 5 x 1.4666667 = 7.33 units per second
    // squared, so it has moved 0.5 x 7.33 x 1 = 3.67 units.
    at_seconds(1);
    open_dob(door, 0, nullptr);
    const double opening = x_at(2);
    EXPECT_NEAR(opening, 0.5 * (5 * 1.4666667) * 1.0, 1e-2);
    // The close comes in the middle of the ramp, at the same clock time as the last position, so
    // any jump in place would show in the next check.
    close_dob(door, 0, nullptr);
    EXPECT_EQ(d.ramp.state, 7);
    EXPECT_NEAR(x_at(2), opening, 1e-3);  // same place, other way
    EXPECT_LT(x_at(2.5), opening);
    EXPECT_NEAR(x_at(4), 0.0, 1e-3);
    EXPECT_EQ(d.active, 0);  // closed and resting

    // The clock still stands at 4 s. A full opening takes two ramps of 2 s plus (100 - 2 x 14.67)
    // / 14.67 = 4.8 s of cruising, about 8.8 s, so at 30 s it is long over.
    open_dob(door, 0, nullptr);
    EXPECT_NEAR(x_at(30), 100.0, 1e-2);
    EXPECT_EQ(d.active, 0);
    EXPECT_EQ(d.ramp.state, 5);
    open_dob(door, 0, nullptr);  // open already
    EXPECT_EQ(d.active, 0);
    // Closing from fully open does start a motion, unlike the second open, which left the door at
    // rest.
    close_dob(door, 0, nullptr);
    EXPECT_EQ(d.active, 1);
    EXPECT_NEAR(x_at(60), 0.0, 1e-2);
}

TEST_F(dob_runtime_test, a_counted_zone_action_fires_twice_then_the_zone_is_disabled) {
    // The dob is both the zone's place and the target of its action, so its own active flag shows
    // each firing.
    const dob& gate = load_one("ROCK", "name GATE sphere 5 toggle count 2 when enter GATE");
    ASSERT_EQ(gate.active, 0);
    const trigger_zone* zone = dob_world().trigger_zones;
    ASSERT_NE(zone, nullptr);
    double t = 1;
    int toggles = 0;
    // Each pass is one complete visit: the first frame enters the zone and queues the action, the
    // second comes 0.2 s later and runs it, and the move to z = 500 leaves the sphere of 5.
    // Without the leaving frame the next pass would not be a new entry.
    for (int pass = 0; pass < 3; ++pass) {
        const std::uint8_t before = gate.active;
        put_player_at({0, 0, 0});
        frame_at(t += 0.2);
        frame_at(t += 0.2);  // due after 0.1 s
        // Flips are counted against the value at the start of the pass, because after two toggles
        // the flag is back at 0 and the final value alone would prove nothing.
        toggles += gate.active != before ? 1 : 0;
        put_player_at({0, 0, 500});
        frame_at(t += 0.2);
    }
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(zone->enabled, 0);
    // Both firings are reported for the link, due 0.1 s after the entry.
    ASSERT_EQ(services.reports.size(), 2u);
    // The first entry is at 1.2 s, which is 120000 ticks. With the one tick of offset and the wait
    // of 10000 the action is due at tick 130001.
    EXPECT_EQ(services.reports[0].due, 1 + static_cast<std::int64_t>(1.2 * test::ticks_per_second) + 10000);
    EXPECT_EQ(services.reports[0].code, dob_action::toggle);
    EXPECT_EQ(services.reports[0].counter, zone->actions->counter);
    EXPECT_EQ(services.reports[1].target, index_of(gate));
}

// A zone's action waits at least 0.1 s, except on a dob that is struck
// (it goes at once when asked for less) and on a coin or progress target
// (its own delay, and never sent to the other cabinets).
TEST_F(dob_runtime_test, a_zones_action_waits_by_the_kind_of_its_dob) {
    // The wait is in ticks, 100000 to the second, and the last field tells whether the action is
    // also reported for the link.
    struct row {
        std::string script;
        std::int64_t wait_ticks;
        bool reported;
    };
    // A delay of 0.05 s is 5000 ticks: under the 10000 minimum, so the bounce drops it and waits
    // 0. A delay of 0.5 s is 50000 ticks, above the minimum, and is kept for toggle and bounce
    // alike.
    for (const row& c : {row{"name GATE sphere 5 toggle when enter GATE", 10000, true},
                         row{"name GATE sphere 5 toggle delay 0.5 when enter GATE", 50000, true},
                         row{"name BALL sphere 5 bounce when enter BALL", 0, true},
                         row{"name BALL sphere 5 bounce delay 0.05 when enter BALL", 0, true},
                         row{"name BALL sphere 5 bounce delay 0.5 when enter BALL", 50000, true},
                         row{"name COIN coin", 0, false}}) {
        SCOPED_TRACE(c.script);
        // Without the reset the zones of the earlier rows would fire too, and the head of the
        // queue might belong to another script. The reports are held by the services, so they are
        // cleared separately.
        reset_dob_pools();
        services.reports.clear();
        load_one("ROCK", c.script);
        put_player_at({0, 0, 0});
        frame_at(1);
        // Even an action with no wait is still in the queue here, because the frame that queues it
        // does not run it. The clock has not moved since that frame, so due minus now is exactly
        // the wait.
        const queued_action* queued = dob_world().queue.active();
        ASSERT_NE(queued, nullptr) << "the zone fired";
        EXPECT_EQ(queued->due - services.now.load(), c.wait_ticks);
        EXPECT_EQ(services.reports.size(), c.reported ? 1u : 0u);
    }
}

// The program's services hand a zone's action to the cabinet link: the
// other cabinets get the action message while the race is shared, nothing
// in a solo race.
TEST_F(dob_runtime_test, a_zone_fired_in_a_shared_race_is_sent_to_the_other_cabinets) {
    // The same zone is fired in a shared race and in a solo one. The local queue must receive the
    // action in both, and only the outgoing message may differ.
    for (const std::uint8_t solo : {0, 1}) {
        reset_dob_pools();
        const dob& gate = load_one("ROCK", "name GATE sphere 5 toggle when enter GATE");
        test::vennix_flow_rig rig;
        // Slot 0 is given station 3 so that the sender byte checked in the message differs from
        // the slot number.
        rig.link->slots.station_of_slot[0] = 3;
        race_dob_services program(&services.game_mutex);
        report_zone_actions_to_link(program, rig.flow);
        // The program's services are local to this loop body, so the fixture's own are installed
        // again right after the frame. Otherwise the global would point at a destroyed object in
        // the next round.
        install_dob_services(&program);
        race_globals.solo_race = solo;
        put_player_at({0, 0, 0});
        dob_frame_step({});
        install_dob_services(&services);
        race_globals.solo_race = 0;

        const queued_action* queued = dob_world().queue.active();
        ASSERT_NE(queued, nullptr) << "the zone fired here either way";
        if (solo != 0) {
            EXPECT_FALSE(rig.link->outgoing.waiting());
            continue;
        }
        ASSERT_TRUE(rig.link->outgoing.waiting());
        const auto m = rig.link->outgoing.take();
        ASSERT_EQ(m.size(), 44u);
        // Reads a little-endian number by starting at its highest byte and shifting down to the
        // lowest. The bytes 0x1A, 0x03 give 0x031A, which is 794.
        const auto word = [&](std::size_t at, int bytes) {
            std::uint64_t v = 0;
            for (int i = bytes - 1; i >= 0; --i) v = v << 8 | m[at + static_cast<std::size_t>(i)];
            return v;
        };
        EXPECT_EQ(word(16, 2), 794u);
        EXPECT_EQ(m[19], 3);
        // The message carries the due time of the local queue entry, so the other cabinets run the
        // action at the same tick instead of adding their own wait.
        EXPECT_EQ(static_cast<std::int64_t>(word(24, 8)), queued->due);
        EXPECT_EQ(m[32], dob_action::toggle);
        EXPECT_EQ(word(34, 2), dob_world().trigger_zones->actions->counter);
        EXPECT_EQ(word(36, 2), index_of(gate));
    }
}

// Coins are kept as one bit each plus a count of full sets of 100. Setting the hundredth bit
// clears the bits and raises the set count, so the total stays 100 while no single coin is marked
// any more.
TEST_F(dob_runtime_test, coins_set_their_bit_and_the_hundredth_completes_a_set_up_to_fifteen) {
    dob& coin = load_one("ROCK", "coin");
    EXPECT_EQ(coin.response, dob_response::no_delay);
    player_record player{};
    timed_race_clock timed{10000, 11000, {50000, 60000}};
    services.player = &player;
    services.track = 3;
    services.timed = &timed;

    // Coins 0 to 98 are marked directly in the record, without cue or time bonus, so that
    // everything checked below comes from the single call for coin 99.
    for (unsigned c = 0; c < 99; ++c) player.set_coin(3, c);
    const std::int32_t last = 99;
    collect_coin(index_of(coin), 0, &last);
    EXPECT_EQ(player.coins(3), 100);  // one set, no bits
    EXPECT_FALSE(player.has_coin(3, 5));
    EXPECT_EQ(services.coins, 1);
    EXPECT_EQ(timed.limit_ms, 11000);  // up to the cap only
    EXPECT_EQ(timed.totals_ms[0], 51000);
    EXPECT_EQ(services.cues, std::vector<std::int32_t>{30});
    EXPECT_EQ(coin.motion, dob_motion::flight);

    // Another car's coin: only the cue.
    const std::int32_t seven = 7;
    collect_coin(index_of(coin), 2, &seven);
    EXPECT_FALSE(player.has_coin(3, 7));
    EXPECT_EQ(services.coins, 1);

    // One set is already complete. Rounds 1 to 14 raise the count to 15, round 15 fills all
    // hundred bits but cannot add a set, and round 16 changes nothing, which leaves 15 x 100 +
    // 100.
    for (int set = 0; set < 16; ++set)
        for (unsigned c = 0; c < 100; ++c) player.collect_coin(3, c);
    EXPECT_EQ(player.coins(3), 1500 + 100);  // the count stops at 15; the bits stay
}

// At 90 degrees per second a quarter takes 1 s and is followed by 0.5 s of rest, so a cycle lasts
// 1.5 s. At 1.4 s the dob rests at 90, at 2.0 s it is 0.5 s into the second quarter at 135, and at
// 2.75 s it rests again at 180.
TEST_F(dob_runtime_test, a_segmented_spin_turns_a_quarter_and_pauses) {
    dob& d = load_one("ROCK", "spinz 90 segment 4 0.5");
    struct row {
        double seconds;
        double degrees;
    };
    at_seconds(0);
    run_dob_motion(d);
    for (const row& r : {row{0.5, 45}, row{1.0, 90}, row{1.4, 90}, row{2.0, 135}, row{2.75, 180}, row{3.5, 225}}) {
        SCOPED_TRACE(r.seconds);
        at_seconds(r.seconds);
        run_dob_motion(d);
        EXPECT_NEAR(d.ramp.angle, r.degrees * runtime_degree, 1e-3);
    }
}

// The rate of 10 gives each frame 0.1 s, and the minus sign means one pass only. With the start at
// 1 s the third frame is due at 1.2 s. After 1.3 s a looping book would be back at its first
// frame, but this one keeps the last and goes inactive.
TEST_F(dob_runtime_test, a_flipbook_played_once_stops_on_its_last_frame) {
    const dob& d = load_one("FB", "flipbook -10");
    ASSERT_NE(d.flipbook.first, nullptr);
    std::vector<std::int32_t> frames;
    for (const flipbook_frame* f = d.flipbook.first; f != nullptr; f = f->next) frames.push_back(f->node);
    ASSERT_EQ(frames.size(), 3u);
    // Gives 1 for each visible frame node in list order, so one comparison checks both that the
    // right frame is shown and that the others are hidden.
    const auto shown = [&] {
        std::vector<int> out;
        for (std::int32_t n : frames) out.push_back((tree.node(n).flags & node_flag::hidden) == 0 ? 1 : 0);
        return out;
    };
    frame_at(1);
    EXPECT_EQ(shown(), (std::vector<int>{1, 0, 0}));
    frame_at(1.15);
    frame_at(1.25);
    EXPECT_EQ(shown(), (std::vector<int>{0, 0, 1}));
    frame_at(1.35);
    frame_at(1.45);
    EXPECT_EQ(shown(), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(d.active, 0);
}

// A zero speed or rate must not end up as a divisor: an infinite or undefined time would spread
// into the transform. The place (1, 2, 3) is away from the origin, so a dob thrown back to zero
// would be noticed as well.
TEST_F(dob_runtime_test, zero_speeds_and_rates_leave_the_dob_in_place) {
    for (const char* script : {"spinz 0", "followx 0", "followy 0 100 0", "flipbook 0"}) {
        SCOPED_TRACE(script);
        reset_dob_pools();
        // The second letter separates flipbook from the follow scripts: the flipbook needs the
        // model that has frames, and the others run on the plain one.
        dob& d = load_one(script[0] == 'f' && script[1] == 'l' ? "FB" : "ROCK", script, dob_at(1, 2, 3));
        const dob_transform before = d.transform;
        for (double s : {0.0, 1.0, 50.0}) {
            at_seconds(s);
            run_dob_motion(d);
        }
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(d.transform.position[k], before.position[k]);
        for (std::size_t k = 0; k < 9; ++k) EXPECT_TRUE(std::isfinite(d.transform.rotation[k]));
        if (d.motion == dob_motion::flipbook) EXPECT_EQ(d.flipbook.current, d.flipbook.first);
    }
}

// The car's velocity is set before the strike because the flight takes its direction from it: 100
// along z must carry the dob to positive z. Half a second later it is partly faded, and 2.2 s
// after the strike it is inactive and hidden.
TEST_F(dob_runtime_test, a_struck_dob_flies_and_fades_out) {
    dob& d = load_one("ROCK", "bounce", dob_at(0, 0, 0));
    player_race_states[0].velocity = {0, 0, 100};
    at_seconds(1);
    bounce_dob(index_of(d), 0, &default_bounce_argument);
    frame_at(1);
    frame_at(1.5);
    EXPECT_GT(d.transform.position[2], 0.0f);
    EXPECT_EQ(tree.node(d.node).flags & node_flag::uses_opacity, node_flag::uses_opacity);
    EXPECT_LT(tree.node(d.node).opacity, 255);
    frame_at(3.2);
    EXPECT_EQ(d.active, 0);
    EXPECT_NE(tree.node(d.node).flags & node_flag::hidden, 0u);
}

// The action arrives with an absolute due time of 150000 ticks, so it must wait through the frame
// at 1.4 s and run in the one at 1.6 s, where the toggle turns the active dob off.
TEST_F(dob_runtime_test, another_cabinets_action_joins_the_timed_queue_and_runs_when_due) {
    const dob& d = load_one("ROCK", "spinz stop");
    ASSERT_EQ(d.active, 1);
    frame_at(1);
    pending_vennix_parts parts;
    program_vennix_services program(nullptr, nullptr, nullptr, game_time());
    vennix_flow flow(program, parts, vennix_cabinet_link());
    remote_dob_action action;
    action.due_ticks = static_cast<std::int64_t>(1.5 * test::ticks_per_second);
    action.source_slot = 3;
    action.dob_index = 768;  // no counter
    action.kind = dob_action::toggle;
    action.target = index_of(d);
    ASSERT_TRUE(parts.queue_dob_action(flow, action));
    const queued_action* q = dob_world().queue.active();
    ASSERT_NE(q, nullptr);
    // The sender's slot becomes the car of the queued action, so when it runs it counts as done by
    // that car and not by the local player.
    EXPECT_EQ(q->car, 3);
    frame_at(1.4);
    EXPECT_EQ(d.active, 1);
    frame_at(1.6);
    EXPECT_EQ(d.active, 0);
}

// The frame's sound phase searches the program's sound zones: the track's
// "soundbox" dobs, each with its box; none before a track is loaded.
TEST_F(dob_runtime_test, the_programs_sound_zones_are_the_tracks_sound_boxes) {
    // The zones are asked for again after each change, because the answer follows the current
    // pools: empty before loading, one entry after it, and empty again once the pools are reset.
    program_vennix_services program(nullptr, nullptr, nullptr, game_time());
    EXPECT_TRUE(program.sound_zones().empty());
    const dob& box = load_one("CUBE", "soundbox");
    const auto zones = program.sound_zones();
    ASSERT_EQ(zones.size(), 1u);
    ASSERT_NE(zones[0], nullptr);
    EXPECT_EQ(zones[0], dob_world().sound_boxes[0]);
    // A sound box only marks a region, so its model must not be drawn.
    EXPECT_NE(tree.node(box.node).flags & node_flag::hidden, 0u);
    reset_dob_pools();
    EXPECT_TRUE(program.sound_zones().empty());
}

TEST_F(dob_runtime_test, dob_sounds_follow_their_table_and_the_code_thirteen_rotation) {
    // The numbers after the sound's name are far radius, doppler and volume. The end sound is a
    // separate entry, stored on the dob and not started by loading, so only one sound has been
    // played.
    const dob& fan = load_one("ROCK", "spinz soundsphere fanblade 20 0.5 0.8 soundend PMETER");
    ASSERT_EQ(services.sounds.size(), 1u);
    const dob_sound& hum = services.sounds[0];
    EXPECT_EQ(hum.kind, 1);
    EXPECT_EQ(hum.code, 2119);
    EXPECT_EQ(hum.flags, 64u);
    EXPECT_EQ(hum.dob, index_of(fan));
    EXPECT_FLOAT_EQ(hum.far_radius, 20.0f);
    EXPECT_FLOAT_EQ(hum.near_radius, 10.0f);  // half the far radius below 25
    EXPECT_FLOAT_EQ(hum.doppler, 0.5f);
    EXPECT_FLOAT_EQ(hum.volume, 0.8f);
    EXPECT_EQ(fan.end_sound, 13);

    // Each played code 13 takes the next of 13, 48, 49, 50.
    const std::int32_t meter = find_dob_sound("pmeter");
    std::vector<std::int32_t> codes;
    for (int k = 0; k < 5; ++k) {
        play_dob_sound(index_of(fan), 1, &meter);
        codes.push_back(services.sounds.back().code);
    }
    // The rotation may start anywhere, so the test finds the first code in the list and expects
    // the following ones from there, modulo 4. Starting at 48, the fourth play wraps round to 13.
    // Five plays always pass the wrap.
    const std::vector<std::int32_t> turn{13, 48, 49, 50};
    const auto first = std::find(turn.begin(), turn.end(), codes[0]);
    ASSERT_NE(first, turn.end());
    for (std::size_t k = 0; k < codes.size(); ++k)
        EXPECT_EQ(codes[k], turn[(static_cast<std::size_t>(first - turn.begin()) + k) % 4]) << k;
    EXPECT_EQ(services.sounds.back().kind, 2);  // a moving dob
    EXPECT_FLOAT_EQ(services.sounds.back().doppler, 0.5f);  // another car's

    // The cabinet's own cue is heard by the local player only.
    const std::int32_t own = find_dob_sound("QUORRAN");
    // The number of world sounds is kept to show that neither the cabinet's own cue nor an index
    // past the table adds one.
    const std::size_t before = services.sounds.size();
    play_dob_sound(index_of(fan), 1, &own);
    EXPECT_TRUE(services.cues.empty());
    play_dob_sound(index_of(fan), 0, &own);
    EXPECT_EQ(services.cues, std::vector<std::int32_t>{4100});
    EXPECT_EQ(services.sounds.size(), before);
    const std::int32_t beyond = 23;
    play_dob_sound(index_of(fan), 0, &beyond);  // no such entry
    EXPECT_EQ(services.sounds.size(), before);
}

// The program's racing frame moves the track's dobs once: the car frame and
// the race frame must not both step them, or a zone is entered and found
// inside in one frame and its actions run early.
TEST_F(dob_runtime_test, a_racing_frame_of_the_program_steps_the_world_once) {
    test::start_vennix_race_world(game_mode_race, 1);
    test::vennix_program_session session(services.game_mutex);
    vennix_game_hooks& hooks = session.hooks;
    // Installed after the session is made, so that these services are the ones in force when the
    // frames run and at_seconds controls the dob time.
    install_dob_services(&services);  // the test's clock
    race_globals.game_mode = game_mode_race;
    race_globals.cars_ready = 1;
    race_globals.timer.set(60000, game_time().now_ms.load());
    car_states[0].joined = 1;
    car_states[0].run_here = 1;  // its pose is published here

    // Where the frames leave the player's published car: the gate stands there.
    at_seconds(0.5);
    // This frame only serves to learn where the car ends up. The gate is loaded afterwards, so its
    // zone has seen no frame yet.
    hooks.run_frame();
    const player_race_state& player = player_race_states[0];
    const vector3 at = player.position;
    // (The dobs file holds its points with the last two axes swapped.)
    const dob& gate = load_one("ROCK", "name GATE sphere 5 toggle when inside GATE", fixtures::dob_at(at[0], at[2], at[1]));
    const trigger_zone* zone = dob_world().trigger_zones;
    ASSERT_NE(zone, nullptr);
    // The zone goes from outside to entered in this frame and to inside in the next, and "when
    // inside" fires only at the second stage. Two steps in one frame would reach state 2 here and
    // queue the action already.
    at_seconds(1);
    hooks.run_frame();
    ASSERT_TRUE(player_inside_dob(gate, player));
    EXPECT_EQ(zone->state, 1) << "entered in the first frame";
    EXPECT_EQ(dob_world().queue.active(), nullptr) << "nothing inside yet";
    // Only 0.02 s later, the new action has not served its wait of at least 0.1 s, so it is in the
    // queue but the gate is still inactive.
    at_seconds(1.02);
    hooks.run_frame();
    EXPECT_EQ(zone->state, 2);
    EXPECT_NE(dob_world().queue.active(), nullptr) << "inside on the second frame";
    EXPECT_EQ(gate.active, 0);

    // The session is ended before the globals are put back, so no frame of it runs on the restored
    // state. Later tests in the same process expect the attract mode and unjoined cars.
    session.end();
    race_globals.game_mode = game_mode_attract;
    race_globals.cars_ready = 0;
    car_states = {};
}

// The program's frames move the track's dobs in the race alone: the dob
// clock does not start on the grid, so a timer counts from the race's first
// frame however long the countdown lasted, and the dobs stand still on the
// results.
TEST_F(dob_runtime_test, the_program_moves_the_track_objects_from_the_races_first_frame_to_its_end) {
    test::start_vennix_race_world(state_word(vennix_state::countdown), 1);
    test::vennix_program_session session(services.game_mutex);
    vennix_game_hooks& hooks = session.hooks;
    install_dob_services(&services);  // the test's clock
    race_globals.cars_ready = 1;
    race_globals.timer.set(60000, game_time().now_ms.load());
    car_states[0].joined = 1;
    car_states[0].run_here = 1;
    const dob& fan = load_one("ROCK", "spinz 90 when 5");
    // The state is set before the frame runs, because the frame decides by it whether the dobs
    // move.
    const auto frame_in = [&](vennix_state state, double seconds) {
        race_globals.game_mode = state_word(state);
        at_seconds(seconds);
        hooks.run_frame();
    };

    // Nine countdown frames cover 8 s, more than the timer's 5, so a clock started on the grid
    // would have set the fan turning before the race.
    for (double t = 1.0; t <= 9.0; t += 1.0) frame_in(vennix_state::countdown, t);
    EXPECT_FALSE(dob_clock_started()) << "the grid does not start the dob clock";
    EXPECT_EQ(fan.active, 0);

    frame_in(vennix_state::racing, 10.0);
    EXPECT_TRUE(dob_clock_started());
    frame_in(vennix_state::racing, 14.9);
    EXPECT_EQ(fan.active, 0) << "5 s from the race's first frame, not from the countdown's";
    // The action becomes due at 10 + 5 = 15 s. The extra frame at 16.0 s gives the fan a motion
    // step after its start, so the rotation copied next belongs to a running spin.
    frame_in(vennix_state::racing, 15.1);
    frame_in(vennix_state::racing, 16.0);
    ASSERT_EQ(fan.active, 1);
    const matrix3 started = fan.transform.rotation;
    // Half a second at 90 degrees per second is 45 degrees. An interval of 4 s would be a full
    // turn and could not be told from standing still.
    frame_in(vennix_state::racing, 16.5);
    ASSERT_NE(fan.transform.rotation, started) << "the fan turns while racing";

    const matrix3 turned = fan.transform.rotation;
    // If the fan still turned, 19.0 s would lie 2.5 s after the last racing frame, or 225 degrees
    // further, so the unchanged rotation is no accident of a full turn.
    for (double t = 17.0; t <= 19.0; t += 1.0) frame_in(vennix_state::results, t);
    EXPECT_EQ(fan.transform.rotation, turned) << "the fan stands still on the results";

    session.end();
    race_globals.game_mode = game_mode_attract;
    race_globals.cars_ready = 0;
    car_states = {};
}

}  // namespace
}  // namespace tvl
