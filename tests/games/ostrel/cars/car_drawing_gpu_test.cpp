// A synthetic first-game car drawn by the frame renderer on lavapipe under
// the validation layer: its body and wheels as its effect callbacks place
// them, its shadow and a skid mark as world quads, probed where the test
// put them.
#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/asset_lookup.h"
#include "games/ostrel/cars/car_effects.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/cars/effect_instances.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/sound/car_sounds.h"
#include "render/passes/frame_rig.h"
#include "runtime/fading_quads.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

using namespace tvl::test;

// The car folder: a red body, green wheels; a blue shadow and a yellow skid mark.
catalog_description car_folder() {
    catalog_description d;
    d.game = 2;
    d.textures = {solid_texture("WHITE", white), solid_texture("SHADBLUR", blue), solid_texture("SKID04", yellow)};
    d.objects = {square("TEMPFRAME1", 0xFFFF0000u, 0), square("TEMPWHEEL0", 0xFF00FF00u, 0)};
    return d;
}

void run_effect_slots(std::int32_t slot) {
    for (car_effect_slot& e : player_race_states[static_cast<std::size_t>(slot)].effect_slot)
        if (e.callback != nullptr) e.callback(e, 1);
}

TEST(car_drawing_gpu, a_car_shows_its_body_wheels_shadow_and_skid_mark_where_they_were_put) {
    loader_registry& registry = asset_registry();
    const loader_origin saved_origin = registry.origin();
    frame_rig rig(true, {&registry, &scene_tree(), &world_quads});
    rig.fx.write("CARS/CAR1/COL1", car_folder());
    registry.set_origin(rig.fx.origin());
    const std::int32_t folder = load_object_loader(registry, rig.meshes, "CARS/CAR1/COL1", true);
    ASSERT_GE(folder, 0);

    // The car's models and textures as the race's look-up finds them.
    car_model_refs.fill(model_ref{});
    effect_textures.fill(texture_ref{});
    car_model_refs[static_cast<std::size_t>(car_part_entry(0, car_part::frame))] = find_object(registry, "TEMPFRAME1");
    car_model_refs[static_cast<std::size_t>(car_part_entry(0, car_part::wheel))] = find_object(registry, "TEMPWHEEL0");
    for (std::int32_t t : {effect_texture::shadow, effect_texture::skid})
        effect_textures[static_cast<std::size_t>(t)] = find_texture(registry, effect_texture_name(t), texture_miss_throw)->ref;
    fading_quads skids(98);
    ostrel_effects = {};
    ostrel_effects.skid_fades = &skids;
    effect_instances.reset();
    player_race_states = {};
    ostrel_players = {};
    ostrel_view = ostrel_race_view{};
    ostrel_race_options = {};
    race_globals.viewed_car = 7;
    race_globals.demo_race_active = 1;  // no exhaust flames

    create_car_parts(0, true);
    attach_car_effects(0);
    ASSERT_TRUE(attach_car_shadow(0, 1000));

    // Seen from 11 units above, looking down: screen right is x, screen up is z.
    camera.rows = {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 11, 0, 1}}};
    // The body lies flat one unit up (its square's y along the world's z).
    object_tree_node& body = scene_tree().node(ostrel_car_parts[0].nodes[car_node::body]);
    body.transform = {{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 1, 0, 1}}};
    player_race_state& p = player_race_states[0];
    // Wheels 3 to either side of the body (simulation y is the body's right).
    p.wheel_offset = {{{0, 3, 0}, {0, -3, 0}, {0, 3, 0}, {0, -3, 0}}};
    p.orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    car_frame_copy& copy = ostrel_view.cars[0];
    copy.wheel_radius = {0.5f, 0.5f, 0.5f, 0.5f};
    copy.car_status = -1;

    // A skid mark laid by wheel 2 from z -5 to 5 at x -6.
    ostrel_car_sound_state().skid_marks[0] = {255, 255, 255, 255};
    p.wheel_position[2] = {-6.0f, 0.5f, -5.0f};
    update_skid_mark(0, 2, true, 1000);
    p.wheel_position[2] = {-6.0f, 0.5f, 5.0f};
    update_skid_mark(0, 2, true, 1016);
    // The shadow from four wheel contacts 4 from the centre, on the ground.
    p.wheel_position = {{{4, 0.5f, 4}, {-4, 0.5f, 4}, {4, 0.5f, -4}, {-4, 0.5f, -4}}};
    run_effect_slots(0);

    const auto pixels = rig.frame(1, true);
    expect_colour(rig.at(pixels, 80, 60), {255, 0, 0}, "body");
    expect_colour(rig.at(pixels, 104, 60), {0, 255, 0}, "right wheels");
    expect_colour(rig.at(pixels, 56, 60), {0, 255, 0}, "left wheels");
    // The shadow is 0.92 opaque over black; the skid mark nearly opaque.
    expect_colour(rig.at(pixels, 80, 34), {0, 0, 235}, "shadow");
    expect_colour(rig.at(pixels, 36, 60), {254, 254, 0}, "skid mark");
    expect_colour(rig.at(pixels, 150, 10), {0, 0, 0}, "nothing");

    // A hidden car (the viewed car in the cockpit) has no shadow.
    race_globals.viewed_car = 0;
    view_mode = race_view_mode::cockpit;
    run_effect_slots(0);
    const auto inside = rig.frame(1, true);
    expect_colour(rig.at(inside, 80, 34), {0, 0, 0}, "no shadow in the cockpit");
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
    for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;

    release_race_effects();
    ostrel_effects = {};
    race_globals.demo_race_active = 0;
    view_mode = race_view_mode::smooth_chase;
    car_model_refs.fill(model_ref{});
    registry.set_origin(saved_origin);
}

}  // namespace
}  // namespace tvl
