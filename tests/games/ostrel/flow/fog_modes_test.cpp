// The first game's fog modes: the zone tables against fog_zone_reference.py,
// and what each mode publishes, and when.
#include "games/ostrel/flow/fog_modes.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "games/ostrel/flow/flow_rig.h"
#include "support/test_paths.h"

namespace tvl {
namespace {

using test::flow_rig;

std::vector<std::string> reference_lines() {
    const std::string command =
        "python3 '" + (test::source_dir() / "tests/games/ostrel/flow/fog_zone_reference.py").string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::vector<std::string> lines;
    if (!pipe) return lines;
    std::string line;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    return lines;
}

TEST(fog_modes, zone_tables_match_an_independent_computation) {
    const std::vector<std::string> lines = reference_lines();
    ASSERT_GE(lines.size(), 20u);
    for (const std::string& line : lines) {
        SCOPED_TRACE(line.substr(0, 40));
        std::istringstream fields(line);
        int code = 0, surface = 0, haze = 0;
        double distance = 0, radius = 0, level = 0, density = 0;
        fields >> code >> distance >> radius >> surface >> level >> density >> haze;
        std::array<double, fog_table_size> expected{};
        for (double& v : expected) fields >> v;
        ASSERT_TRUE(fields);
        const zone_fog z = zone_fog_at(static_cast<std::int16_t>(code), distance, static_cast<float>(radius),
                                       static_cast<std::uint8_t>(surface));
        EXPECT_NEAR(z.level, level, 1e-6);
        EXPECT_NEAR(z.density, density, 1e-6);
        EXPECT_EQ(z.haze, haze != 0);
        std::array<float, fog_table_size> table{};
        table.fill(-1.0f);
        if (z.density != 0.0f) {
            build_zone_fog_table(z.level, z.density, table);
        } else {
            table.fill(0.0f);
        }
        for (std::size_t j = 0; j < fog_table_size; ++j) EXPECT_NEAR(table[j], expected[j], 1e-6) << j;
    }
}

TEST(fog_modes, a_distant_zone_fades_out_at_100_times_the_root_of_its_level) {
    // Code 1500: level 500, gone where d^2 / 10000 reaches 500.
    const double gone = 100.0 * std::sqrt(500.0);
    EXPECT_GT(zone_fog_at(1500, gone - 0.01, 0.0f, 0).density, 0.0f);
    EXPECT_EQ(zone_fog_at(1500, gone + 0.01, 0.0f, 0).density, 0.0f);
    // A ground fog holds only on a surface of a non-zero class and is gone at half its radius.
    EXPECT_EQ(zone_fog_at(300, 10.0, 100.0f, 0).density, 0.0f);
    EXPECT_GT(zone_fog_at(300, 49.9, 100.0f, 2).density, 0.0f);
    EXPECT_EQ(zone_fog_at(300, 50.0, 100.0f, 2).density, 0.0f);
    // A zone of no size or a position that is not a number gives no fog.
    EXPECT_EQ(zone_fog_at(300, 10.0, 0.0f, 2).density, 0.0f);
    EXPECT_EQ(zone_fog_at(1500, std::nan(""), 0.0f, 0).density, 0.0f);
}

TEST(fog_modes, leaving_race_fog_for_no_fog_clears_once) {
    flow_rig rig;
    race_globals.selected_track = 5;
    fog.fade_mode = fog_mode_race;
    rig.tick();
    EXPECT_TRUE(fog.enabled);
    EXPECT_FLOAT_EQ(fog.table[63], 1.0f);  // tracks 4-7 are foggy
    fog.fade_mode = fog_mode_none;
    rig.tick();
    EXPECT_FALSE(fog.enabled);
    EXPECT_EQ(fog.table, (std::array<float, fog_table_size>{}));
    EXPECT_EQ(fog.colour, (std::array<float, 3>{}));
    // Staying without fog touches nothing.
    fog.table[5] = 0.5f;
    fog.colour = {0.1f, 0.2f, 0.3f};
    rig.tick();
    rig.tick();
    EXPECT_EQ(fog.table[5], 0.5f);
    EXPECT_EQ(fog.colour[2], 0.3f);
    // An unknown mode is no fog, and is stored as such.
    fog.fade_mode = 9;
    rig.tick();
    EXPECT_EQ(fog.fade_mode, fog_mode_none);
}

TEST(fog_modes, the_track_row_is_published_only_when_it_changes) {
    flow_rig rig;
    race_globals.selected_track = 3;
    fog.fade_mode = fog_mode_race;
    rig.tick();
    EXPECT_EQ(fog.packed_colour, 0xFFC4E3FFu);
    EXPECT_NEAR(fog.colour[1], 227.0f / 255.0f, 1e-6);
    fog.table[10] = 0.75f;  // would be overwritten by a rebuild
    rig.tick();
    EXPECT_EQ(fog.table[10], 0.75f);
    race_globals.selected_track = 9;  // row 0
    rig.tick();
    EXPECT_EQ(fog.table[10], 0.0f);
    EXPECT_EQ(fog.packed_colour, 0u);
}

TEST(fog_modes, a_zone_replaces_the_track_row_except_in_a_demo_race) {
    flow_rig rig;
    race_globals.selected_track = 1;
    race_globals.viewed_car = 2;
    fog.fade_mode = fog_mode_race;
    // The viewed player 10 units from the zone along the simulation's x,
    // which is the drawing z.
    player_race_states[2].position = {0.0f, 0.0f, 110.0f};
    rig.flow.state.zone = {true, 1100, {100.0f, 0.0f, 0.0f}, 0.0f};
    rig.tick();
    std::array<float, fog_table_size> expected{};
    const zone_fog z = zone_fog_at(1100, 10.0, 0.0f, 0);
    build_zone_fog_table(z.level, z.density, expected);
    EXPECT_EQ(fog.table, expected);
    EXPECT_EQ(fog.packed_colour, 0xFFFFFFDCu);
    fog.table[0] = 0.5f;
    rig.tick();  // nothing changed: nothing rebuilt
    EXPECT_EQ(fog.table[0], 0.5f);
    race_globals.demo_race_active = 1;
    rig.tick();
    EXPECT_EQ(fog.packed_colour, 0u);  // track 1's row
    EXPECT_EQ(fog.table[63], 0.0f);
}

TEST(fog_modes, the_faded_track_fog_is_at_least_the_fade) {
    flow_rig rig;
    race_globals.selected_track = 4;  // density 1
    fog.fade_mode = fog_mode_faded_track;
    fog.fade_level = 0.25f;
    rig.tick();
    EXPECT_FLOAT_EQ(fog.table[0], 0.25f);   // near the camera: the fade
    EXPECT_FLOAT_EQ(fog.table[63], 1.0f);   // far: the track's density
    race_globals.selected_track = 0;        // density 0
    rig.tick();
    EXPECT_FLOAT_EQ(fog.table[0], 0.25f);
    EXPECT_FLOAT_EQ(fog.table[63], 0.25f);
    fog.table[63] = 0.5f;
    rig.tick();  // unchanged entry and fade: not rebuilt
    EXPECT_EQ(fog.table[63], 0.5f);
    fog.fade_level = 0.5f;
    rig.tick();
    EXPECT_FLOAT_EQ(fog.table[0], 0.5f);
}

TEST(fog_modes, the_screen_fade_is_applied_every_frame) {
    flow_rig rig;
    fog.fade_mode = fog_mode_fade;
    fog.fade_level = 0.5f;
    fog.fade_white = true;
    rig.tick();
    EXPECT_FLOAT_EQ(fog.table[1], 0.5f);
    EXPECT_EQ(fog.colour, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    fog.fade_level = 0.75f;
    rig.tick();
    EXPECT_FLOAT_EQ(fog.table[1], 0.75f);
}

}  // namespace
}  // namespace tvl
