/*
 * Feeds short scripts and whole dobs files to the loader and checks what they become: ramp times
 * and speeds, boxes, trigger zones, queued actions, tree nodes or an error text. Most checks read
 * the dob right after loading, and a few run its motion or the frame step to see the parsed values
 * at work. File points hold their last two axes swapped against the world, which shows in nearly
 * every expected position and extent. The pools are global, so loops over several scripts reset
 * them before each load.
 */
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "assets/asset_lookup.h"
#include "games/vennix/world/dob_actions.h"
#include "games/vennix/world/dob_frame.h"
#include "games/vennix/world/dob_motion.h"
#include "games/vennix/world/dob_world_fixture.h"
#include "runtime/player_race_state.h"
#include "runtime/road/collision_instance.h"

namespace tvl {
namespace {

using fixtures::dob_at;
using fixtures::dob_record;
constexpr double script_degree = std::numbers::pi / 180.0;

class dob_script_test : public test::dob_world_fixture {};

// The script gives speed 90, distance 360 and acceleration 45. Reaching 90 takes 2 s and covers
// 0.5 x 45 x 2 x 2 = 90 degrees. Script axis z is world axis 1, and speed is kept per tick, hence
// the factor of 100000.
TEST_F(dob_script_test, spin_with_acceleration_ramps_cruises_and_ramps) {
    const dob& d = load_one("ROCK", "spinz 90 360 45");
    EXPECT_EQ(d.motion, dob_motion::spin);
    EXPECT_EQ(d.ramp.axis, 1);
    EXPECT_EQ(d.ramp.state, 2);
    EXPECT_NEAR(d.ramp.ramp_distance, 90 * script_degree, 1e-4);
    EXPECT_NEAR(d.ramp.speed * 100000.0, 90 * script_degree, 1e-5);  // not limited: 90 < sqrt(45 x 360)
}

// Whole seconds in the script's own units are whole ticks, whatever the
// rounding of the conversion to radians or feet per tick.
TEST_F(dob_script_test, ramp_and_cruise_times_come_out_in_whole_ticks) {
    struct row {
        const char* script;
        std::uint64_t ramp_time;
        std::uint64_t cruise_time;
    };
    // For "spinz 90 360 45" the two ramps cover 180 degrees and the other 180 take 2 s of
    // cruising. Without a distance a spin runs a full 360, so "spinx 90" takes 4 s. "followx 30
    // 600 15" moves at 44 feet per second, each ramp covers 44 feet, and (600 - 88) / 44 =
    // 11.63636 s remain.
    for (const row& r : {row{"spinz 90 360 45", 200000, 200000}, row{"spiny -90 360 45", 200000, 200000},
                         row{"spinx 90", 0, 400000}, row{"spinx 30 90", 0, 300000},
                         // limited by the distance: the whole run is two ramps of 2 s
                         row{"spinz 360 360 90", 200000, 0},
                         row{"followx 30 600 15", 200000, 1163636}, row{"followz 60 88", 0, 100000}}) {
        SCOPED_TRACE(r.script);
        reset_dob_pools();
        const dob& d = load_one("ROCK", r.script);
        EXPECT_EQ(d.ramp.ramp_time, r.ramp_time);
        EXPECT_EQ(d.ramp.cruise_time, r.cruise_time);
    }
}

TEST_F(dob_script_test, box_numbers_fill_x_then_world_z_then_world_y) {
    struct row {
        const char* script;
        vector3 extents;
        vector3 centre;
    };
    // A single number fills all three extents. With "box 4 2 3" the 2 goes to index 2 and the 3 to
    // index 1, and the centre 1 5 7 becomes {1, 7, 5} in the same way. A point has a centre but no
    // size.
    for (const row& r : {row{"box 4", {4, 4, 4}, {0, 0, 0}}, row{"box 4 2 3", {4, 3, 2}, {0, 0, 0}},
                         row{"box 4 2 3 1 5 7", {4, 3, 2}, {1, 7, 5}}, row{"point 1 5 7", {0, 0, 0}, {1, 7, 5}}}) {
        SCOPED_TRACE(r.script);
        reset_dob_pools();
        const dob& d = load_one("ROCK", std::string(r.script) + " spinx");
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(d.transform.half_extents[k], r.extents[k]) << k;
            EXPECT_FLOAT_EQ(d.transform.centre_offset[k], r.centre[k]) << k;
        }
    }
}

TEST_F(dob_script_test, script_errors_name_the_token_or_the_number) {
    struct row {
        const char* script;
        const char* message;
    };
    // A zero is not taken as a box size, so it is left over as an unknown token. Errors about
    // numbers name the dob by its script name, or by its model when it has none, and print the
    // value with six decimals.
    for (const row& r : {row{"box 0", "Unknown dob token: 0"}, row{"spinz wobble", "Unknown dob token: wobble"},
                         row{"name DOOR followx 10 -5", "dob(DOOR): invalid distance: -5.000000"},
                         row{"spinx 10 90 -1", "dob(ROCK): invalid acceleration: -1.000000"}}) {
        SCOPED_TRACE(r.script);
        reset_dob_pools();
        try {
            load_one("ROCK", r.script);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
}

TEST_F(dob_script_test, a_backward_follow_runs_from_its_place_along_row_one_and_jumps_back) {
    // File (x, y, z) is world (x, z, y): placed at world (10, 20, 5).
    dob& d = load_one("ROCK", "followz -30 600", dob_at(10, 5, 20));
    EXPECT_EQ(d.ramp.state, 1);
    EXPECT_NEAR(d.ramp.speed * 100000.0, 44.0, 1e-3);
    // Each call also checks that the other two axes stay put, so a follow along the wrong axis
    // fails at the first time tried.
    const auto y_at = [&](double seconds) {
        at_seconds(seconds);
        run_dob_motion(d);
        EXPECT_FLOAT_EQ(d.transform.position[0], 10.0f);
        EXPECT_FLOAT_EQ(d.transform.position[2], 5.0f);
        return d.transform.position[1];
    };
    EXPECT_NEAR(y_at(0), 20.0, 1e-3);
    EXPECT_NEAR(y_at(1), 20.0 - 44.0, 1e-2);
    EXPECT_NEAR(y_at(13), 20.0 - 572.0, 1e-1);
    EXPECT_NEAR(y_at(14), 20.0 - (14.0 - 600.0 / 44.0) * 44.0, 1e-1);  // back at its place and on again
}

TEST_F(dob_script_test, a_lone_bounce_is_named_anonymously_and_fires_on_entering_its_reach) {
    // A bounce without a "when" gets a zone of its own that targets the same dob. Zones need a
    // name to refer to, so one is made up.
    dob& d = load_one("CUBE", "bounce", dob_at(0, 100, 0));  // world (0, 0, 100)
    EXPECT_EQ(name_of(d.name), "AnOnYmOuS_0");
    EXPECT_EQ(d.motion, dob_motion::flight);
    EXPECT_EQ(d.active, 0);
    ASSERT_NE(dob_world().trigger_zones, nullptr);
    EXPECT_EQ(dob_world().trigger_zones->target, &d);

    player_race_state& player = player_race_states[0];
    player.pose_published = 1;
    player.orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    player.velocity = {0, 0, 40};
    // Moves body and wheels together and then runs one full frame, since zone, queue and motion
    // all take part here.
    const auto drive_to = [&](float z, double seconds) {
        player.position = {0, 0, z};
        for (vector3& w : player.wheel_position) w = {0, 0, z};
        at_seconds(seconds);
        dob_frame_step({});
    };
    drive_to(0, 1);  // far outside
    drive_to(50, 2);
    EXPECT_EQ(d.active, 0);
    // The dob stands at z = 100, so 99 is inside its cube while 50 was not. The entry only queues
    // the bounce. The next frame, 0.05 s later, is enough to run it, as a struck dob does not wait
    // the usual 0.1 s.
    drive_to(99, 3);  // a wheel inside the cube
    EXPECT_EQ(d.active, 0);  // queued: it flies on the next frame
    drive_to(99, 3.05);
    EXPECT_EQ(d.active, 1);
    EXPECT_GT(d.flight.velocity[2], 0.0f);

    // Once only: its counter is used up, so the zone is disabled.
    drive_to(0, 4);
    drive_to(99, 5);
    EXPECT_EQ(dob_world().queue.active(), nullptr);
    EXPECT_EQ(dob_world().trigger_zones->enabled, 0);
}

TEST_F(dob_script_test, a_sixth_action_before_when_is_ignored) {
    // The five toggles fill the list, so the stop after them is dropped without an error, and the
    // timer still queues the five that were kept.
    load_one("ROCK", "toggle toggle toggle toggle toggle stop when 2");
    std::size_t count = 0;
    for (const queued_action* q = dob_world().queue.active(); q != nullptr; q = q->next) {
        EXPECT_EQ(q->code, dob_action::toggle);
        ++count;
    }
    EXPECT_EQ(count, 5u);
}

TEST_F(dob_script_test, actions_after_a_when_start_a_new_list) {
    // Each "when" takes only the actions written since the previous one, so the toggle is not
    // queued again at 3. The queue is walked from the newest entry, which puts the two stops at
    // 300000 ticks before the toggle at 200000.
    load_one("ROCK", "toggle when 2 stop stop when 3");
    std::vector<std::pair<std::int64_t, std::uint8_t>> queued;
    for (const queued_action* q = dob_world().queue.active(); q != nullptr; q = q->next) queued.push_back({q->due, q->code});
    const std::vector<std::pair<std::int64_t, std::uint8_t>> expected{
        {300000, dob_action::stop}, {300000, dob_action::stop}, {200000, dob_action::toggle}};
    EXPECT_EQ(queued, expected);
}

TEST_F(dob_script_test, the_random_generator_steps_as_a_galois_register) {
    // A step shifts right and applies the mask only when a one bit falls out. The first step
    // leaves the mask itself, whose low 24 bits are clear, so the next two steps only halve it.
    // The draw scales the third state by 2 to the power of -31, giving 163 / 512 = 0.318.
    dob_random r;
    EXPECT_EQ(r.step(), 0xA3000000u);
    EXPECT_EQ(r.step(), 0xA3000000u >> 1);
    EXPECT_NEAR(r.draw(), static_cast<std::int32_t>(0xA3000000u >> 2) * 4.656612875245797e-10, 1e-6);
}

TEST_F(dob_script_test, static_records_make_nodes_and_no_dob) {
    // A record with an empty script becomes a plain node in the tree, and one whose model is
    // unknown is passed over without an error.
    load({{"ROCK", "", dob_at(1, 2, 3)}, {"NOTHING", "", dob_at(0, 0, 0)}});
    EXPECT_EQ(taken_dob(0), nullptr);
    std::size_t shown = 0;
    for (const object_tree_node& n : tree.nodes())
        if (n.in_use != 0 && n.model == find_object(registry, "ROCK")) {
            ++shown;
            EXPECT_FLOAT_EQ(n.transform[3][1], 3.0f);  // file z is world y
            EXPECT_FLOAT_EQ(n.transform[3][2], 2.0f);
        }
    EXPECT_EQ(shown, 1u);
    EXPECT_EQ(collision_instances().active(), nullptr);  // no road block of that name
}

TEST_F(dob_script_test, bad_files_load_nothing_or_fail_naming_the_file) {
    // A file of another version is skipped as a whole, without an exception, although its record
    // would be valid.
    fixtures::dobs_file other;
    other.version = 2;
    other.records = {{"ROCK", "spinx"}};
    load_world_dobs(fixtures::build_dobs_file(other), "dobs.rom", {tree, registry});
    EXPECT_EQ(taken_dob(0), nullptr);

    fixtures::dobs_file cut;
    cut.records = {{"ROCK", "spinx"}};
    std::vector<std::uint8_t> bytes = fixtures::build_dobs_file(cut);
    // The missing five bytes make the last record run past the end of the data. That must throw,
    // and the text must hold the path so the broken file can be found.
    bytes.resize(bytes.size() - 5);
    try {
        load_world_dobs(bytes, "TRACK1/dobs.rom", {tree, registry});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("TRACK1/dobs.rom"), std::string::npos) << e.what();
    }
}

TEST_F(dob_script_test, a_script_over_1023_bytes_is_cut_and_the_next_record_still_reads) {
    // Only the kept part is parsed, and "wobble" beyond it would otherwise throw as an unknown
    // token. The reader must still step over the full stored length, or the second record would be
    // read from the middle of the spaces.
    std::string script = "spinx";
    script.resize(1100, ' ');
    script += " wobble";  // past the kept bytes: never read
    load({{"ROCK", script}, {"ROCK", "followx"}});
    ASSERT_NE(taken_dob(1), nullptr);
    EXPECT_EQ(taken_dob(0)->motion, dob_motion::spin);
    EXPECT_EQ(taken_dob(1)->motion, dob_motion::follow);
}

// Two records are read with or without the separator between them. The tail holds the start of
// another ROCK record, but the byte 2 where a 1 is needed ends the reading, so no third dob
// appears.
TEST_F(dob_script_test, a_separator_continues_only_with_a_byte_one) {
    fixtures::dobs_file f;
    f.records = {{"ROCK", "spinx"}, {"ROCK", "followx"}};
    f.records[1].separator_before = true;
    load_world_dobs(fixtures::build_dobs_file(f), "dobs.rom", {tree, registry});
    EXPECT_NE(taken_dob(1), nullptr);

    // The first load filled the first two places, so without this reset they would be found taken
    // even if the second file loaded nothing.
    reset_dob_pools();
    f.records[1].separator_before = false;
    f.tail = {0, 2, 4, 'R', 'O', 'C', 'K'};
    load_world_dobs(fixtures::build_dobs_file(f), "dobs.rom", {tree, registry});
    EXPECT_NE(taken_dob(1), nullptr);
    EXPECT_EQ(taken_dob(2), nullptr);
}

}  // namespace
}  // namespace tvl
