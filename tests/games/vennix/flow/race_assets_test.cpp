// A race's synchronous load on a data folder the test writes: the order of
// the model sets, the demo race's screen mode and cue, the high-score
// overlay in its language folder, failures, and the reflection set's name.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/data_folder_names.h"
#include "fixtures/synthetic_track.h"
#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/race_assets.h"
#include "games/vennix/flow/race_load_rig.h"
#include "games/vennix/flow/race_track_fixture.h"
#include "games/vennix/race/race_setup_state.h"
#include "runtime/car_state.h"
#include "runtime/road/road_block.h"
#include "support/temp_folder.h"

namespace tvl::test {
namespace {

// The load is judged by the calls the fixture's rig records: the front end keeps its calls as
// strings in rig.front.calls, so both order and absence can be tested.
class race_assets_test : public race_track_fixture {
protected:
    // The model sets loaded, in order.
    std::vector<std::string> loads_made() const {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start of the string, so "load HUD" yields
        // "HUD" and a call with "load " further in is skipped.
        for (const std::string& c : rig.front.calls)
            if (c.rfind("load ", 0) == 0) out.push_back(c.substr(5));
        return out;
    }
    bool called(const std::string& call) const {
        return std::find(rig.front.calls.begin(), rig.front.calls.end(), call) != rig.front.calls.end();
    }
};

TEST_F(race_assets_test, a_race_loads_hud_cars_track_and_reflection_then_the_track_world) {
    // Codes left from the set-up are taken first, so cue 4111 below must come from the load. The
    // checkpoint count is zeroed for the same reason.
    rig.take_codes();
    rig.flow.state.race.checkpoints.count = 0;
    // The track argument counts from 0 while the folders count from 1: track 2 reads TRACKS/TRACK3
    // and REFLECT3.
    ASSERT_TRUE(load_race_assets(rig.flow, 2, true));
    EXPECT_EQ(loads_made(), (std::vector<std::string>{"HUD", "CARS/CAR3/COL2", "TRACKS/TRACK3", "REFLECT3"}));
    EXPECT_EQ(rig.flow.state.models.overlay_set, 3);
    // Screen mode 4 keeps the scene.
    EXPECT_FALSE(called("begin_scene"));
    EXPECT_TRUE(called("bind_parts"));
    // The track's checkpoints are built with its world.
    const std::size_t rows = std::min(track_checkpoint_source(2).size(), max_track_checkpoints);
    // Without at least one row the next check would compare 0 with the count zeroed above and pass
    // even if no checkpoints were built.
    ASSERT_GT(rows, 0u);
    EXPECT_EQ(static_cast<std::size_t>(rig.flow.state.race.checkpoints.count), rows);
    EXPECT_EQ(loads.gear, 1);
    EXPECT_EQ(road_blocks().active_count(), 1u);
    EXPECT_TRUE(rig.played(rig.take_codes(), 4111));
}

TEST_F(race_assets_test, a_demo_race_takes_screen_mode_three_and_the_high_score_set_without_the_race_cue) {
    race_globals.demo_race_active = 1;
    rig.take_codes();
    ASSERT_TRUE(load_race_assets(rig.flow, 2, false));
    EXPECT_TRUE(called("begin_scene"));
    const std::vector<std::string> made = loads_made();
    // Only the first two sets matter here. The size is asserted first because indexing a shorter
    // vector is undefined. The language folder's set has to come before the common one.
    ASSERT_GE(made.size(), 2u);
    EXPECT_EQ(made[0], "HISCORE/LANG1");
    EXPECT_EQ(made[1], "HISCORE");
    EXPECT_EQ(rig.flow.state.models.overlay_set, 2);
    EXPECT_FALSE(rig.played(rig.take_codes(), 4111));
}

TEST_F(race_assets_test, a_set_that_cannot_be_loaded_ends_the_load_with_false) {
    for (const char* set : {"HUD", "CARS/CAR3/COL2", "TRACKS/TRACK3", "REFLECT3"}) {
        SCOPED_TRACE(set);
        // The call lists are emptied on each pass, so back() is this pass's last attempt. A
        // failing set is still recorded as tried, and being last shows that no later set was tried
        // after it.
        rig.front.calls.clear();
        rig.front.unloadable = {set};
        loads.calls.clear();
        EXPECT_FALSE(load_race_assets(rig.flow, 2, true));
        EXPECT_EQ(loads_made().back(), set);
        // The steps recorded in loads come after all four sets, so even a failure of the last one,
        // REFLECT3, leaves them unrun and the gear at -1.
        EXPECT_TRUE(loads.calls.empty());
        EXPECT_EQ(loads.gear, -1);
    }
}

TEST_F(race_assets_test, a_track_without_its_drone_paths_throws_naming_the_file) {
    // A missing track file is reported differently from a missing model set: by an exception whose
    // text names the file, not by a false result.
    std::filesystem::remove(data / "TRACKS/TRACK3/dpath.rom");
    try {
        load_race_assets(rig.flow, 2, true);
        FAIL() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("dpath.rom"), std::string::npos) << e.what();
    }
}

TEST_F(race_assets_test, the_synthetic_drive_s_track_files_load) {
    for (int track : {0, 5}) {
        SCOPED_TRACE(track);
        // The generated files are written into the same data folder the load reads, and
        // selected_track is set to match the track argument.
        for (const auto& [path, bytes] : fixtures::synthetic::vennix_track_files(track, {}))
            fixtures::write_bytes(data / path, bytes);
        race_globals.selected_track = static_cast<std::int16_t>(track);
        ASSERT_TRUE(load_race_assets(rig.flow, track, true));
        EXPECT_GT(road_blocks().active_count(), 0u);
    }
}

// The number is used as given, so 0 gives REFLECT0. The step from track 2 to REFLECT3 in the load
// is therefore not made here.
TEST(reflect_set_name, is_reflect_and_the_number_without_leading_zeros) {
    EXPECT_EQ(reflect_set_name(12), "REFLECT12");
    EXPECT_EQ(reflect_set_name(0), "REFLECT0");
    EXPECT_EQ(reflect_set_name(3), "REFLECT3");
}

}  // namespace
}  // namespace tvl::test
