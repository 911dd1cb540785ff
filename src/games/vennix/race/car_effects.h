#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assets/asset_refs.h"
#include "runtime/game_math.h"
#include "runtime/player_race_state.h"

namespace tvl {

class object_tree;
struct world_quad;
struct world_quad_table;

// How each car of the second game looks from frame to frame: the body
// swapping between its normal, hood-only and wrecked models, the brake
// lights, the wheels spinning and steering, the explosion flip-book, and the
// skid marks each wheel leaves as world quads. Main thread only.

namespace car_part {
inline constexpr std::size_t body = 0;
inline constexpr std::size_t brake = 1;
inline constexpr std::size_t explosion = 2;
inline constexpr std::size_t wheel0 = 3;  // wheels 0-3 at 3-6
inline constexpr std::size_t view0 = 7;   // three view objects at 7-9
inline constexpr std::size_t second_body = 10;
inline constexpr std::size_t count = 11;
}  // namespace car_part

// A car's own models: CARBODY, WHEEL, WBLUR, BRAKE, HOOD.
struct car_part_models {
    model_ref body{};
    model_ref wheel{};
    model_ref blur{};
    model_ref brake{};
    model_ref hood{};
};

// The shared effect models, in lookup order.
namespace effect_model {
inline constexpr std::size_t hulk = 0;
inline constexpr std::size_t blast1 = 5;  // CARBLAST1-15 at 5-19
inline constexpr std::size_t spark = 20;
inline constexpr std::size_t back_spark = 21;
inline constexpr std::size_t count = 22;
}  // namespace effect_model
extern const std::array<std::string_view, effect_model::count> effect_model_names;

// The body variant of a wreck.
inline constexpr int wreck_variant = 12;
inline constexpr std::size_t skid_node_count = 100;

// One wheel's mark in the making.
struct skid_tracker {
    std::int32_t node = -1;  // skid node index, -1 none
    vector3 start{};
    vector3 current{};
    float length_squared = 0.0f;  // 0 until the direction is established
    vector3 direction{};
    std::array<vector3, 4> corners{};  // trailing pair, then leading pair
};

struct skid_node {
    skid_node* next = nullptr;
    skid_node** prev = nullptr;
    std::int32_t quad = -1;  // index into the world quad table
    vector3 position{};
    std::int64_t time_ms = 0;
    std::uint8_t alpha = 0;
};

struct car_effects_state {
    static std::array<std::array<std::uint8_t, 4>, race_cars_used> full_skids() {
        std::array<std::array<std::uint8_t, 4>, race_cars_used> levels{};
        for (auto& car : levels) car.fill(255);
        return levels;
    }
    static std::array<std::array<std::int32_t, car_part::count>, race_record_count> no_parts() {
        std::array<std::array<std::int32_t, car_part::count>, race_record_count> p{};
        for (auto& row : p) row.fill(-1);
        return p;
    }
    // Node indices, -1 none.
    std::array<std::array<std::int32_t, car_part::count>, race_record_count> parts = no_parts();
    std::array<car_part_models, race_cars_used> models{};
    std::array<model_ref, effect_model::count> effect_models{};
    std::array<texture_ref, 5> spark_textures{};
    texture_ref shadow_texture{};
    texture_ref skid_texture{};
    texture_ref cloud_reflection{};
    texture_ref tunnel_reflection{};
    // Each car's model set (loader index; -1: any loader).
    std::array<std::int32_t, race_cars_used> car_loader{-1, -1, -1, -1, -1, -1, -1, -1};

    std::array<std::array<skid_tracker, 4>, race_cars_used> skids{};
    std::array<skid_node, skid_node_count> skid_pool{};
    skid_node* skid_free = nullptr;
    skid_node* skid_active = nullptr;
    // Each wheel's spin angle (radians within plus or minus 2 pi).
    std::array<std::array<float, 4>, race_cars_used> wheel_angle{};
    // The last reflection chosen per car (-1 none yet).
    std::array<std::int8_t, race_cars_used> reflection{-1, -1, -1, -1, -1, -1, -1, -1};
    float camera_shake = 0.0f;
    // Each wheel's larger skid level (0-255), which sets its marks' strength
    // for the viewed car and the drones; other cars' marks are full.
    // Until the skid sounds publish theirs, every mark is full.
    std::array<std::array<std::uint8_t, 4>, race_cars_used> skid_level = full_skids();

    // The frame's clock and settings.
    std::int64_t now_ms = 0;
    float frame_seconds = 0.0f;
    bool detail = true;       // the view callbacks and the sparks run
    bool lights_off = false;  // no brake lights
    object_tree* tree = nullptr;        // null: the scene
    world_quad_table* quads = nullptr;  // null: the games' table
};
car_effects_state& car_effects();

// Race load (load = true) looks the models and textures up; always resets
// the effect timers, the skid trackers and nodes, the part lists and the
// camera shake.
void bind_car_part_objects(car_effects_state& state, bool load);
// Stops every running effect timer (its node hidden), clears the skid
// trackers and rebuilds the skid node pool.
void reset_effect_timers(car_effects_state& state);
// Variant 12: the wreck; anything else: the normal body.
void set_car_body_variant(car_effects_state& state, int car, int variant);
void set_car_body_variant(int car, int variant);
// Installs an effect in slot `slot` of a car's effect timers.
void install_car_effect(int car, std::size_t slot, car_effect_callback callback, std::int32_t node,
                        std::int64_t data, std::int64_t now_ms);

// A crashed car's explosion flip-book, on its explosion node, in the effect
// slot after its wheels'.
inline constexpr std::size_t explosion_effect_slot = 9;
void start_vennix_car_explosion(int car, std::int64_t now_ms);

// The effect callbacks (run 1 advances, 0 stops).
void body_effect(car_effect_slot& slot, int run);
void brake_light_effect(car_effect_slot& slot, int run);
void wheel_effect(car_effect_slot& slot, int run);
void vennix_car_explosion_effect(car_effect_slot& slot, int run);

// The car's sparks (data 0 first side, 1 second side, 2 rear) and its
// shadow (data: its world quad's index, claimed by attach_car_shadow).
void spark_effect(car_effect_slot& slot, int run);
void car_shadow_effect(car_effect_slot& slot, int run);
// Claims a world quad for the car's shadow and installs its callback in
// `slot`; false when the quads are all taken.
bool attach_car_shadow(car_effects_state& state, int car, std::size_t slot, std::int64_t now_ms);

// A wheel's skid mark: continued, finished or started.
void update_skid_mark(car_effects_state& state, int car, int wheel, bool skidding);

// The car's frame: its timers, emitters and skid marks.
void vennix_update_car_effects(car_effects_state& state, int car);

}  // namespace tvl
