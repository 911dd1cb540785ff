#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "assets/asset_library.h"
#include "assets/catalog_records.h"
#include "games/ostrel/cars/effect_instances.h"
#include "games/ostrel/link/world_object_link.h"
#include "runtime/game_math.h"

namespace tvl {

struct world_object;
// A hit on an object by the car of a player slot.
using world_object_hit = void (*)(world_object& object, std::int32_t player_slot);

// A scripted object of the track's scenery, made when the scene tree creates
// a node whose model carries an attachment record naming its type.
struct world_object {
    world_object* group_next = nullptr;
    attachment_record attachment{};
    std::uint8_t has_attachment = 0;
    std::int32_t node = -1;
    vector3 position{};  // simulation axes
    matrix3 rotation{};  // the node's rotation rows
    vector3 velocity{};
    vector3 spin{};      // radians per frame
    vector3 extra{};     // the third vector a linked cabinet publishes
    std::uint16_t value_a = 0;
    std::uint16_t value_b = 0;
    std::int16_t param = -1;
    std::int16_t model_index = -1;  // car_model_refs entry shown, -1 none
    float radius = 0.0f;
    world_object_hit on_hit = nullptr;
    effect_callback on_animate = nullptr;
    std::uint8_t armed = 0;
    std::int16_t base_model = -1;
    std::int16_t frame_count = 0;
    float squared_distance = 0.0f;  // of the viewed car, kept by the race update

    std::int16_t group() const { return static_cast<std::int16_t>(attachment.word_at(8)); }
    std::int16_t parameter() const { return static_cast<std::int16_t>(attachment.word_at(10)); }
};

struct world_object_group {
    std::int16_t count = 0;
    float radius = 0.0f;
    float distance = 9999999.0f;
    vector3 centre{};
    vector3 min{};
    vector3 max{};
    world_object* first = nullptr;
    world_object* last = nullptr;
};

inline constexpr std::size_t world_object_capacity = 300;
inline constexpr std::size_t world_group_capacity = 30;
inline constexpr std::size_t world_object_type_count = 25;
inline constexpr std::size_t sound_emitter_limit = 19;

// The world objects of the running track. Main thread, but for the link's
// car-state intake, which only queues published states (`pending_mutex`).
struct world_object_table final : world_object_link {
    std::array<world_object, world_object_capacity> objects{};
    std::int16_t count = 0;
    std::array<world_object_group, world_group_capacity> groups{};
    std::int16_t group_count = 0;
    world_object* active_fog = nullptr;
    std::int32_t final_lap_node = -1;
    std::int32_t final_lap_count = 0;

    // Published states a linked cabinet sent, applied by the next frame.
    std::mutex pending_mutex;
    std::vector<std::pair<std::size_t, world_object_link_state>> pending;
    std::atomic<std::int16_t> published_count{0};

    std::size_t object_capacity() const override;
    void fire_object_event(std::size_t index, std::uint32_t argument) override;
    void apply_object_state(std::size_t index, const world_object_link_state& state) override;
};

world_object_table& world_objects();

// How world objects reach the cabinet link: an object event (id 29) for a
// member of a fired group (this cabinet receives it too).
inline void (*send_world_object_event)(std::uint16_t index, std::uint32_t player_slot) = nullptr;

// The 25 create handlers, by callback number.
const std::array<scene_attach_callback, world_object_type_count>& world_object_types();
// Begins a scene with the world object types installed, then resets every
// record, group, the fog object and the final-lap node. Main thread.
void register_world_object_types(scene_services& services);
// The reset of the records alone (the scene is begun elsewhere).
void reset_world_objects();

// Every object with a node and a model shows its first frame (the meter's
// front faces only), once the race's models are known.
void show_world_object_models();
// Published states of linked cabinets written into their objects and nodes.
void apply_linked_object_states();

// Hit callbacks.
void start_object_animation(world_object& o, std::int32_t player_slot);
void turn_and_start_object_animation(world_object& o, std::int32_t player_slot);
void knock_object_away(world_object& o, std::int32_t player_slot);
void fire_object_group(world_object& o, std::int32_t player_slot);
void collect_time_bonus(world_object& o, std::int32_t player_slot);

// Animation callbacks.
void animate_flying_object(effect_instance& e, int active);
void step_object_frames(effect_instance& e, int active);
void step_meter_frames(effect_instance& e, int active);
void step_window_frames(effect_instance& e, int active);
void step_crowd_frames(effect_instance& e, int active);
void loop_flag_frames(effect_instance& e, int active);

// The last lap's change of scenery, once per race: the node a world object
// registered for it (callback 21) shows the finish-line copy of its model
// that the track folder's loader made, and the registration is cleared.
// Nothing happens while either is missing, or when the copy is not an
// object of the node's own loader. Main thread.
void change_final_lap_world();

// The index of an object in the table, -1 for none.
std::int32_t world_object_index(const world_object& o);

}  // namespace tvl
