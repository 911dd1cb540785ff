// The start grid against the tracks: every grid slot of the start table
// stands on the synthetic drives' road and faces along it, and on the tracks
// whose progress is a built-in function that function measures every slot,
// grows along the start heading and ranks the slots in grid order.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/synthetic_track.h"
#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/race/track_regions.h"
#include "runtime/vector_ops.h"

namespace tvl {
namespace {

namespace grid_ring = fixtures::synthetic;

// A slot's place and forward direction in the drawing axes (x, z), from the
// program's start table as the start placement reads it.
struct start_slot_pose {
    float x = 0, y = 0, z = 0;
    float forward_x = 0, forward_z = 0;
};

start_slot_pose start_grid_slot(int track, std::int16_t lane) {
    const track_pose pose = start_pose_of(track_start_table{}.entries[static_cast<std::size_t>(track)]);
    const vector3 offset = out_of_frame(pose.basis, grid_offset(lane));
    // Simulation (x, y, z) is drawing (z, x, -y); the basis' first column is forward.
    return {pose.position[1] + offset[1], -(pose.position[2] + offset[2]), pose.position[0] + offset[0],
            pose.basis[3], pose.basis[0]};
}

TEST(start_grid, every_slot_stands_on_the_synthetic_road_facing_along_it) {
    for (int track = 0; track < 8; ++track) {
        const grid_ring::ring_track t = grid_ring::vennix_ring_track(track);
        for (std::int16_t lane = 0; lane < 8; ++lane) {
            SCOPED_TRACE(testing::Message() << "track " << track << " lane " << lane);
            const start_slot_pose s = start_grid_slot(track, lane);
            // The nearest centre-line point, and how far the slot lies across
            // the road from it.
            const grid_ring::track_point* nearest = &t.points.front();
            for (const grid_ring::track_point& p : t.points) {
                if (std::hypot(p.position[0] - s.x, p.position[2] - s.z) <
                    std::hypot(nearest->position[0] - s.x, nearest->position[2] - s.z))
                    nearest = &p;
            }
            const float dx = s.x - nearest->position[0], dz = s.z - nearest->position[2];
            const float across = std::fabs(dx * nearest->forward[2] - dz * nearest->forward[0]);
            // A car is 6 wide: all of it on the road.
            EXPECT_LT(across, t.width / 2 - 3);
            EXPECT_NEAR(s.y, nearest->position[1], 1.0f);
            // It faces along the road's direction of travel.
            const float along = s.forward_x * nearest->forward[0] + s.forward_z * nearest->forward[2];
            EXPECT_GT(along, 0.99f);
            EXPECT_NEAR(std::hypot(s.forward_x, s.forward_z), 1.0f, 1e-4f);
        }
    }
}

TEST(start_grid, the_built_in_progress_ranks_the_grid_and_grows_along_the_start_heading) {
    for (int track = 0; track < 5; ++track) {
        SCOPED_TRACE(track);
        const region_function progress = builtin_region_function(track);
        ASSERT_NE(progress, nullptr);
        place_name_record place;
        auto at = [&](float x, float y, float z) { return progress(place, {x, y, z}, 1000); };
        const vector3 start = track_start_point(track);
        const auto heading = track_start_heading(track);
        const float here = at(start[0], start[1], start[2]);
        ASSERT_NE(here, no_progress);
        const float ahead = at(start[0] + 20 * heading[0], start[1], start[2] + 20 * heading[1]);
        const float behind = at(start[0] - 20 * heading[0], start[1], start[2] - 20 * heading[1]);
        EXPECT_GT(ahead, here);
        EXPECT_LT(behind, here);
        // Sideways the value hardly changes (the heading is not across the road).
        const float side = at(start[0] + 20 * heading[1], start[1], start[2] - 20 * heading[0]);
        EXPECT_LT(std::fabs(side - here), 0.2f * (ahead - here) + 1.0f);
        // The rows of the grid are measured, each row behind the one before.
        float previous_row = here + 1.0f;
        for (std::int16_t lane = 0; lane < 8; lane += 2) {
            const start_slot_pose s = start_grid_slot(track, lane);
            const float v = at(s.x, s.y, s.z);
            const float beside = at(start_grid_slot(track, static_cast<std::int16_t>(lane + 1)).x, s.y,
                                    start_grid_slot(track, static_cast<std::int16_t>(lane + 1)).z);
            ASSERT_NE(v, no_progress) << lane;
            ASSERT_NE(beside, no_progress) << lane;
            EXPECT_LT(std::max(v, beside), previous_row) << lane;
            previous_row = std::min(v, beside);
        }
    }
}

// The track path file's progress is what the race reads on the road: it
// must start where the track's own progress function stands at the start,
// grow by one lap round the ring, and on track 1, whose function measures
// the whole ring, agree with that function everywhere.
TEST(start_grid, the_path_files_progress_continues_the_tracks_own_progress_from_the_start) {
    for (int track = 0; track < 5; ++track) {
        SCOPED_TRACE(track);
        const grid_ring::ring_track t = grid_ring::vennix_ring_track(track);
        const auto path = grid_ring::vennix_progress_path(t);
        const region_function progress = builtin_region_function(track);
        place_name_record place;
        const auto& first = path.samples.front();
        EXPECT_NEAR(first.progress,
                    progress(place, {first.position[0], first.position[1], first.position[2]}, 1000), 1.0f);
        // The reference path (path 0) grows all the way, and the quarters
        // end one lap above the start.
        const std::size_t n = path.path_start[1];
        for (std::size_t i = 1; i < n; ++i) ASSERT_GT(path.samples[i].progress, path.samples[i - 1].progress) << i;
        EXPECT_NEAR(path.samples.back().progress - first.progress, default_lap_length(track), 1.0f);
        if (track != 1) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const auto& s = path.samples[i];
            float v = progress(place, {s.position[0], s.position[1], s.position[2]}, 1000);
            ASSERT_NE(v, no_progress) << i;
            if (v < first.progress - 1.0f) v += default_lap_length(track);
            EXPECT_NEAR(s.progress, v, 2.0f) << i;
        }
    }
}

}  // namespace
}  // namespace tvl
