// The synthetic drive's tracks against the race's own progress measure: on
// tracks 0 to 4 the built-in progress functions must read the synthetic
// road and the grass beside it as one lap growing smoothly, and a car driven
// round the road and its grass, off the centre line as well as on it, must
// never be flagged crashed by the progress checks (a jump in progress, or no
// progress at all, asks for a reset).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fixtures/byte_writer.h"
#include "fixtures/synthetic_track.h"
#include "games/vennix/flow/track_checkpoints.h"
#include "games/vennix/race/progress_path.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/race_paths_fixture.h"
#include "games/vennix/race/track_paths.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/race/track_regions.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

namespace ring = fixtures::synthetic;

// A point `across` units to the right of centre-line point i (drawing
// axes), `up` above the road.
vector3 beside_point(const ring::ring_track& t, std::size_t i, float across, float up) {
    const ring::track_point& p = t.points[i % t.points.size()];
    return {p.position[0] - across * p.forward[2], p.position[1] + up, p.position[2] + across * p.forward[0]};
}

// Offsets across the road and its grass, edge to edge, 2 units inside the
// grass's outer edges.
std::vector<float> offsets_across(const ring::ring_track& t) {
    const float reach = t.width / 2 + t.grass - 2;
    std::vector<float> out;
    for (int k = -6; k <= 6; ++k) out.push_back(reach * static_cast<float>(k) / 6.0f);
    return out;
}

// The lap line: a backwards step of the wrapped value counts as crossing it
// only from the last part of the lap (or beyond) to its first part.
bool crosses_lap_line(float before, float after, float lap) {
    return before > lap - 600 && after < 600;
}

TEST(synthetic_track_progress, the_built_in_functions_read_the_road_and_its_grass_as_one_growing_lap) {
    for (int track = 0; track < 5; ++track) {
        const region_function progress = builtin_region_function(track);
        ASSERT_NE(progress, nullptr);
        const ring::ring_track t = ring::vennix_ring_track(track);
        const float lap = default_lap_length(track);
        ASSERT_GT(t.grass, 0.0f);
        for (const float across : offsets_across(t)) {
            SCOPED_TRACE(testing::Message() << "track " << track << " across " << across);
            place_name_record place;
            float total = 0;
            float previous = progress(place, beside_point(t, 0, across, 1), 1000);
            ASSERT_NE(previous, no_progress);
            for (std::size_t i = 1; i <= t.points.size(); ++i) {
                const float v = progress(place, beside_point(t, i, across, 1), 1000);
                ASSERT_NE(v, no_progress) << "point " << i;
                float step = v - previous;
                if (step > lap / 2) step -= lap;
                if (step < -lap / 2) step += lap;
                // Neighbouring points are 20 apart: a step of progress stays
                // well inside what the race takes as one frame's move, and
                // only the lap line may set it back.
                EXPECT_LT(step, 250.0f) << "point " << i;
                if (step < -25.0f) EXPECT_TRUE(crosses_lap_line(previous, v, lap)) << "point " << i << ": " << previous << " to " << v;
                total += step;
                previous = v;
            }
            EXPECT_NEAR(total, lap, 1.0f) << "one lap round";
        }
    }
}

// The race places each checkpoint row on its nearest road point: on the
// synthetic roads they must come in race order from the start, each further
// along the lap by the track's own measure.
TEST(synthetic_track_progress, the_checkpoint_rows_find_their_road_points_in_race_order) {
    for (int track = 0; track < 5; ++track) {
        SCOPED_TRACE(track);
        const ring::ring_track t = ring::vennix_ring_track(track);
        std::vector<road_centre_point> points;
        for (const ring::track_point& p : t.points) {
            const ring::vec3 s = ring::to_simulation(p.position);
            points.push_back({s[0], s[1], s[2]});
        }
        race_checkpoints cps;
        setup_track_checkpoints(cps, static_cast<unsigned>(track),
                                {points, static_cast<std::int32_t>(points.size()) - 1, 0});
        ASSERT_GT(cps.count, 1);
        EXPECT_EQ(cps.direction, 1);
        EXPECT_EQ(cps.entries[0].nearest, 0) << "the first row is the start";
        const region_function progress = builtin_region_function(track);
        const float lap = default_lap_length(track);
        place_name_record place;
        float previous = 0;
        for (std::int16_t j = 0; j < cps.count; ++j) {
            const track_checkpoint& c = cps.entries[static_cast<std::size_t>(j)];
            if (j > 0) EXPECT_GT(c.nearest, cps.entries[static_cast<std::size_t>(j) - 1].nearest) << "row " << j;
            // Its progress from the start, round the lap.
            float v = progress(place, {c.position[0], c.position[1] + 1, c.position[2]}, 1000);
            ASSERT_NE(v, no_progress) << "row " << j;
            v -= t.start_progress;
            if (v < -1.0f) v += lap;  // (the start row itself may read a hair below the start)
            if (j > 0) EXPECT_GT(v, previous) << "row " << j;
            previous = v;
        }
    }
}

class synthetic_track_drive : public test::race_paths_test {
protected:
    // The track's files in a data folder and a race on it loaded as the
    // program loads one, with this cabinet's car racing.
    void load(int track) {
        for (const auto& [path, bytes] : ring::vennix_track_files(track, {})) fixtures::write_bytes(data / path, bytes);
        race_alone(track, 3);
        load_track_paths({data.path(), saves.path(), false, false});
        race_globals.game_mode = game_mode_race;
        car_states[0].car_status = -1;
        car_states[0].crashed = 0;
    }

    // Car 0 shown at `p` for one 16 ms frame; its progress.
    float frame_at(const vector3& p) {
        now += 16;
        next_frame(now);
        player_race_states[0].position = p;
        return track_progress_of(0);
    }

    test::temp_folder data;
    test::temp_folder saves;
    std::int64_t now = 200000;
};

TEST_F(synthetic_track_drive, a_car_driven_round_on_the_road_and_the_grass_is_never_flagged_crashed) {
    for (int track = 0; track < 5; ++track) {
        load(track);
        const ring::ring_track t = ring::vennix_ring_track(track);
        const float lap = default_lap_length(track);
        ASSERT_GT(progress_path.built_paths, 0);
        // Straight lines beside the centre line, and a weave from one grass
        // edge to the other and back every 1000 units.
        std::vector<float> lines = offsets_across(t);
        lines.push_back(-1.0f);  // the weave
        for (const float across : lines) {
            const bool weave = across == -1.0f;
            SCOPED_TRACE(testing::Message() << "track " << track << (weave ? " weaving" : " across ") << across);
            seed_player_progress(now);
            car_states[0].crashed = 0;
            const float reach = t.width / 2 + t.grass - 2;
            const float start = frame_at(beside_point(t, 0, weave ? 0 : across, 1));
            // A lap and a quarter, 10 units a frame (half a point a frame).
            const std::size_t steps = t.points.size() * 5 / 2;
            float last = start;
            for (std::size_t k = 1; k <= steps; ++k) {
                const std::size_t i = k / 2;
                // Halfway between points i and i + 1 on odd frames.
                const vector3 a = beside_point(t, i, 0, 1);
                const vector3 b = beside_point(t, i + 1, 0, 1);
                const float f = (k % 2 == 0) ? 0.0f : 0.5f;
                const float distance =
                    t.points[i % t.points.size()].distance + static_cast<float>(i / t.points.size()) * t.length;
                const float off = weave ? reach * std::sin(distance * 2.0f * 3.14159265f / 1000.0f) : across;
                const ring::track_point& p = t.points[i % t.points.size()];
                const vector3 centre = {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
                last = frame_at({centre[0] - off * p.forward[2], centre[1], centre[2] + off * p.forward[0]});
                ASSERT_EQ(car_states[0].crashed, 0) << "frame " << k << " at point " << i << ", progress " << last;
                ASSERT_EQ(vennix_race_setup.hud_off_track, 0) << "frame " << k;
            }
            // A lap and a quarter on, measured with the laps counted: a lap
            // more than the track's own function gives between the two ends.
            place_name_record place;
            float quarter = builtin_region_function(track)(place, beside_point(t, steps / 2, 0, 1), now) -
                            builtin_region_function(track)(place, beside_point(t, 0, 0, 1), now);
            if (quarter < 0) quarter += lap;
            EXPECT_NEAR(last - start, lap + quarter, 150.0f);
        }
    }
}

}  // namespace
}  // namespace tvl
