/*
 * Checks the month-and-day numbering, the track folder names, the loading of progress.rom and the
 * lap counting built on it. The progress tests load a file into the global vennix_progress and
 * then ask data_region_progress for the value at a point. The lap tests go one layer up: they move
 * a car frame by frame and read track_progress_of, which turns the region's value into a running
 * distance with a lap count. The tables, the car states and the clock are shared globals, so a
 * load has to come before the questions and replaces what the last load left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <vector>

#include "fixtures/progress_writer.h"
#include "games/vennix/race/path_files_fixture.h"
#include "games/vennix/race/race_paths_fixture.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/track_progress.h"
#include "games/vennix/race/track_regions.h"
#include "runtime/car_physics/published_progress.h"
#include "runtime/car_state.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

// A day number is 31 times the months since January 1999 plus the day of the month: 1999-12-31
// gives 11 * 31 + 31 = 372 and 2000-01-01 gives 12 * 31 + 1 = 373. Month numbers count from 1900,
// hence 99 * 12. An earlier year is raised to 1999 with its month and day kept, so 1998-06-05
// gives 5 * 31 + 5 = 160.
TEST(game_days, days_count_31_per_month_from_the_first_of_january_1999) {
    const struct {
        int year, month, day;
        std::int32_t number, month_number;
    } cases[] = {
        {1999, 1, 1, 1, 99 * 12},
        {1999, 2, 1, 32, 99 * 12 + 1},
        {2000, 1, 1, 373, 100 * 12},
        {1999, 12, 31, 372, 99 * 12 + 11},
        {1998, 6, 5, 160, 99 * 12 + 5},  // before 1999 counts as 1999
    };
    for (const auto& c : cases) {
        std::tm date{};
        // std::tm counts years from 1900 and months from 0, while the table holds calendar
        // numbers.
        date.tm_year = c.year - 1900;
        date.tm_mon = c.month - 1;
        date.tm_mday = c.day;
        date.tm_hour = 17;
        const game_day d = day_number(date);
        EXPECT_EQ(d.day, c.number) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(d.month, c.month_number) << c.year << "-" << c.month << "-" << c.day;
    }
}

// The number goes into the name as given, whereas load_track_progress takes a zero-based index:
// its 7 reads the folder TRACK8.
TEST(track_names, track_data_names_have_no_leading_zeros) {
    EXPECT_EQ(track_data_name(3), "TRACKS/TRACK3");
    EXPECT_EQ(track_data_name(12), "TRACKS/TRACK12");
}

// --- progress.rom ---

using track_progress = test::race_paths_test;

// The arc's value is the angle from the positive X axis times 1000, plus 50: 50 on the axis and
// about 835.4 at (100, 0, 100). The angle carries no sign, so the point at Z -300 also counts
// upwards, to about 1617.5.
TEST_F(track_progress, python_regions_give_straight_and_arc_values) {
    load_track_progress(test::python_path_files() / "progress" / "arc", 7, 0);
    EXPECT_EQ(vennix_progress.lap_length, 0.0f);  // neither the file nor track 8 has one
    const float pi = std::numbers::pi_v<float>;
    const struct {
        vector3 point;
        float value;
    } arc_cases[] = {
        {{100, 0, 0}, 50.0f},
        {{100, 0, 100}, pi / 4 * 1000 + 50},
        {{1, 0, -300}, std::acos(1 / std::sqrt(90001.0f)) * 1000 + 50},
        {{0, 0, 100}, no_progress},   // on the line: the test fails
        {{-100, 0, 0}, no_progress},  // behind it
        {{600, 0, 0}, no_progress},   // outside the box
    };
    for (const auto& c : arc_cases) {
        place_name_record place;
        EXPECT_NEAR(data_region_progress(place, c.point, 0), c.value, 0.01f) << c.point[0] << ", " << c.point[2];
    }

    load_track_progress(test::python_path_files() / "progress" / "straight", 7, 0);
    EXPECT_EQ(vennix_progress.lap_length, 1000.0f);
    place_name_record place;
    EXPECT_FLOAT_EQ(data_region_progress(place, {123, 0, 456}, 0), 456.0f);
    // The region ends at Z 1000; a point beyond it gets no value instead of one wrapped round the
    // lap.
    EXPECT_EQ(data_region_progress(place, {0, 0, 1200}, 0), no_progress);
}

TEST_F(track_progress, damaged_progress_files_leave_the_tables_unused) {
    fixtures::progress_file good;
    good.lines = {{{}, 1.0f, 0.0f, 0.0f}};
    fixtures::progress_region region;
    region.x_max = region.z_max = 100;
    region.cz = 1;
    region.kind = 1;
    region.tests = 1;
    region.side[0] = 1;
    good.regions = {region};
    good.lap_length = 500;
    // Changes a copy of the good file, so a refusal can only come from the one thing the case
    // alters.
    const auto with = [&](auto change) {
        auto file = good;
        change(file);
        return fixtures::build_progress_file(file);
    };
    std::vector<std::uint8_t> too_many_lines(8, 0);
    // Written by hand as two little-endian words: 2, then 0x0401 = 1025.
    too_many_lines[0] = 2;
    too_many_lines[4] = 0x01;
    too_many_lines[5] = 0x04;  // 1025 lines
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool used;
    } cases[] = {
        {"whole", fixtures::build_progress_file(good), true},
        {"1025 lines", too_many_lines, false},
        {"257 regions", with([](auto& f) { f.regions.resize(257, f.regions[0]); }), false},
        {"line index out of range", with([](auto& f) { f.regions[0].line[0] = 1; }), false},
        {"five tests", with([](auto& f) { f.regions[0].tests = 5; }), false},
        {"not a number", with([](auto& f) { f.regions[0].base = std::nanf(""); }), false},
        {"cut short", [&] {
             auto bytes = fixtures::build_progress_file(good);
             bytes.resize(bytes.size() - 6);
             return bytes;
         }(), false},
        {"version 3", with([](auto& f) { f.version = 3; }), false},
    };
    // The whole file comes first, so the next case also proves that a refused load clears the
    // region and lap length left in the globals by the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::temp_folder data;
        std::filesystem::create_directories(data / "TRACKS" / "TRACK8");
        {
            // The inner scope closes the stream, so the bytes have reached the file before
            // load_track_progress opens it.
            std::ofstream out(data / "TRACKS" / "TRACK8" / "progress.rom", std::ios::binary);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
        }
        load_track_progress(data.path(), 7, 0);
        EXPECT_EQ(vennix_progress.tables.regions.size(), c.used ? 1u : 0u);
        EXPECT_EQ(vennix_progress.lap_length, c.used ? 500.0f : 0.0f);
        EXPECT_EQ(track_has_region_function(), c.used);
        place_name_record place;
        EXPECT_EQ(data_region_progress(place, {50, 0, 50}, 0), c.used ? 50.0f : no_progress);
    }
}

// --- Laps ---

class track_laps : public test::race_paths_test {
protected:
    void SetUp() override {
        race_paths_test::SetUp();
        // |Z| along 0 <= Z < 1000, a lap of 1000.
        load_track_progress(test::python_path_files() / "progress" / "straight", 7, 100000);
        race_globals.game_mode = game_mode_race;
        car_states[0].car_status = -1;
        car_states[1].car_status = -1;
    }
    // Car p at Z in a new frame; its progress.
    float at(float z, int p = 0) {
        // The clock must move on first, because track_progress_of works out a car's value once per
        // frame and would otherwise return the old one. The 16 ms also set how far the car may
        // travel in this step.
        next_frame(game_time().now_ms.load() + 16);
        player_race_states[static_cast<std::size_t>(p)].position = {0.0f, 0.0f, z};
        return track_progress_of(p);
    }
};

// From 20 to 980 is read as 40 back over the line, not 960 forwards: the lap count drops to -1 and
// the result is 980 - 1000 = -20. Going on to 30 restores count 0, a step of 50.
TEST_F(track_laps, backwards_over_the_line_loses_a_lap_and_forwards_regains_it) {
    EXPECT_FLOAT_EQ(at(100), 100.0f);  // the first value is taken as it is
    EXPECT_FLOAT_EQ(at(20), 20.0f);
    EXPECT_FLOAT_EQ(at(980), -20.0f);
    EXPECT_EQ(vennix_progress.players[0].lap_count, -1);
    EXPECT_FLOAT_EQ(at(30), 30.0f);
    EXPECT_EQ(vennix_progress.players[0].lap_count, 0);
    EXPECT_FLOAT_EQ(at(300), 300.0f);  // within 316 of the last value
    EXPECT_FLOAT_EQ(published_progress_of(0), 300.0f);
    EXPECT_EQ(car_states[0].crashed, 0);
    // The last good road position, kept in the simulation's axes.
    EXPECT_EQ(car_states[0].reference_position, (vector3{300.0f, 0.0f, 0.0f}));
}

// The allowed step is 16 for the frame plus a slack of 300. From 100 to 416 is exactly 316 and
// passes; from 416 to 733 is 317, so the value stays at 416 and the car is marked crashed.
TEST_F(track_laps, a_jump_beyond_the_frame_time_and_slack_is_refused_and_resets_the_car) {
    EXPECT_FLOAT_EQ(at(100), 100.0f);
    EXPECT_FLOAT_EQ(at(416), 416.0f);  // 316: the frame's 16 ms and the slack
    EXPECT_FLOAT_EQ(at(733), 416.0f);  // 317
    EXPECT_EQ(car_states[0].crashed, 1);
    EXPECT_FLOAT_EQ(published_progress_of(0), 416.0f);
    // Off the progress area: the HUD's off-track sign, the old value.
    car_states[0].crashed = 0;
    // The straight starts at Z 0, so -50 lies in no region. The crashed mark was cleared just
    // before, which shows that this path sets it too.
    EXPECT_FLOAT_EQ(at(-50), 416.0f);
    EXPECT_EQ(vennix_race_setup.hud_off_track, 1);
    EXPECT_EQ(car_states[0].crashed, 1);
}

TEST_F(track_laps, only_the_player_and_drones_count_laps_backwards) {
    EXPECT_FLOAT_EQ(at(20, 1), 20.0f);
    // A remote car loses no lap: the step back is a refused jump, and its
    // reset is left to the cabinet that drives it.
    EXPECT_FLOAT_EQ(at(980, 1), 20.0f);
    EXPECT_EQ(vennix_progress.players[1].lap_count, 0);
    EXPECT_EQ(car_states[1].crashed, 0);
    car_states[1].drone_flag = 1;
    // The refused step left 20 as the last value, so the same position is now read as a step back
    // over the line, as it is for the player.
    EXPECT_FLOAT_EQ(at(980, 1), -20.0f);
    EXPECT_EQ(vennix_progress.players[1].lap_count, -1);
}

// Outside the two allowed modes the result is 0, but the stored value survives: the car that is
// not racing still reports 100 afterwards. Once its status is -1 again, 500 is accepted as a first
// value although the step exceeds 316.
TEST_F(track_laps, once_per_frame_and_only_in_the_attract_and_race_states) {
    EXPECT_FLOAT_EQ(at(100), 100.0f);
    player_race_states[0].position = {0.0f, 0.0f, 200.0f};
    EXPECT_FLOAT_EQ(track_progress_of(0), 100.0f);  // same frame
    race_globals.game_mode = game_mode_attract + 1;
    EXPECT_EQ(at(200), 0.0f);
    // A car that is not racing is taken afresh next time.
    race_globals.game_mode = game_mode_race;
    car_states[0].car_status = 0;
    EXPECT_FLOAT_EQ(at(500), 100.0f);
    car_states[0].car_status = -1;
    EXPECT_FLOAT_EQ(at(500), 500.0f);  // a step of 400 taken without the jump check
}

// The arc file leaves the lap length at 0, and so the car's own race_distance comes back. Calling
// at() writes only the position, so the distance set here is still there when it is read.
TEST_F(track_laps, without_a_lap_length_the_race_state_distance_is_returned) {
    load_track_progress(test::python_path_files() / "progress" / "arc", 7, 100000);
    player_race_states[2].race_distance = 1234.5f;
    EXPECT_FLOAT_EQ(at(100, 2), 1234.5f);
}

}  // namespace
}  // namespace tvl
