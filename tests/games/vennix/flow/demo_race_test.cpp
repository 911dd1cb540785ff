// The attract's demo race run as the program runs it: the attract sequence
// enters a demo step, the race's own load, car set-up and race frame run on
// the synthetic drive's track and a data folder of catalogues the test
// writes, and 600 frames follow, each with the simulation thread's periods
// stepping the drones; leaving the step takes the cars down again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "assets/asset_library.h"
#include "assets/loader_fixture.h"
#include "base/current_game.h"
#include "games/vennix/flow/attract_steps.h"
#include "games/vennix/flow/demo_race_fixture.h"
#include "games/vennix/flow/world_fog.h"
#include "games/vennix/flow/program_race_calls.h"
#include "games/vennix/flow/program_race_loads.h"
#include "games/vennix/flow/registry_front_end.h"
#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/race_car_setup.h"
#include "runtime/frame_helpers.h"
#include "runtime/player_race_state.h"
#include "runtime/drones/drone_path_state.h"
#include "games/vennix/race/delayed_contact.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/road_block.h"
#include "render/log_capture.h"
#include "support/temp_folder.h"

namespace tvl::test {
namespace {

// The attract's steps and demo races run by the game's own code, as the
// program's front end runs them.
class demo_front_end final : public registry_front_end {
public:
    vennix_flow* flow = nullptr;

    attract_step_entry change_attract_step(std::int32_t step, bool enter) override {
        recording_front_end::change_attract_step(step, enter);
        return tvl::change_attract_step(*flow, step, enter);
    }
    bool accept_attract_step(std::int32_t step) override { return tvl::accept_attract_step(*flow, step); }
    std::int32_t next_attract_track_step(std::int32_t step) override { return tvl::next_attract_track_step(*flow, step); }
    void start_stop_demo_race(std::int32_t start, std::int32_t sound, std::int32_t track) override {
        ++demo_calls;
        tvl::start_stop_demo_race(*flow, start != 0, sound != 0, track);
    }
};

// How far from the road surface a probe still finds it, and how far from it
// a car's centre may be while it drives on it.
constexpr float road_search_reach = 5000.0f;
constexpr float road_height_tolerance = 20.0f;

// Whether a car stands over the current road block, and its height from the
// road's surface there.
bool over_the_road(const car_state& car, float& height) {
    const road_block* road = current_road_block();
    if (road == nullptr) return false;
    matrix3 frame{};
    surface_info info;
    height = 0.0f;
    return query_road_surface(*road, nullptr, car.position, frame, height, info, road_search_reach);
}

// Where a car stands on track 0's circle: its distance from the centre and
// its angle round it (the simulation's x and y are the drawing's z and x).
// Where a car is against the ring's centre line: how far across it, and
// how far along the lap from the start its nearest point lies.
struct ring_place {
    float across = 0.0f;
    float along = 0.0f;
};
ring_place place_on_ring(const fixtures::synthetic::ring_track& ring, const car_state& car) {
    // The car's drawing x and z.
    const float x = car.position[1], z = car.position[0];
    const fixtures::synthetic::track_point* nearest = &ring.points.front();
    float best = std::numeric_limits<float>::max();
    for (const fixtures::synthetic::track_point& p : ring.points) {
        const float d = std::hypot(p.position[0] - x, p.position[2] - z);
        if (d < best) {
            best = d;
            nearest = &p;
        }
    }
    const float dx = x - nearest->position[0], dz = z - nearest->position[2];
    return {std::fabs(dx * nearest->forward[2] - dz * nearest->forward[0]),
            nearest->distance + dx * nearest->forward[0] + dz * nearest->forward[2]};
}

fixtures::catalog_description one_object(const std::string& object) {
    fixtures::catalog_description d;
    d.textures.push_back(plain_texture("T"));
    d.objects.push_back(plain_object(object));
    return d;
}

class demo_race_test : public ::testing::Test {
protected:
    demo_race_test() {
        write_demo_race_folder(fx.data_folder(), [this](const std::string& folder, const std::string& object) {
            fx.write(folder, one_object(object));
        });
        tvl::clear_asset_library(front.scene);
        asset_registry().set_origin(fx.origin());
        front.flow = &rig.flow;
        connect_demo_race(rig, front, race, loads, saves.path());
    }
    ~demo_race_test() override {
        start_stop_demo_race(rig.flow, false, false, -1);
        clear_demo_race_globals();
        reset_road_pool();
        tvl::clear_asset_library(front.scene);
        asset_registry().set_origin({});
        current_game = game_launcher;
    }

    // One 16 ms frame: four periods of the simulation thread, then the
    // game's frame.
    void frame() {
        periods.run_frame();
        rig.frame();
    }

    std::size_t cars_in_race() const {
        std::size_t n = 0;
        for (const car_state& car : car_states) n += car.participant_kind != 0 ? 1 : 0;
        return n;
    }

    loader_fixture fx;
    temp_folder saves;
    front_end_rig rig;
    demo_front_end front;
    program_race_calls race{nullptr, nullptr, saves.path()};
    program_race_loads loads{nullptr, nullptr, nullptr};
    demo_race_periods periods;
};

TEST_F(demo_race_test, a_demo_race_sets_up_its_drones_and_runs_six_hundred_frames) {
    delayed_contacts[2].shown = 5;
    delayed_contacts[2].latest = 5;
    queue_first_demo_step(rig);
    frame();
    ASSERT_EQ(race_globals.demo_race_active.load(), 1) << "the demo step started its race";
    // The demo race runs in black fog over its track.
    EXPECT_EQ(vennix_fog.request, fog_track_fade);
    EXPECT_EQ(vennix_fog.applied, fog_track_fade);
    EXPECT_EQ(fog.packed_colour & 0xffffffu, 0u);
    EXPECT_FLOAT_EQ(fog.table[0], demo_race_fog_level);
    EXPECT_EQ(delayed_contacts[2].shown, 0) << "the race's set-up forgets the last race's contact values";
    EXPECT_EQ(race_globals.selected_track.load(), 0);
    EXPECT_EQ(race_globals.cars_ready.load(), 1) << "the race's car set-up put the cars on the track";
    const std::size_t drones = cars_in_race();
    EXPECT_GE(drones, 1u);
    for (const car_state& car : car_states)
        if (car.participant_kind != 0) EXPECT_NE(car.participant_kind, 2) << "no player's car in a demo race";

    std::array<vector3, race_cars_used> start{};
    for (std::size_t c = 0; c < start.size(); ++c) start[c] = car_states[c].position;
    // Each drone is put on the lane its table runs in, not all on the
    // centre line's table.
    for (std::size_t c = 0; c < drone_slot_count; ++c)
        if (car_states[c].participant_kind != 0)
            EXPECT_EQ(drone_path_states[c].path_table, drone_path_states[c].assigned_table) << "car " << c;
    const fixtures::synthetic::ring_track ring = fixtures::synthetic::vennix_ring_track(0);
    std::array<ring_place, race_cars_used> start_place{};
    for (std::size_t c = 0; c < start.size(); ++c) start_place[c] = place_on_ring(ring, car_states[c]);
    std::array<float, race_cars_used> farthest_off_ring{};
    // Each drone starts on the road, close to its surface.
    for (std::size_t c = 0; c < start.size(); ++c) {
        if (car_states[c].participant_kind == 0) continue;
        float height = 0.0f;
        EXPECT_TRUE(over_the_road(car_states[c], height)) << "car " << c;
        EXPECT_LT(std::fabs(height), road_height_tolerance) << "car " << c << " height " << height;
    }
    const int demo_calls_before = front.demo_calls;
    std::array<int, race_cars_used> frames_on_road{};
    std::array<bool, race_cars_used> left_road{};
    for (int n = 1; n < 600; ++n) {
        ASSERT_NO_THROW(frame()) << "frame " << n;
        // Until it leaves the road over an edge, a drone drives on the
        // surface, never sinking through it.
        for (std::size_t c = 0; c < start.size(); ++c) {
            if (car_states[c].participant_kind == 0 || left_road[c]) continue;
            float height = 0.0f;
            left_road[c] = !over_the_road(car_states[c], height);
            if (left_road[c]) continue;
            ++frames_on_road[c];
            ASSERT_LT(std::fabs(height), road_height_tolerance) << "car " << c << " frame " << n;
            farthest_off_ring[c] = std::max(farthest_off_ring[c], place_on_ring(ring, car_states[c]).across);
        }
    }
    // The drones follow the bends: they stay on the road's width while
    // going a good way along it the way the race runs (the track turns
    // within that distance, so a car driving straight on leaves the road).
    for (std::size_t c = 0; c < start.size(); ++c) {
        if (car_states[c].participant_kind == 0) continue;
        EXPECT_FALSE(left_road[c]) << "car " << c << " left the road after " << frames_on_road[c] << " frames";
        EXPECT_LE(farthest_off_ring[c], ring.width / 2) << "car " << c;
        float moved = place_on_ring(ring, car_states[c]).along - start_place[c].along;
        if (moved < -ring.length / 2) moved += ring.length;
        if (moved > ring.length / 2) moved -= ring.length;
        EXPECT_GT(moved, 650.0f) << "car " << c << " went along the road by " << moved;
    }
    EXPECT_EQ(front.demo_calls - demo_calls_before, 599) << "each frame ran the demo's race frame";
    EXPECT_EQ(race_globals.demo_race_active.load(), 1);
    EXPECT_EQ(race_globals.cars_ready.load(), 1);
    EXPECT_EQ(cars_in_race(), drones);
    // The simulation thread stepped the drones: each moved, and none
    // left the finite numbers.
    for (std::size_t c = 0; c < start.size(); ++c) {
        if (car_states[c].participant_kind == 0) continue;
        bool finite = true;
        float d2 = 0.0f;
        for (std::size_t k = 0; k < 3; ++k) {
            finite = finite && std::isfinite(car_states[c].position[k]);
            const float d = car_states[c].position[k] - start[c][k];
            d2 += d * d;
        }
        EXPECT_TRUE(finite) << "car " << c;
        EXPECT_GT(d2, 1.0f) << "car " << c;
    }
    EXPECT_EQ(rig.state(), game_mode_attract) << "a demo race never leaves the attract";

    // Leaving the step stops the race and takes its cars off the track.
    tvl::change_attract_step(rig.flow, first_demo_step, false);
    EXPECT_EQ(race_globals.demo_race_active.load(), 0);
    EXPECT_EQ(race_globals.cars_ready.load(), 0);
}

// Drones put on the grass beside the road drive on it and back onto the
// road without sinking through it or being marked crashed: the grass is a
// surface of its own (its sound class 6), level with the road's edge.
TEST_F(demo_race_test, drones_put_on_the_grass_drive_back_onto_the_road_uncrashed) {
    queue_first_demo_step(rig);
    frame();
    ASSERT_EQ(race_globals.demo_race_active.load(), 1);
    const fixtures::synthetic::ring_track ring = fixtures::synthetic::vennix_ring_track(0);
    ASSERT_GT(ring.grass, 0.0f);
    // Each drone moved sideways, alternately left and right, to the middle
    // of the grass strip beside it.
    const float shift = ring.width / 2 + ring.grass / 2;
    std::size_t moved = 0;
    for (std::size_t c = 0; c < race_cars_used; ++c) {
        car_state& car = car_states[c];
        if (car.participant_kind == 0) continue;
        const float x = car.position[1], z = car.position[0];
        const fixtures::synthetic::track_point* nearest = &ring.points.front();
        for (const auto& p : ring.points)
            if (std::hypot(p.position[0] - x, p.position[2] - z) <
                std::hypot(nearest->position[0] - x, nearest->position[2] - z))
                nearest = &p;
        const float side = moved % 2 == 0 ? 1.0f : -1.0f;
        // The simulation's right of a drawing-axes forward (fx, 0, fz) is (-fx, fz, 0).
        car.position[0] += side * shift * -nearest->forward[0];
        car.position[1] += side * shift * nearest->forward[2];
        ++moved;
    }
    ASSERT_GT(moved, 0u);
    std::array<bool, race_cars_used> on_grass{};
    std::array<bool, race_cars_used> back_on_road{};
    for (int n = 1; n < 400; ++n) {
        ASSERT_NO_THROW(frame()) << "frame " << n;
        for (std::size_t c = 0; c < race_cars_used; ++c) {
            const car_state& car = car_states[c];
            if (car.participant_kind == 0) continue;
            float height = 0.0f;
            ASSERT_TRUE(over_the_road(car, height)) << "car " << c << " frame " << n;
            ASSERT_LT(std::fabs(height), road_height_tolerance) << "car " << c << " frame " << n;
            ASSERT_EQ(car.crashed, 0) << "car " << c << " frame " << n;
            if (std::all_of(car.surface_kind.begin(), car.surface_kind.end(), [](std::int16_t k) { return k == 6; }))
                on_grass[c] = true;
            if (on_grass[c] && place_on_ring(ring, car).across < ring.width / 2 - 5) back_on_road[c] = true;
        }
    }
    for (std::size_t c = 0; c < race_cars_used; ++c) {
        if (car_states[c].participant_kind == 0) continue;
        EXPECT_TRUE(on_grass[c]) << "car " << c << " never had all four wheels on the grass";
        EXPECT_TRUE(back_on_road[c]) << "car " << c << " never came back onto the road";
    }
}

// The demo start's draws as the test scripts them (an interval between road
// markers, then a point in it), counting how many the placement takes.
std::vector<std::uint32_t> scripted_draws;
std::vector<std::uint32_t> draw_ranges;
std::int32_t draw_scripted(std::uint32_t n) {
    draw_ranges.push_back(n);
    if (scripted_draws.empty() || n == 0) return 0;
    const std::uint32_t v = scripted_draws.front();
    scripted_draws.erase(scripted_draws.begin());
    return static_cast<std::int32_t>(v % n);
}

// Each demo race draws one start point on the road from the route through
// its checkpoints (the track's road markers are the route's checkpoint
// arrivals), and all its cars start there, their grid places apart.
TEST_F(demo_race_test, each_demo_race_starts_all_its_cars_at_one_point_drawn_along_the_route) {
    vennix_placement_track.draw_below = draw_scripted;
    struct race_case {
        std::uint32_t interval;
        std::uint32_t offset;
    };
    std::vector<vector3> starts;
    for (const race_case r : {race_case{1, 5}, race_case{2, 3}}) {
        SCOPED_TRACE(r.interval);
        scripted_draws = {r.interval, r.offset};
        draw_ranges.clear();
        queue_first_demo_step(rig);
        frame();
        ASSERT_EQ(race_globals.demo_race_active.load(), 1);
        // The markers: entry 0 is 2, then each checkpoint arrival, rising.
        ASSERT_EQ(road_markers[0], 2);
        ASSERT_GT(road_markers[1], road_markers[0]);
        ASSERT_GT(road_markers[2], road_markers[1]);
        // One start point per race: two draws, the first over the
        // intervals between the markers.
        ASSERT_EQ(draw_ranges.size(), 2u);
        const std::int32_t point = road_markers[r.interval - 1] + static_cast<std::int32_t>(r.offset);
        EXPECT_EQ(vennix_driver.demo_start_index, point);
        ASSERT_LT(static_cast<std::size_t>(point), vennix_route.nodes.size());
        const road_block* road = current_road_block();
        ASSERT_NE(road, nullptr);
        const vector3 at = road->segments[static_cast<std::size_t>(vennix_route.nodes[static_cast<std::size_t>(point)])].origin;
        std::size_t cars = 0;
        for (std::size_t n = 0; n < drone_slot_count; ++n) {
            if (car_states[n].participant_kind == 0) continue;
            ++cars;
            EXPECT_EQ(car_states[n].reference_position, at) << "car " << n;
            // Its drone path starts at the route's sample there (and has
            // driven a frame on).
            const std::int32_t on_path =
                drone_path_states[n].point_index - vennix_route.sample[static_cast<std::size_t>(point)];
            EXPECT_GE(on_path, 0) << "car " << n;
            EXPECT_LE(on_path, 2) << "car " << n;
        }
        EXPECT_GT(cars, 1u);
        starts.push_back(at);
        tvl::change_attract_step(rig.flow, first_demo_step, false);
    }
    EXPECT_NE(starts[0], starts[1]) << "the next demo race draws its own start";
}

// A demo race whose track cannot be loaded is skipped with one log line
// that names the file, and the attract goes on to its next step; nothing
// leaves the frame.
TEST_F(demo_race_test, a_demo_race_whose_road_data_cannot_be_read_is_skipped_and_the_attract_goes_on) {
    const std::filesystem::path road = fx.data_folder() / "TRACKS/TRACK1/roaddat.rom";
    struct row {
        const char* name;
        bool remove;
    };
    for (const row& r : {row{"missing", true}, row{"damaged", false}}) {
        SCOPED_TRACE(r.name);
        if (r.remove) {
            std::filesystem::remove(road);
        } else {
            std::ofstream(road, std::ios::binary | std::ios::trunc) << "not a road";
        }
        log_capture log;
        queue_first_demo_step(rig);
        ASSERT_NO_THROW(frame());
        EXPECT_EQ(race_globals.demo_race_active.load(), 0);
        EXPECT_EQ(race_globals.cars_ready.load(), 0);
        const attract_step_memory::demo_skip& skipped = rig.flow.state.attract_steps.skipped_demo;
        EXPECT_EQ(skipped.track, 0);
        EXPECT_EQ(skipped.file.filename(), "roaddat.rom");
        EXPECT_EQ(skipped.reason, "Invalid road data file");
        // One error line, naming the track, the file and the reason.
        std::size_t lines = 0;
        for (const std::string& line : log.lines())
            if (line.find("is skipped") != std::string::npos) {
                ++lines;
                EXPECT_EQ(line, "Vennix: the demo race on track 1 is skipped: " + road.string() +
                                    ": Invalid road data file");
            }
        EXPECT_EQ(lines, 1u);
        // The attract moves on to its next steps.
        for (int n = 0; n < 3; ++n) ASSERT_NO_THROW(frame()) << "frame " << n;
        EXPECT_NE(rig.attract().step, first_demo_step);
        tvl::change_attract_step(rig.flow, rig.attract().step, false);
    }
}

}  // namespace
}  // namespace tvl::test
