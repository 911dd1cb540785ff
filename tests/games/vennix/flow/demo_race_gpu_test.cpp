// The attract's demo race on the program's own front end, race loads and
// race calls, its model sets uploaded to lavapipe and its scene drawn by the
// frame renderer under the validation layer: 600 frames on the synthetic
// drive's track with the simulation periods stepping the drones, and no
// validation message.
#include <gtest/gtest.h>

#include <string>

#include "assets/upload/object_upload.h"
#include "base/current_game.h"
#include "games/vennix/flow/attract_steps.h"
#include "games/vennix/flow/demo_race_fixture.h"
#include "games/vennix/flow/program_front_end.h"
#include "games/vennix/flow/program_race_calls.h"
#include "games/vennix/flow/program_race_loads.h"
#include "games/vennix/flow/screen_models.h"
#include "render/passes/frame_rig.h"
#include "runtime/link/station_claim.h"
#include "runtime/road/road_block.h"
#include "support/temp_folder.h"

namespace tvl::test {
namespace {

// Dropping a loader lets its meshes and textures go, as the program does.
struct gpu_scene final : scene_services {
    explicit gpu_scene(frame_rig& r) : rig(r) {}
    void reset_scene() override {}
    void release_loader_gpu_data(std::int32_t loader) override {
        if (loader < 0 || loader >= texture_set_count) return;
        rig.meshes.release_loader(loader, rig.queues.retirement_queue());
        release_loader_textures(&rig.textures, &rig.plans, loader);
    }
    void request_descriptor_reset(int) override {}
    frame_rig& rig;
};

catalog_description one_square(const std::string& object, std::uint16_t texel) {
    catalog_description d;
    d.game = 2;
    d.textures = {solid_texture("T", texel)};
    d.objects = {square(object, 0xFFFFFFFFu, 0)};
    return d;
}

struct demo_gpu_rig {
    empty_library library;
    frame_rig rig{true, {&asset_registry(), &scene_tree(), nullptr}};
    gpu_scene scene{rig};
    temp_folder saves;
    front_end_rig fe;
    program_front_end front{&scene, nullptr, nullptr};
    program_race_calls race{nullptr, nullptr, saves.path()};
    program_race_loads loads{nullptr, nullptr, nullptr};
    demo_race_periods periods;

    demo_gpu_rig() {
        write_demo_race_folder(rig.fx.data_folder(), [this](const std::string& folder, const std::string& object) {
            rig.fx.write(folder, one_square(object, folder.rfind("CARS/", 0) == 0 ? blue : white));
        });
        front.flow = &fe.flow;
        connect_demo_race(fe, front, race, loads, saves.path());
        // This cabinet has its station number.
        shared_station_claim().claimed_station_number = 2;
        queue_first_demo_step(fe);
    }
    ~demo_gpu_rig() {
        start_stop_demo_race(fe.flow, false, false, -1);
        (void)rig.gpu.device->device.waitIdle();
        shared_station_claim().claimed_station_number = station_claim::none;
        clear_demo_race_globals();
        reset_road_pool();
        clear_asset_library(scene);
        current_game = game_launcher;
    }

    // A 16 ms frame: four simulation periods, the game's frame, then the
    // scene drawn.
    void frame() {
        periods.run_frame();
        fe.frame();
        rig.frame(game_vennix);
    }
};

TEST(demo_race_gpu, a_demo_race_draws_600_frames_without_a_validation_message) {
    demo_gpu_rig g;
    g.frame();
    ASSERT_EQ(race_globals.demo_race_active.load(), 1) << "the demo step started its race";
    EXPECT_EQ(race_globals.cars_ready.load(), 1);
    EXPECT_GE(asset_registry().index_of("TRACKS/TRACK1"), 0) << "the track's set was uploaded";
    for (int n = 1; n < 600; ++n) ASSERT_NO_THROW(g.frame()) << "frame " << n;
    EXPECT_EQ(race_globals.demo_race_active.load(), 1);
    EXPECT_EQ(g.rig.gpu.validation_errors(), 0);
    for (const auto& m : g.rig.gpu.validation_messages()) ADD_FAILURE() << m;
}

}  // namespace
}  // namespace tvl::test
