// The attract's model set as every game start loads it, over the real asset
// registry: it outlives the scene changes of the selection, the race and the
// attract steps, so the attract after a race still finds its null object.
#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "assets/loader_fixture.h"
#include "base/current_game.h"
#include "games/vennix/flow/registry_front_end.h"
#include "games/vennix/flow/screen_models.h"

namespace tvl::test {
namespace {

class attract_set_registry_test : public ::testing::Test {
protected:
    attract_set_registry_test() {
        fixtures::catalog_description attract;
        attract.textures.push_back(plain_texture("SHADBLUR"));
        attract.objects.push_back(plain_object(std::string(null_object_name)));
        fx.write("STATIC", attract);
        fixtures::catalog_description race;
        race.textures.push_back(plain_texture("T"));
        race.objects.push_back(plain_object("ROADSIGN"));
        fx.write("TRACKS/TRACK1", race);
        tvl::clear_asset_library(front.scene);
        asset_registry().set_origin(fx.origin());
        current_game = game_vennix;
        rig.flow.front = &front;
    }
    ~attract_set_registry_test() override {
        tvl::clear_asset_library(front.scene);
        asset_registry().set_origin({});
        current_game = game_launcher;
    }

    loader_fixture fx;
    front_end_rig rig;
    registry_front_end front;
};

TEST_F(attract_set_registry_test, the_attract_set_outlives_the_scenes_of_selection_race_and_attract_steps) {
    rig.fe().race_setup_byte = 2;
    rig.flow.state.models.overlay_set = overlay_hud;
    load_screen_models(rig.flow, screen_mode::attract);
    EXPECT_EQ(front.calls, (std::vector<std::string>{"clear", "load STATIC", "persistent", "fonts"}));
    ASSERT_EQ(asset_registry().index_of("STATIC"), 0);
    EXPECT_EQ(rig.flow.state.models.picture_set, 1);
    EXPECT_EQ(rig.flow.state.models.overlay_set, 0);
    EXPECT_EQ(rig.fe().race_setup_byte, 0);

    // The selection's scene, a race's set loaded in its own, then the
    // attract step after the race: each through the screen modes.
    load_screen_models(rig.flow, screen_mode::selection);
    load_screen_models(rig.flow, screen_mode::race);
    front.load_object_loader("TRACKS/TRACK1");
    load_screen_models(rig.flow, screen_mode::attract_step);
    EXPECT_EQ(asset_registry().index_of("STATIC"), 0);
    EXPECT_EQ(asset_registry().index_of("TRACKS/TRACK1"), -1);
    // A car part missing from every set falls back to the attract's null
    // object instead of ending the program.
    model_ref found{};
    ASSERT_NO_THROW(found = find_object_in_loaders("CARBODY", 0, 0x7FFF, object_miss_placeholder));
    EXPECT_EQ(found.loader, 0);
}

TEST_F(attract_set_registry_test, a_new_session_starts_from_an_empty_library_with_only_the_attract_set_kept) {
    load_screen_models(rig.flow, screen_mode::attract);
    front.load_object_loader("TRACKS/TRACK1");
    load_screen_models(rig.flow, screen_mode::attract);
    EXPECT_EQ(asset_registry().size(), 1);
    EXPECT_EQ(asset_registry().persistent_count(), 1);
}

}  // namespace
}  // namespace tvl::test
