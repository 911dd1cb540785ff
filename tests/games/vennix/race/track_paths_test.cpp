/*
 * Loads races through load_track_paths and checks what that leaves in the shared race globals:
 * laps and difficulty, car lists, the drones' cars and the progress path. The tests set their
 * inputs first, such as the selected track, the grid table, the station records or a path file,
 * then call load() and read the globals straight back, so an input changed later counts only at
 * the next load. The path tests share one small hand-made block whose progress can be worked out
 * by hand.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "base/vennix_settings.h"
#include "fixtures/zpath_writer.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/player_data_fixture.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/progress_path.h"
#include "games/vennix/race/race_paths_fixture.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/track_paths.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/session_race_flow.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/race_globals.h"
#include "runtime/running_game_settings.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

class track_paths : public test::race_paths_test {
protected:
    // Passes the current value of liveries, so a test must set that field before it calls this.
    void load() { load_track_paths({data.path(), saves.path(), false, liveries}); }
    // Copies the slots into a vector so that a comparison covers their order as well as their
    // number.
    static std::vector<std::int16_t> list(const car_slot_list& l) { return {l.entries().begin(), l.entries().end()}; }

    // The test framework builds a new fixture for each test, so a path file written by one test is
    // not found by the next and liveries starts out false again.
    test::temp_folder data;
    test::temp_folder saves;
    bool liveries = false;
};

// Source 8 + k marks station k's own car, 0 a drone, 0xF0 an empty slot, and 1 here a car
// following slot 1. Drones stand in both the others and the drones list; a following car stands in
// the others only. Stations with 5 and 2 laps give a race of 2, a count of 0 gives 3, a time trial
// 0, and a race without stations 99 laps at difficulty 7.
TEST_F(track_paths, participants_laps_and_car_lists) {
    const struct {
        const char* name;
        std::uint32_t mask;
        std::array<std::uint8_t, 8> sources;  // link grid car sources
        std::array<std::uint8_t, 8> laps;     // stations' lap counts
        bool trial;
        std::uint8_t race_laps;
        std::uint8_t difficulty;
        std::vector<std::int16_t> players, others, drones;
    } cases[] = {
        {"two cabinets and a drone", 3, {8, 9, 0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}, {5, 2}, false, 2, 3, {0, 1}, {2}, {2}},
        {"a car following slot 1", 1, {8, 0xF0, 1, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}, {4}, false, 4, 3, {0}, {2}, {}},
        {"no lap count", 1, {8, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}, {0}, false, 3, 3, {0}, {}, {}},
        {"a time trial", 1, {8, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}, {5}, true, 0, 3, {0}, {}, {}},
        {"drones only", 0, {0, 0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}, {5}, false, 99, 7, {}, {0, 1}, {0, 1}},
    };
    // Laps and difficulty are kept per track, so the results below are read at index 4.
    race_globals.selected_track = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        race_globals.race_station_mask = c.mask;
        vennix_race_setup.trial_mode = c.trial;
        for (std::size_t k = 0; k < 8; ++k) {
            // The first value runs backwards, 7 for slot 0 down to 0 for slot 7, so that a race
            // position taken from the table cannot be mistaken for the slot number.
            vennix_race_setup.link_grid_table[k] = {static_cast<std::uint8_t>(7 - k), c.sources[k], {}};
            flow.stations[k].track_laps = c.laps[k];
            flow.stations[k].track_difficulty = static_cast<std::uint8_t>(3 + k);
        }
        load();
        EXPECT_EQ(vennix_race_setup.race_laps[4], c.race_laps);
        EXPECT_EQ(vennix_race_setup.race_difficulty[4], c.difficulty);
        EXPECT_EQ(list(remote_car_list), c.players);
        EXPECT_EQ(list(local_car_list), c.others);
        EXPECT_EQ(list(drone_car_list), c.drones);
        // Drones are already among the others and are not added again: two players and one drone
        // make 3 cars.
        EXPECT_EQ(race_globals.race_car_count.load(), c.players.size() + c.others.size());
        for (const std::int16_t car : c.players) {
            EXPECT_EQ(car_states[static_cast<std::size_t>(car)].participant_kind, 2);
            EXPECT_EQ(player_race_states[static_cast<std::size_t>(car)].race_position, 7 - car);
        }
        for (const std::int16_t car : c.others) EXPECT_EQ(car_states[static_cast<std::size_t>(car)].participant_kind, 1);
    }
    // The count runs on over the whole loop, one for each load, so the five cases must leave 5.
    EXPECT_EQ(flow.dob_resets, static_cast<int>(std::size(cases)));
}

// A race on this cabinet is as long as the game's settings say: the
// session's own station carries the laps and difficulty of the current
// track, which the race's lap count (and with it the ghost files and the
// free-game time) follows. Another station keeps what its record says.
TEST_F(track_paths, the_sessions_own_station_carries_the_laps_and_difficulty_of_the_settings) {
    test::player_data_folder folder;
    vennix_settings settings;
    const std::unique_ptr<player_data> players = folder.open(&settings);
    vennix_link link;
    start_vennix_link_session(link);
    session_race_flow session(*players, link);
    install_race_flow(&session);
    // The running settings are global and outlive this test, so they are copied here and put back
    // at the end.
    track_settings before{};
    for (std::size_t i = 0; i < track_count; ++i)
        before[i] = {running_game_settings.track_difficulty[running_link_copy][i].load(),
                     running_game_settings.track_laps[running_link_copy][i].load()};
    track_settings tracks = second_game_track_defaults;
    // Each pair is difficulty first, then laps, while the cases below list laps first: {6, 7} on
    // track 5 must come out as 7 laps at difficulty 6. Track 0 is left at its defaults, 3 and 3.
    tracks[3] = {0, 1};
    tracks[5] = {6, 7};
    set_running_track_settings(tracks);
    const struct {
        int track;
        std::uint8_t laps, difficulty;
    } cases[] = {{3, 1, 0}, {5, 7, 6}, {0, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.track);
        race_alone(c.track, 0);
        load();
        EXPECT_EQ(vennix_race_setup.race_laps[static_cast<std::size_t>(c.track)], c.laps);
        EXPECT_EQ(vennix_race_setup.race_difficulty[static_cast<std::size_t>(c.track)], c.difficulty);
        EXPECT_EQ(session.station(1).track_laps, 0) << "another cabinet's record says nothing of its laps";
    }
    set_running_track_settings(before);
    // The session is a local object, so the fixture's own flow must be installed again before it
    // goes out of scope.
    install_race_flow(&flow);
}

// The player in slot 0 keeps type 2, colour 1, and the seven other slots become drones. Types 0 to
// 5 offer 6 + 4 + 4 + 5 + 4 + 4 = 27 cells and the profile liveries add 8 more, so eight different
// cells can be found either way.
TEST_F(track_paths, drones_draw_distinct_open_cells_from_the_first_players_seed) {
    race_alone(0, 3);
    for (std::size_t k = 1; k < 8; ++k) vennix_race_setup.link_grid_table[k] = {0, 0, {}};
    flow.stations[0].car_type = 2;
    flow.stations[0].car_colour = 1;
    // Colours open without a profile per type (types 6-10 only with the
    // profile liveries; type 11 never).
    const std::array<std::int32_t, 12> open = {6, 4, 4, 5, 4, 4, 1, 2, 2, 2, 1, 0};
    // Every draw is a full load, because the cars are chosen there from the seed set just before.
    const auto draw = [&](std::uint32_t seed) {
        flow.stations[0].race_seed = seed;
        load();
        std::vector<std::pair<std::int32_t, std::int32_t>> cells;
        for (std::size_t car = 0; car < 8; ++car) {
            cells.emplace_back(vennix_race_setup.car_type_choice[car], vennix_race_setup.car_colour_choice[car]);
        }
        return cells;
    };
    // Shows that the liveries flag has an effect: without this check the test would also pass if
    // types 6 to 10 were never drawn.
    bool profile_types_drawn = false;
    for (const bool with_liveries : {false, true}) {
        liveries = with_liveries;
        for (std::uint32_t seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(testing::Message() << "liveries " << with_liveries << " seed " << seed);
            const auto cells = draw(seed);
            EXPECT_EQ(cells[0], std::make_pair(2, 1));
            // The player's cell is in the set too, so 8 also means that no drone copies the
            // player's car.
            std::set<std::pair<std::int32_t, std::int32_t>> distinct(cells.begin(), cells.end());
            EXPECT_EQ(distinct.size(), 8u);
            for (std::size_t car = 1; car < 8; ++car) {
                const auto [type, colour] = cells[car];
                // These two checks stop the test before a type outside 0 to 11 is used as an index
                // into the table of open colours.
                ASSERT_GE(type, 0);
                ASSERT_LT(type, 12);
                EXPECT_LT(colour, open[static_cast<std::size_t>(type)]);
                if (!with_liveries) EXPECT_LT(type, 6);
                profile_types_drawn |= type >= 6;
            }
            // Linked cabinets seed alike and draw alike.
            EXPECT_EQ(draw(seed), cells);
        }
    }
    EXPECT_TRUE(profile_types_drawn);
    flow.stations[0].race_seed = 0;  // counts as 1
    // liveries is still true from the last pass of the loop, so both draws choose from the larger
    // set of cells.
    const auto zero = draw(0);
    EXPECT_EQ(zero, draw(1));
}

// A path along the straight piece of track 0 (progress = X + 300 at Z 1000
// to 1500): zpath 0 runs from X 1800 to 3400 and then comes back towards
// the start over 1900 and 2100; zpath 1 is a side path at Z 1100 from 2500
// to 2900, recorded with its own times.
fixtures::zpath_block track_0_paths() {
    fixtures::zpath_block block;
    block.version = 8;
    block.sample_kind = 2;
    const auto add = [&](float x, float z, std::int32_t time) {
        fixtures::zpath_sample s;
        s.position = {x, 0.0f, z};
        s.time = time;
        // With the third axis along X, the half extents give a box reaching 100 along X and 50
        // along Z to either side of the sample.
        s.box_axes = {0, 0, 1, 0, 1, 0, 1, 0, 0};  // the third along +X
        s.box_centre = s.position;
        s.box_half_extents = {50, 50, 100};
        block.samples.push_back(s);
    };
    for (int i = 0; i <= 8; ++i) add(1800.0f + 200.0f * i, 1000, 100 * i);
    add(1900, 1000, 900);
    add(2100, 1000, 1000);
    for (int i = 0; i < 3; ++i) add(2500.0f + 200.0f * i, 1100, 5000 + 100 * i);
    // Path 0 owns samples 0 to 10 (nine outward, two coming back) and path 1 samples 11 to 13; the
    // last entry marks the end.
    block.path_start = {0, 11, 14};
    return block;
}

TEST_F(track_paths, the_progress_path_gets_its_start_and_its_zpaths_progress_and_times) {
    race_alone(0, 3);
    // The race on track 0 reads xpath1, one above the track's index. The file must be in place
    // before load().
    fixtures::write_bytes(data / "XPATH" / "xpath1.rwm", fixtures::build_xpath_file(track_0_paths()));
    load();
    const zpath_set& set = progress_path.path;
    ASSERT_EQ(set.used_paths, 2);
    EXPECT_EQ(set.first_time, 0.0f);
    EXPECT_EQ(set.last_time, 1000.0f);
    // The point 1.2 steps past the end (2340) is nearest the pair at 2200 and 2400.
    EXPECT_EQ(set.start_index, 2);
    EXPECT_EQ(set.start_time, 200.0f);

    // Two zpaths are in use but only the side path gets a record, so record 0 belongs to zpath 1.
    ASSERT_EQ(progress_path.built_paths, 1);
    const zpath_progress_record& record = progress_path.records[0];
    EXPECT_FLOAT_EQ(record.start_progress, 2800.0f);
    EXPECT_FLOAT_EQ(record.progress_span, 400.0f);
    // The rectangle is the side path's samples widened by 90 on each side: 2500 - 90 = 2410, 2900
    // + 90 = 2990 and 1100 ± 90 across. 8100 is that 90 squared.
    EXPECT_FLOAT_EQ(record.radius_squared, 8100.0f);
    EXPECT_FLOAT_EQ(record.x_min, 2410.0f);
    EXPECT_FLOAT_EQ(record.x_max, 2990.0f);
    EXPECT_FLOAT_EQ(record.z_min, 1010.0f);
    EXPECT_FLOAT_EQ(record.z_max, 1190.0f);
    // From the start sample on, the main path passes 2800 between its
    // samples at 2700 (300 ms) and 2900 (400 ms): the side path starts at 350 ms.
    const std::vector<std::pair<float, std::int32_t>> side = {
        {set.samples[11].progress, set.samples[11].time},
        {set.samples[12].progress, set.samples[12].time},
        {set.samples[13].progress, set.samples[13].time},
    };
    // The recorded times 5000, 5100 and 5200 are moved to begin at 350 and keep their steps of
    // 100.
    EXPECT_EQ(side, (std::vector<std::pair<float, std::int32_t>>{{2800.0f, 350}, {3000.0f, 450}, {3200.0f, 550}}));

    // Inside the side path's boxes the progress comes from its samples.
    EXPECT_FLOAT_EQ(progress_path_lookup(0, {2600, 0, 1100}).progress, 2900.0f);
    // Three quarters of the way from the sample at 2700 to the one at 2900: 3000 + 0.75 * 200 =
    // 3150.
    EXPECT_FLOAT_EQ(progress_path_lookup(0, {2850, 0, 1100}).progress, 3150.0f);
    // 2450 lies inside the rectangle, which begins at 2410, so being within the bounds is not
    // enough to get a progress.
    EXPECT_EQ(progress_path_lookup(0, {2450, 0, 1100}).progress, no_progress);  // behind its first sample
    EXPECT_EQ(progress_path_lookup(0, {2600, 0, 1300}).progress, no_progress);  // outside its rectangle
    EXPECT_EQ(progress_path_lookup(1, {2600, 0, 1100}).progress, no_progress);  // no such zpath
}

// With equal times the side path has a time span of 0 to spread its progress over, so all three
// samples stay at the values of its start, 2800 and 350 ms.
TEST_F(track_paths, a_side_path_with_one_time_gets_no_progress_scale) {
    race_alone(0, 3);
    auto block = track_0_paths();
    for (std::size_t s = 11; s < 14; ++s) block.samples[s].time = 7000;
    fixtures::write_bytes(data / "XPATH" / "xpath1.rwm", fixtures::build_xpath_file(block));
    load();
    ASSERT_EQ(progress_path.built_paths, 1);
    for (std::size_t s = 11; s < 14; ++s) {
        EXPECT_FLOAT_EQ(progress_path.path.samples[s].progress, 2800.0f);
        EXPECT_EQ(progress_path.path.samples[s].time, 350);
    }
}

TEST_F(track_paths, a_damaged_or_missing_xpath_file_leaves_no_progress_path) {
    race_alone(0, 3);
    auto bytes = fixtures::build_xpath_file(track_0_paths());
    // Cutting off the end must discard the whole file, with not even the main path kept.
    bytes.resize(bytes.size() - 30);
    fixtures::write_bytes(data / "XPATH" / "xpath1.rwm", bytes);
    load();
    EXPECT_EQ(progress_path.path.used_paths, 0);
    EXPECT_EQ(progress_path.built_paths, 0);
    // The race still measures by the track's own function.
    EXPECT_FLOAT_EQ(point_progress(vennix_progress.scratch, {2600, 0, 1100}, 0, false), 2900.0f);
    race_globals.selected_track = 1;
    load();
    EXPECT_EQ(progress_path.path.used_paths, 0);
}

}  // namespace
}  // namespace tvl
