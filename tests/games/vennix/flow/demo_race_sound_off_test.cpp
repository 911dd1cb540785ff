// A demo race started without sound marks every player's sound off, which
// silences the viewed car's sounds in each race frame; one started with
// sound leaves them on.
#include <gtest/gtest.h>

#include <string>

#include "assets/asset_library.h"
#include "assets/loader_fixture.h"
#include "base/current_game.h"
#include "games/vennix/flow/attract_steps.h"
#include "games/vennix/flow/demo_race_fixture.h"
#include "games/vennix/flow/program_race_calls.h"
#include "games/vennix/flow/program_race_loads.h"
#include "games/vennix/flow/registry_front_end.h"
#include "runtime/player_race_state.h"
#include "runtime/road/road_block.h"
#include "support/temp_folder.h"

namespace tvl::test {
namespace {

// Starts and stops track 0's demo race through the game's own race calls and loads, on catalogues
// written to a temporary folder, and checks the sound flag of each player record. The helper
// builds the smallest catalogue used for every set, one texture and one object. No frame is run,
// so what is checked is what the start call itself leaves behind.
fixtures::catalog_description one_sound_off_object(const std::string& object) {
    fixtures::catalog_description d;
    d.textures.push_back(plain_texture("T"));
    d.objects.push_back(plain_object(object));
    return d;
}

class demo_race_sound_off_test : public ::testing::Test {
protected:
    demo_race_sound_off_test() {
        // The sets must be on disk before connect_demo_race, which loads the attract set at once.
        write_demo_race_folder(fx.data_folder(), [this](const std::string& folder, const std::string& object) {
            fx.write(folder, one_sound_off_object(object));
        });
        tvl::clear_asset_library(front.scene);
        asset_registry().set_origin(fx.origin());
        connect_demo_race(rig, front, race, loads, saves.path());
    }
    ~demo_race_sound_off_test() override {
        // Stopping comes first, while the race calls and loads the flow points to still exist.
        start_stop_demo_race(rig.flow, false, false, -1);
        clear_demo_race_globals();
        // clear_demo_race_globals does not touch the player records, so the flags are cleared
        // here.
        player_race_states = {};
        reset_road_pool();
        tvl::clear_asset_library(front.scene);
        asset_registry().set_origin({});
        current_game = game_launcher;
    }

    loader_fixture fx;
    temp_folder saves;
    front_end_rig rig;
    registry_front_end front;
    program_race_calls race{nullptr, nullptr, saves.path()};
    program_race_loads loads{nullptr, nullptr, nullptr};
    demo_race_periods periods;
};

TEST_F(demo_race_sound_off_test, a_silent_demo_race_marks_every_players_sound_off) {
    // The second silent run shows that a race with sound before it does not carry over.
    for (const bool sounds : {false, true, false}) {
        SCOPED_TRACE(sounds ? "with sound" : "silent");
        // A record left from the last race must not decide.
        for (player_race_state& p : player_race_states) p.sound_off = sounds ? 1 : 0;
        ASSERT_TRUE(start_stop_demo_race(rig.flow, true, sounds, 0));
        ASSERT_EQ(rig.flow.state.attract_steps.sounds_on, sounds);
        // Each flag was preset to the opposite value, so a start that wrote nothing would fail in
        // either case.
        for (std::size_t s = 0; s < 8; ++s) EXPECT_EQ(player_race_states[s].sound_off, sounds ? 0 : 1) << s;
        start_stop_demo_race(rig.flow, false, sounds, -1);
    }
}

}  // namespace
}  // namespace tvl::test
