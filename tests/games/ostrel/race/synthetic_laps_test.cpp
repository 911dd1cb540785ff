// The race's laps on the synthetic drive's tracks: the checkpoints, route and
// path distances built from each track's own road and drone path files, and
// the progress and places of cars either side of the line where the drone
// path loops back onto its lap.
#include <gtest/gtest.h>

#include "fixtures/synthetic_track.h"
#include "games/ostrel/race/race_route.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/race/track_checkpoints.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

namespace synthetic = fixtures::synthetic;

class synthetic_laps : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const int track = GetParam();
        for (const auto& [path, bytes] : synthetic::ostrel_track_files(track, {}))
            fixtures::write_bytes(folder_.path() / path, bytes);
        const std::filesystem::path plain = folder_.path() / ("TRACKS/TRACK" + std::to_string(track + 1));
        reset_road_pool();
        read_road_data(plain, game_ostrel);
        read_dpath(plain);
        track_ = ostrel_track_route{};
        set_up_track_checkpoints(track_, race_, track, road_blocks().active(), false);
        build_race_route(track_, road_blocks().active());
        build_path_distances(track_, road_blocks().active(), drone_path(0));
        car_states = {};
        player_race_states = {};
    }
    void TearDown() override {
        reset_road_pool();
        car_states = {};
        player_race_states = {};
        race_globals.race_car_count = 0;
    }

    // A player's car of the race in `slot`, on sample `sample` of drone path
    // table 0 with its lap wraps confirmed.
    static void place(std::size_t slot, std::int32_t sample, std::uint8_t wraps) {
        car_state& car = car_states[slot];
        car.participant_slot = static_cast<std::int16_t>(slot);
        car.player_slot = static_cast<std::int16_t>(slot);
        car.joined = 1;
        car.participant_kind = 2;
        car.car_status = -1;
        player_race_state& p = player_race_states[slot];
        p.path_index = sample;
        p.published_lap_wrap = wraps;
        p.lap_wrap = wraps;
        p.published_surface_id = 0;
    }

    test::temp_folder folder_;
    ostrel_track_route track_;
    ostrel_checkpoint_race race_;
};

TEST_P(synthetic_laps, a_lap_is_the_ring_and_a_car_past_the_loop_leads_one_before_it) {
    const float ring = synthetic::ostrel_ring_track(GetParam(), false).length;
    EXPECT_LE(ostrel_lap_length, ring);
    EXPECT_GT(ostrel_lap_length, 0.95f * ring);

    // Car 1 has just come round onto the loop's first sample (one wrap);
    // car 0 is five samples before the end of the table, about to.
    const drone_path_table path = drone_path(0);
    race_globals.race_car_count = 2;
    place(0, path.last_index() - 5, 0);
    place(1, path.loop_index(), 1);
    update_race_progress(track_, ostrel_lap_length, 100'000);
    update_race_placings();
    EXPECT_GT(player_race_states[1].race_distance, player_race_states[0].race_distance);
    EXPECT_LT(player_race_states[1].race_distance - player_race_states[0].race_distance, 0.05f * ring);
    EXPECT_EQ(player_race_states[1].race_position, 0);
    EXPECT_EQ(player_race_states[0].race_position, 1);
}

INSTANTIATE_TEST_SUITE_P(tracks, synthetic_laps, ::testing::Range(0, 7));

}  // namespace
}  // namespace tvl
