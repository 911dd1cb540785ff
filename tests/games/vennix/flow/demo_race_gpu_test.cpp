// The attract's demo race on the program's own front end, race loads and
// race calls, its model sets uploaded to lavapipe and its scene drawn by the
// frame renderer under the validation layer: 600 frames on the synthetic
// drive's track with the simulation periods stepping the drones, and no
// validation message.
#include <gtest/gtest.h>

#include <string>

#include "assets/upload/object_upload.h"
#include "base/current_game.h"
#include "fixtures/synthetic_track.h"
#include "games/vennix/flow/attract_steps.h"
#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/program_front_end.h"
#include "games/vennix/flow/program_race_calls.h"
#include "games/vennix/flow/program_race_loads.h"
#include "games/vennix/flow/screen_models.h"
#include "games/vennix/race/car_step_hooks.h"
#include "games/vennix/race/race_setup_state.h"
#include "input/sampled_inputs.h"
#include "render/passes/frame_rig.h"
#include "runtime/car_state.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/link/station_claim.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"
#include "runtime/simulation_thread.h"
#include "support/temp_folder.h"

namespace tvl::test {
namespace {

constexpr std::int32_t first_demo_step = 17;  // track 0
constexpr std::int64_t sim_period_ns = 4'000'000;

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
    fake_time time;
    time_source* previous_source = nullptr;
    vennix_car_step_hooks car_steps;
    sampled_inputs inputs;
    sim_thread_control control;

    demo_gpu_rig() {
        rig.fx.write("STATIC", one_square(std::string(null_object_name), white));
        rig.fx.write("HISCORE/LANG1", one_square("HS_LANG", white));
        rig.fx.write("HISCORE", one_square("HS", white));
        for (int type = 1; type <= 12; ++type)
            for (int colour = 1; colour <= 8; ++colour)
                rig.fx.write("CARS/CAR" + std::to_string(type) + "/COL" + std::to_string(colour),
                             one_square("CARBODY", blue));
        rig.fx.write("TRACKS/TRACK1", one_square("ROADSIGN", green));
        rig.fx.write("REFLECT1", one_square("SKY", cyan));
        for (const auto& [path, bytes] : fixtures::synthetic::vennix_track_files(0, {}))
            fixtures::write_bytes(rig.fx.data_folder() / path, bytes);

        current_game = game_vennix;
        vennix_race_setup = {};
        for (car_state& car : car_states) car = car_state{};
        race_globals.cars_ready = 0;
        race_globals.demo_race_active = 0;
        front.flow = &fe.flow;
        fe.flow.front = &front;
        fe.flow.race = &race;
        loads.save_folder = saves.path();
        fe.flow.race_loads = &loads;
        load_screen_models(fe.flow, screen_mode::attract);

        previous_source = &game_time().source();
        game_time().set_source(time);
        game_time().reset();
        register_game_hooks(game_vennix, &car_steps);
        control.clock = &game_time();
        control.inputs = &inputs;

        // This cabinet has its station number; the attract's next step is
        // the first demo race, for a minute.
        shared_station_claim().claimed_station_number = 2;
        attract_memory& a = fe.attract();
        a.step = first_demo_step;
        a.entered_step = -1;
        fe.flow.now_ms = fe.services.now;
        set_state_timer(fe.flow, 60000);
    }
    ~demo_gpu_rig() {
        start_stop_demo_race(fe.flow, false, false, -1);
        (void)rig.gpu.device->device.waitIdle();
        register_game_hooks(game_vennix, nullptr);
        shared_station_claim().claimed_station_number = station_claim::none;
        game_time().set_source(*previous_source);
        game_time().reset();
        race_globals.cars_ready = 0;
        race_globals.demo_race_active = 0;
        vennix_race_setup = {};
        for (car_state& car : car_states) car = car_state{};
        reset_road_pool();
        clear_asset_library(scene);
        current_game = game_launcher;
    }

    // A 16 ms frame: four simulation periods, the game's frame, then the
    // scene drawn.
    void frame() {
        for (int p = 0; p < 4; ++p) {
            time.advance(sim_period_ns);
            game_time().now_ms = game_time().now_ms.load() + 4;
            run_simulation_period(control, game_vennix);
        }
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
