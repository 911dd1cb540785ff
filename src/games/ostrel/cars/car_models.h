#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "assets/asset_refs.h"

namespace tvl {

// The first game's car and track models, found by name once per scene: 29
// parts for each of 12 car folders ("TEMP" + a part suffix, looked up in the
// folder's own loader), then the track's further objects (explosion frames,
// puffs, world objects' frames...).
inline constexpr std::int32_t car_part_kinds = 29;
inline constexpr std::int32_t car_folder_count = 12;
inline constexpr std::int32_t further_models_first = car_part_kinds * car_folder_count;  // 348
inline constexpr std::int32_t car_model_count = 551;

// Indices of the further objects the car and world code name.
namespace car_model {
inline constexpr std::int32_t hulk = 348;
inline constexpr std::int32_t car_blast = 356;  // 15 frames
inline constexpr std::int32_t spark = 371;      // exhaust flame
inline constexpr std::int32_t smoke = 372;      // 16 frames each of the puffs
inline constexpr std::int32_t smoke_fast = 388;
inline constexpr std::int32_t smoke_dark = 404;
inline constexpr std::int32_t dust = 420;
inline constexpr std::int32_t splash = 436;
inline constexpr std::int32_t cone = 452;
inline constexpr std::int32_t cone_knocked = 453;
inline constexpr std::int32_t meter = 454;
inline constexpr std::int32_t tree_munch = 459;
inline constexpr std::int32_t tree_hit = 465;  // four groups of three
inline constexpr std::int32_t window_a = 477;
inline constexpr std::int32_t window_b = 484;
inline constexpr std::int32_t post_munch = 491;  // two frames each of three kinds
inline constexpr std::int32_t fence = 497;
inline constexpr std::int32_t crowd = 509;  // three groups of four
inline constexpr std::int32_t flag1 = 521;  // ten frames each
inline constexpr std::int32_t flag2 = 531;
inline constexpr std::int32_t flag3 = 541;
}  // namespace car_model

// Part kinds of a car folder (k of "TEMP" + suffix).
namespace car_part {
inline constexpr std::int32_t frame = 0, wheel = 1, wheel_blur = 2, brakes = 3, wheel_detail = 4, hood_left = 8,
                              hood_right = 9, corner_fr = 14, corner_fl = 17, corner_rr = 20, corner_rl = 23, roof = 26;
}

// The name of model entry i (0 to 550): "TEMP" + suffix for the car parts.
std::string car_model_name(std::int32_t index);
// The model entry of part kind k of car folder `folder`.
constexpr std::int32_t car_part_entry(std::int32_t folder, std::int32_t k) { return folder * car_part_kinds + k; }

inline std::array<model_ref, car_model_count> car_model_refs{};

// The effect textures: exhaust flame levels, the shadow, the skid mark,
// the dark smoke's fireballs and the reflection maps.
namespace effect_texture {
inline constexpr std::int32_t flame = 0;  // 6 levels
inline constexpr std::int32_t shadow = 6;
inline constexpr std::int32_t skid = 7;
inline constexpr std::int32_t fireball = 8;  // 24 of them
inline constexpr std::int32_t black_cloud = 32, white_cloud = 33, black_tunnel = 34, white_tunnel = 35,
                              black_tunnel2 = 36, white_tunnel2 = 37, white_cloud_a = 38;
inline constexpr std::int32_t count = 39;
}  // namespace effect_texture

std::string effect_texture_name(std::int32_t index);
// The fireball texture of dark-smoke step n (0-31): its own, or FBALL30.
std::int32_t fireball_texture(std::int32_t n);
inline std::array<texture_ref, effect_texture::count> effect_textures{};

// The loader index of each car folder (link slots 0-7 in a race, the twelve
// showroom cars in the front end), -1 while not loaded; written by the
// folder loading.
inline std::array<std::int32_t, car_folder_count> car_folder_loaders{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// The scene nodes of each player slot's car (0-11).
namespace car_node {
inline constexpr std::int32_t body = 0, hood = 1, brake_lights = 2, blast = 3, wheel_detail = 4, wheel = 8,
                              corner = 12, roof = 16, puff = 17, marker = 65, flame = 66;
inline constexpr std::int32_t puff_count = 48;
inline constexpr std::int32_t count = 69;
}  // namespace car_node

struct car_parts {
    std::array<std::int32_t, car_node::count> nodes{};
    std::uint8_t detail = 0;  // 0 detailed, 2 plain (a showroom car)
    std::int32_t puff_ring = 0;  // the next puff node
};
inline std::array<car_parts, car_folder_count> ostrel_car_parts{};

// A damage model set: 0-11 the car types, 12 the wreck.
inline constexpr std::int32_t wrecked_model_set = 12;

// Looks every model and effect texture up (`for_race`: the race's car
// folders and the track's objects, else the twelve showroom folders with no
// track objects), shows the world objects' first frames, and starts the
// scene's effects afresh (effect pool, skid marks, car nodes). Main thread.
void resolve_car_models(bool for_race);

// Builds the scene nodes of one slot's car (0-11): body, parts, and with
// `detailed` the exhaust flames, with their reflections.
void create_car_parts(std::int32_t slot, bool detailed);
// The reflection maps of a car's parts.
void set_car_reflections(std::int32_t slot, std::int32_t wheel_texture, std::int32_t body_texture, float amount);
// Shows the car's models for its damage: `set` 12 is the wreck; `refresh` 0
// shows no damage at all. Holds the game mutex for the car record.
void apply_car_damage_models(std::int32_t slot, std::int32_t set, std::int32_t refresh);

}  // namespace tvl
