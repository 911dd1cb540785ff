// The attract's model set at the start of a game, over the real asset
// registry: it outlives the scene changes of the selection, the race and the
// attract steps, so the attract after a race still finds its null object.
#include <gtest/gtest.h>

#include <stdexcept>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "assets/loader_fixture.h"
#include "base/current_game.h"
#include "games/vennix/flow/start_models.h"
#include "runtime/game_session.h"

namespace tvl::test {
namespace {

struct quiet_scene final : scene_services {
    void reset_scene() override {}
    void release_loader_gpu_data(std::int32_t) override {}
    void request_descriptor_reset(int) override {}
};

// Session services whose loads register catalogues in the process-wide
// registry, as the program's do.
class registry_session final : public session_services {
public:
    void open_launcher() override {}
    void start_audio_engine(std::uint8_t) override {}
    void reset_scene() override {}
    void clear_asset_library() override { tvl::clear_asset_library(scene); }
    void set_loader_origin(std::uint8_t, std::uint8_t) override {}
    std::uint8_t configured_variant() const override { return 0; }
    void load_object_loader(std::string_view folder) override { asset_library::acquire_loader(folder)->read_catalog(); }
    void mark_persistent_loaders() override { asset_registry().mark_persistent(); }
    std::filesystem::path save_folder() const override { return {}; }
    void load_sound_bank_set() override {}
    void send_volume_levels(bool) override {}
    void reset_sound_system() override {}

    quiet_scene scene;
};

class start_models_test : public ::testing::Test {
protected:
    start_models_test() {
        fixtures::catalog_description attract;
        attract.textures.push_back(plain_texture("SHADBLUR"));
        attract.objects.push_back(plain_object(std::string(null_object_name)));
        fx.write("STATIC", attract);
        fixtures::catalog_description race;
        race.textures.push_back(plain_texture("T"));
        race.objects.push_back(plain_object("ROADSIGN"));
        fx.write("TRACKS/TRACK1", race);
        tvl::clear_asset_library(services.scene);
        asset_registry().set_origin(fx.origin());
        current_game = game_vennix;
    }
    ~start_models_test() override {
        tvl::clear_asset_library(services.scene);
        asset_registry().set_origin({});
        current_game = game_launcher;
    }

    loader_fixture fx;
    registry_session services;
    screen_model_state models;
};

TEST_F(start_models_test, the_attract_set_outlives_the_scenes_of_selection_race_and_attract_steps) {
    load_start_models(services, nullptr, models);
    ASSERT_EQ(asset_registry().index_of("STATIC"), 0);
    EXPECT_EQ(models.picture_set, 1);

    // The selection's scene, a race's set loaded in its own, then the
    // attract step after the race begins another.
    for (int scene = 0; scene < 3; ++scene) {
        begin_scene(services.scene, nullptr, 0);
        if (scene == 1) services.load_object_loader("TRACKS/TRACK1");
    }
    EXPECT_EQ(asset_registry().index_of("STATIC"), 0);
    EXPECT_EQ(asset_registry().index_of("TRACKS/TRACK1"), -1);
    // A car part missing from every set falls back to the attract's null
    // object instead of ending the program.
    model_ref found{};
    ASSERT_NO_THROW(found = find_object_in_loaders("CARBODY", 0, 0x7FFF, object_miss_placeholder));
    EXPECT_EQ(found.loader, 0);
}

TEST_F(start_models_test, a_new_session_starts_from_an_empty_library_with_only_the_attract_set_kept) {
    load_start_models(services, nullptr, models);
    services.load_object_loader("TRACKS/TRACK1");
    load_start_models(services, nullptr, models);
    EXPECT_EQ(asset_registry().size(), 1);
    EXPECT_EQ(asset_registry().persistent_count(), 1);
}

}  // namespace
}  // namespace tvl::test
