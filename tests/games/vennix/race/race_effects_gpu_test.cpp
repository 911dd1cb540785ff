// The second game's race effects drawn by the frame renderer on lavapipe
// under the validation layer: a particle in the overlay list, a skid mark
// and a car's shadow as world quads, probed where the test put them.
#include <gtest/gtest.h>

#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/particles.h"
#include "render/passes/frame_rig.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

using namespace tvl::test;

TEST(race_effects_gpu, a_particle_a_skid_mark_and_a_shadow_appear_where_they_were_put) {
    frame_rig rig(true);
    // The rig's scene folder: green for the particle, blue shadow, yellow skid mark.
    const texture_ref green_texture{rig.loader, tex_green};

    car_states = {};
    player_race_states = {};
    race_globals.viewed_car = 7;
    car_effects_state& effects = car_effects();
    effects = car_effects_state{};
    effects.quads = &rig.quads;
    effects.tree = &rig.tree;
    effects.shadow_texture = {rig.loader, tex_blue};
    effects.skid_texture = {rig.loader, tex_yellow};
    reset_effect_timers(effects);

    // Seen from 11 units above, looking down: screen right is x, screen up is z.
    camera.rows = {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 11, 0, 1}}};

    // Car 1's shadow under four wheels 4 from its centre, on the ground.
    car_states[1].car_status = -1;
    player_race_states[1].wheel_position = {{{4, 0.5f, 4}, {-4, 0.5f, 4}, {4, 0.5f, -4}, {-4, 0.5f, -4}}};
    ASSERT_TRUE(attach_car_shadow(effects, 1, 9, 0));
    player_race_states[1].effect_slot[9].callback(player_race_states[1].effect_slot[9], 1);

    // A skid mark of car 2's wheel 0 from z -5 to 5 at x -6 (its partner 2 units left).
    car_states[2].car_status = -1;
    auto wheels_at = [](float z) {
        player_race_states[2].wheel_position[0] = {-6.0f, 0.5f, z};
        player_race_states[2].wheel_position[1] = {-8.0f, 0.5f, z};
    };
    wheels_at(-5.0f);
    update_skid_mark(effects, 2, 0, true);
    wheels_at(5.0f);
    update_skid_mark(effects, 2, 0, true);

    // A spark particle of size 1 at x 6, 10 units below the camera, centred on row 60.
    auto particles = std::make_unique<particle_system>();
    init_particles(*particles, [](std::string_view) { return texture_ref{}; });
    particles->textures[particle_kind::spark] = green_texture;
    particle* p = spawn_particle(*particles, particle_kind::spark);
    ASSERT_NE(p, nullptr);
    p->position = {6.0f, 1.0f, -1.0f};
    p->velocity = {};
    p->acceleration = {};
    p->fade_rate = 0.0f;  // stays fully alive
    p->size = 1.0f;
    particle_view view;
    view.position = {0, 11, 0};
    view.right = {1, 0, 0};
    view.up = {0, 0, 1};
    view.forward = {0, -1, 0};
    view.scale_x = view.scale_y = 80.0f;
    view.centre_x = 80.0f;
    view.centre_y = 60.0f;
    view.width = static_cast<float>(width);
    view.height = static_cast<float>(height);
    rig.tick = [&](overlay_draw_list& list) { step_and_draw_particles(*particles, 0.0f, view, list); };
    // The scene needs a root to be drawn at all.
    rig.tree.create_node_at_origin({-1, -1}, -1, 0);

    const auto pixels = rig.frame(2, true);
    expect_colour(rig.at(pixels, 128, 60), {0, 255, 0}, "particle");
    // The shadow is 0.92 opaque over black; the skid mark nearly opaque.
    expect_colour(rig.at(pixels, 80, 60), {0, 0, 235}, "shadow");
    expect_colour(rig.at(pixels, 34, 60), {254, 254, 0}, "skid mark");
    expect_colour(rig.at(pixels, 150, 10), {0, 0, 0}, "nothing");
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
    for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;

    rig.tick = nullptr;
    reset_effect_timers(effects);
    effects = car_effects_state{};
    car_states = {};
    player_race_states = {};
    race_globals.viewed_car = 0;
}

}  // namespace
}  // namespace tvl
