/*
 * Draws what surrounds a racing car: lights, flames, wheels, panels, blast, shadow, puffs and skid
 * marks. attach_car_effects() fills a car's slots with callbacks, and ostrel_update_car_effects()
 * calls them with 1 to advance; a call with 0 hides or retires the effect. Puffs run apart from
 * the slots, in a shared pool stepped by run_live_effects(), while shadows and skid marks are
 * quads in the world table. Both update functions set effect_now_ms before the callbacks that read
 * it. A car's nodes must exist before its slots are attached, because the slots copy the node
 * indices.
 */
#include "games/ostrel/cars/car_effects.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

#include "assets/object_tree.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/cars/effect_instances.h"
#include "games/ostrel/ostrel_random.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/sound/car_sounds.h"
#include "runtime/camera/camera_views.h"
#include "runtime/camera_state.h"
#include "runtime/car_damage_bits.h"
#include "runtime/fading_quads.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"
#include "runtime/skid_marks.h"
#include "runtime/world_quad_table.h"
#include "runtime/running_game_settings.h"

namespace tvl {

namespace {

// Effect slots of a car.
namespace effect_slot_index {
// First slot of each run: flames take 1 to 3, wheels 4 to 7, panels 9 to 13 and wheel details 14
// to 17. attach_car_effects() leaves slot 8 empty, so free_slot() can hand it to a blast or a
// shadow.
constexpr std::int32_t brake_lights = 0, flame = 1, wheel = 4, panel = 9, wheel_detail = 14, body = 18;
}

constexpr std::int64_t blast_frame_ms = 40;
constexpr std::int32_t blast_frames = 15;
// The wreck shows from the seventh step (280 ms); after sixteen steps the
// blast is gone.
constexpr std::int32_t blast_wreck_frame = 7;
constexpr std::int32_t blast_end_frame = 16;
constexpr std::int16_t off_the_ground = 6;
// In radians per second, about ten turns; from here on wheel() shows the blurred model.
constexpr float blur_spin = 64.0f;
constexpr std::uint8_t ghost_opacity = 96;
constexpr std::uint8_t ghost_panel_opacity = 80;
constexpr float puff_min_speed = 10.0f;
constexpr float fast_puff_speed = 60.0f;
constexpr std::int32_t puff_frames = 15;
constexpr std::int32_t short_puff_frames = 5;
constexpr std::int32_t dark_puff_frames = 23;
constexpr std::int32_t puff_model_frames = 16;
// Skid marks lie 0.8 above the wheels' contacts; the shadow just above them.
constexpr float skid_lift = 0.8f;
constexpr float shadow_lift = 0.05f;

// Null for an index outside the tree. The helpers below go through this, so a part without a node
// is skipped quietly.
object_tree_node* node_at(std::int32_t index) {
    return index >= 0 && index < object_tree_capacity ? &scene_tree().node(index) : nullptr;
}

std::int32_t part_index(std::int32_t slot, std::int32_t which) {
    return ostrel_car_parts[static_cast<std::size_t>(slot)].nodes[static_cast<std::size_t>(which)];
}

bool is_viewed(std::int32_t slot) { return slot == race_globals.viewed_car.load(); }
// Modes 1 and 2 both count as inside the car. body() tells them apart: 1 hides body and hood, 2
// keeps the hood.
bool in_car_view(std::int32_t slot) { return is_viewed(slot) && (view_mode == 1 || view_mode == 2); }

// Cars without a frame copy get a shared blank one. Slots can be attached up to car_folder_count,
// while the copies are only indexed below race_cars_used.
const car_frame_copy& frame_of(std::int32_t slot) {
    static const car_frame_copy none{};
    return slot >= 0 && slot < static_cast<std::int32_t>(race_cars_used) ? ostrel_view.cars[static_cast<std::size_t>(slot)]
                                                                        : none;
}

// Unlike frame_of() this does not check the slot, so callers must have done so.
const player_race_state& player_of(std::int32_t slot) { return player_race_states[static_cast<std::size_t>(slot)]; }

// A ghost is see-through (a flying one invisible), anything else opaque.
std::uint8_t ghost_opacity_of(std::int32_t slot, std::uint8_t ghost) {
    // The hidden bit marks a ghost. With it set, a car_status of 0 or more gives 0 and a negative
    // one gives `ghost`; without it the result is 255.
    if ((player_of(slot).damage & car_damage::hidden) == 0) return 255;
    const car_frame_copy& c = frame_of(slot);
    if (c.car_status >= 0) return 0;
    return ghost;
}

void set_opacity(std::int32_t index, std::uint8_t opacity) {
    if (object_tree_node* n = node_at(index)) {
        n->opacity = opacity;
        n->flags |= node_flag::uses_opacity;
    }
}

// Changes the model only, not whether the node is visible. An entry outside the table leaves the
// old model in place.
void show_entry(std::int32_t index, std::int32_t entry) {
    if (object_tree_node* n = node_at(index))
        if (entry >= 0 && entry < car_model_count) n->model = car_model_refs[static_cast<std::size_t>(entry)];
}

void show(std::int32_t index, bool shown) {
    if (node_at(index) == nullptr) return;
    if (shown)
        scene_tree().show(index, 0);
    else
        scene_tree().hide(index, 1);
}

void set_local(object_tree_node& n, const std::array<vector3, 3>& rows, const vector3& position) {
    // The first three rows hold the axes and the fourth the position, so a point is transformed as
    // a row vector.
    for (std::size_t r = 0; r < 3; ++r) n.transform[r] = {rows[r][0], rows[r][1], rows[r][2], 0.0f};
    n.transform[3] = {position[0], position[1], position[2], 1.0f};
}

float random_unit() { return static_cast<float>(ostrel_random().next()) / 32767.0f; }

// With damage display off this is 0 for any zone, which makes the callers pick the undamaged
// models.
std::int32_t corner_level(std::int32_t slot, int zone) {
    return running_game_settings.show_damage.load() != 0 ? static_cast<std::int32_t>(car_damage::zone_level(player_of(slot).damage, zone))
                                                : 0;
}

// ---- Effect slot callbacks --------------------------------------------

void brake_lights(car_effect_slot& e, int active) {
    if (active == 0) {
        show(e.node_index, false);
        return;
    }
    const std::int32_t s = e.player_slot;
    const std::uint32_t damage = player_of(s).damage;
    bool on = (damage & car_damage::braking) != 0 && ostrel_flags.race_time_expired.load() == 0 &&
              (damage & car_damage::wrecked) == 0 && !in_car_view(s);
    // When damage is shown, a single bit in the top byte of the damage word, such as 0x01000000,
    // is enough to keep the lights dark.
    if (running_game_settings.show_damage.load() != 0 && (damage & 0xFF000000u) != 0) on = false;
    show(e.node_index, on);
}

// Exhaust points: left, right, behind (body axes of the drawing: right, up, forward).
constexpr std::array<vector3, 3> exhaust_points{{{-0.6f, 0.4f, -2.2f}, {0.6f, 0.4f, -2.2f}, {0.0f, 0.4f, -2.4f}}};

// The counter is the flame's strength: -1 is out, 0 to 5 pick one of six textures. The parameter
// says which exhaust point the flame sits at.
void exhaust_flame(car_effect_slot& e, int active) {
    const std::int32_t s = e.player_slot;
    const std::int32_t which = static_cast<std::int32_t>(e.parameter);
    if (active == 0) {
        e.counter = -1;
        show(e.node_index, false);
        return;
    }
    const car_frame_copy& c = frame_of(s);
    const bool rear = which == 2;
    const bool burning = c.throttle > 0.9f && c.engine_torque > 0.0f && c.speed > (rear ? 3.0f : 5.0f);
    if (burning) {
        // A new flame grows through 0, 1 and 2, then flickers at random between 2 and 5. Off the
        // throttle it loses one per call, so a flame at 5 disappears on the sixth.
        e.counter = e.counter < 2 ? e.counter + 1 : 2 + static_cast<std::int32_t>(ostrel_random().next() % 4);
    } else {
        e.counter -= 1;
    }
    object_tree_node* n = node_at(e.node_index);
    if (n == nullptr) return;
    if (e.counter < 0) {
        // Held at -1, since a counter that kept sinking would delay the next flame by as many
        // calls.
        e.counter = -1;
        show(e.node_index, false);
        return;
    }
    set_local(*n, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, exhaust_points[static_cast<std::size_t>(std::clamp(which, 0, 2))]);
    n->set2_override = effect_textures[static_cast<std::size_t>(effect_texture::flame + std::min(e.counter, 5))].texture;
    show(e.node_index, true);
}

void wheel(car_effect_slot& e, int active) {
    if (active == 0) {
        show(e.node_index, false);
        return;
    }
    const std::int32_t s = e.player_slot;
    const std::int32_t w = static_cast<std::int32_t>(e.parameter);
    const auto wi = static_cast<std::size_t>(w);
    const player_race_state& p = player_of(s);
    const car_frame_copy& c = frame_of(s);
    object_tree_node* n = node_at(e.node_index);
    if (n == nullptr) return;

    const bool left = (w & 1) != 0;
    float spin = p.wheel_spin[wi];
    // A tiny spin counts as none, so a standing wheel does not creep.
    if (std::fabs(spin) < 0.015f) spin = 0.0f;
    // A time of 0 means the slot has not run yet; counting from it would turn the wheel by the
    // whole clock value.
    const std::int64_t elapsed = e.time_ms != 0 ? effect_now_ms - e.time_ms : 0;
    e.time_ms = effect_now_ms;
    // The slot's 64-bit data field carries the bits of a double, so the angle survives between
    // calls. Bits that form no finite number restart it at 0.
    double angle = std::bit_cast<double>(e.data);
    if (!std::isfinite(angle)) angle = 0.0;
    // A spin of 10 over 16 ms adds 0.16 radians. Left wheels subtract instead, because their model
    // is turned half round below and would otherwise roll backwards. The wrap to one turn keeps
    // the angle precise once it becomes a float.
    angle = std::fmod(angle + (left ? -1.0 : 1.0) * spin * static_cast<double>(elapsed) * 0.001, 2.0 * std::numbers::pi);
    e.data = std::bit_cast<std::int64_t>(angle);
    show_entry(e.node_index, car_part_entry(s, std::fabs(spin) >= blur_spin ? car_part::wheel_blur : car_part::wheel));

    float height = c.compression_offset[wi];
    if (p.surface_kind[wi] == 1) {
        // The shake grows with speed up to 12: the factor is 0.3 at speed 6 and 0.6 from 12 on,
        // with the random part centred on zero.
        const float jitter = (random_unit() - 0.5f) * std::min(0.6f, c.speed / 20.0f);
        height += jitter;
        // The viewed car's shaking wheels also feed the road bump. Each one lets the old value
        // decay to three quarters before adding its own jitter, and the result stops at -0.8.
        if (is_viewed(s)) ostrel_view.road_bump = std::max(-0.8f, ostrel_view.road_bump * 0.75f + jitter);
    }
    // Only wheels 0 and 1 follow the steering; the half turn makes a left wheel's outer side face
    // outwards.
    const float steer = w < 2 ? c.steer_angle : 0.0f;
    const float turn = steer + (left ? static_cast<float>(std::numbers::pi) : 0.0f);
    const float ca = std::cos(static_cast<float>(angle)), sa = std::sin(static_cast<float>(angle));
    const float cb = std::cos(turn), sb = std::sin(turn);
    const auto yaw = [cb, sb](const vector3& v) { return vector3{v[0] * cb + v[2] * sb, v[1], -v[0] * sb + v[2] * cb}; };
    // The roll about the axle comes first and the yaw is applied to its result, so a steered wheel
    // still rolls about its own axle.
    const std::array<vector3, 3> rows{yaw({1, 0, 0}), yaw({0, ca, sa}), yaw({0, -sa, ca})};
    const vector3& o = p.wheel_offset[wi];
    // The offset is stored as forward, right, down and the drawing wants right, up, forward: {1.2,
    // 0.7, 0.3} becomes {0.7, -0.3 + height, 1.2}.
    set_local(*n, rows, {o[1], -o[2] + height, o[0]});
    set_opacity(e.node_index, ghost_opacity_of(s, ghost_opacity));
}

void panel(car_effect_slot& e, int active) {
    if (active == 0) {
        show(e.node_index, false);
        return;
    }
    const std::int32_t s = e.player_slot;
    const auto zone = static_cast<int>(e.parameter);
    // The order must match the damage zone numbers. The zone's level is added to the entry, so
    // zone 2 at level 1 shows corner_rr + 1.
    static constexpr std::array<std::int32_t, 5> kinds{car_part::corner_fr, car_part::corner_fl, car_part::corner_rr,
                                                       car_part::corner_rl, car_part::roof};
    show_entry(e.node_index, car_part_entry(s, kinds[static_cast<std::size_t>(std::clamp(zone, 0, 4))] + corner_level(s, zone)));
    set_opacity(e.node_index, ghost_opacity_of(s, ghost_panel_opacity));
}

void wheel_detail(car_effect_slot& e, int active) {
    if (active == 0) {
        show(e.node_index, false);
        return;
    }
    const std::int32_t s = e.player_slot;
    object_tree_node* n = node_at(e.node_index);
    if (n == nullptr) return;
    if ((player_of(s).damage & car_damage::wrecked) != 0) {
        show(e.node_index, false);
        return;
    }
    show(e.node_index, !in_car_view(s));
    const std::uint8_t detail = ostrel_car_parts[static_cast<std::size_t>(s)].detail;
    // Packs what the reflections depend on, so they are set again only after a change. Detail 2
    // with both flag bits clear gives 0x10200. Bit 16 keeps the key from being 0, the value
    // attach_car_effects() stores, so the first pass does not skip the setup.
    const std::int64_t key = static_cast<std::int64_t>(n->flags & 3u) | static_cast<std::int64_t>(detail) << 8 | 1 << 16;
    if (key == e.parameter) return;
    e.parameter = key;
    const bool track_3 = race_globals.selected_track.load() == 3;
    // These two stay for a detail other than 0 or 2.
    std::int32_t white = effect_texture::white_tunnel2, black = effect_texture::black_tunnel2;
    if (detail == 0) {
        white = track_3 ? effect_texture::white_cloud_a : effect_texture::white_cloud;
        black = effect_texture::black_cloud;
    } else if (detail == 2) {
        white = effect_texture::white_tunnel;
        black = effect_texture::black_tunnel;
    }
    set_car_reflections(s, white, black, 1.8f);
}

// One slot drives two nodes, the body and the hood. The hood has no slot of its own, so each path
// here has to handle both.
void body(car_effect_slot& e, int active) {
    const std::int32_t s = e.player_slot;
    const std::int32_t hood = part_index(s, car_node::hood);
    if (active == 0) {
        show(e.node_index, false);
        show(hood, false);
        return;
    }
    const player_race_state& p = player_of(s);
    if (is_viewed(s) && view_mode == 1) {
        show(e.node_index, false);
        show(hood, false);
        return;
    }
    const std::int32_t level = corner_level(s, 1);
    std::int32_t model = car_part_entry(s, car_part::frame);
    // The wreck wins over the view. Otherwise, in view 2, the body node shows the left hood part
    // and the hood node the right one. Left and right entries are two apart per damage level, so
    // level 2 means hood_left + 4.
    if ((p.damage & car_damage::wrecked) != 0 || ostrel_players[static_cast<std::size_t>(s)].model_set == wrecked_model_set)
        model = car_model::hulk;
    else if (in_car_view(s))
        model = car_part_entry(s, car_part::hood_left + 2 * level);
    show_entry(e.node_index, model);
    if (object_tree_node* n = node_at(e.node_index)) n->flags &= ~node_flag::hidden;
    show_entry(hood, car_part_entry(s, car_part::hood_right + 2 * level));
    show(hood, is_viewed(s) && view_mode == 2);
    const std::uint8_t opacity = ghost_opacity_of(s, ghost_opacity);
    set_opacity(e.node_index, opacity);
    set_opacity(hood, opacity);
}

// The slot frees itself: dropping the callback is what lets free_slot() give it out again. The
// counter only records that the wreck models were applied.
void explosion(car_effect_slot& e, int active) {
    const std::int32_t s = e.player_slot;
    if (active == 0) {
        show(e.node_index, false);
        e.callback = nullptr;
        return;
    }
    // A clock behind the start counts as frame 0. After 300 ms the frame is 7, and at 640 ms it is
    // 16, which ends the blast.
    const std::int32_t frame = static_cast<std::int32_t>(std::max<std::int64_t>(0, effect_now_ms - e.time_ms) / blast_frame_ms);
    if (frame >= blast_end_frame) {
        show(e.node_index, false);
        e.callback = nullptr;
        e.node_index = -1;
        return;
    }
    // At or after the frame, not exactly on it, because a slow update can jump past it; the
    // counter keeps the swap from repeating.
    if (frame >= blast_wreck_frame && e.counter == 0) {
        e.counter = 1;
        apply_car_damage_models(s, wrecked_model_set, 1);
    }
    // Frames 0 and 1 both show the first blast model and frame 15 shows the last.
    show_entry(e.node_index, car_model::car_blast + std::clamp(frame, 1, blast_frames) - 1);
    show(e.node_index, true);
}

// A slot is free when it has no callback. The result is null when all are taken, which callers
// must expect.
car_effect_slot* free_slot(std::int32_t s) {
    for (car_effect_slot& e : player_race_states[static_cast<std::size_t>(s)].effect_slot)
        if (e.callback == nullptr) return &e;
    return nullptr;
}

// Wipes the slot before filling it, so a start time or data value has to be set after this call.
// The node becomes visible at once.
void fill_slot(car_effect_slot& e, car_effect_callback callback, std::int32_t s, std::int32_t node, std::int64_t parameter) {
    e = car_effect_slot{};
    e.callback = callback;
    e.player_slot = static_cast<std::int16_t>(s);
    e.node_index = node;
    e.parameter = parameter;
    e.counter = 0;
    show(node, true);
}

// ---- Puffs ----------------------------------------------------------------

void puff_step(effect_instance& e, int active) {
    if (active == 0) {
        end_effect_instance(e);
        return;
    }
    object_tree_node* n = node_at(e.node_index);
    if (n == nullptr) {
        end_effect_instance(e);
        return;
    }
    const std::int32_t s = e.player_slot;
    // Unpacks the fields that spawn_wheel_puff() packed into the parameter.
    const bool dark = (e.parameter >> 16 & 0xFF) == 4;
    const std::int32_t life = static_cast<std::int32_t>(e.parameter >> 24 & 0xFF);
    const std::int32_t base = static_cast<std::int32_t>(e.parameter & 0xFFFF);
    // Life is counted in calls, not time. A life of 15 gives 14 further steps, and the fifteenth
    // call ends the puff.
    e.counter += 1;
    if (e.counter >= life) {
        end_effect_instance(e);
        return;
    }
    const vector3& v = player_of(s).velocity;
    const float dt = static_cast<float>(std::max(game_time().frame_seconds.load(), 0.0));
    // The puff is carried along with the car's present velocity; a negative frame time counts as
    // zero so it cannot run backwards.
    for (std::size_t a = 0; a < 3; ++a) n->transform[3][a] += v[a] * dt;
    // The puff models run out at index 15, so a dark puff living 23 steps holds the last one.
    show_entry(e.node_index, base + std::min(e.counter, puff_model_frames - 1));
    if (dark) {
        // Dark smoke wanders sideways and climbs by 0.1 per call, whatever the frame time.
        n->transform[3][0] += (random_unit() - 0.5f) * 0.2f;
        n->transform[3][2] += (random_unit() - 0.5f) * 0.2f;
        n->transform[3][1] += 0.1f;
        const std::int32_t step = static_cast<std::int32_t>(e.parameter >> 32 & 0xFF);
        // A larger step runs through the fireball pictures faster: step 5 reaches the last one,
        // 31, on call 7.
        const std::int32_t number = std::min(31, step * e.counter);
        n->set2_override = effect_textures[static_cast<std::size_t>(fireball_texture(number))].texture;
        set_opacity(e.node_index, 255);
    } else {
        // The fade spans eight seconds. An intensity of 200 after 800 ms gives 0.9 * 0.66 * 200,
        // an opacity of about 118.
        const float f = std::clamp(static_cast<float>(effect_now_ms - e.time_ms) / 8000.0f, 0.0f, 1.0f);
        const float intensity = static_cast<float>(e.parameter >> 40 & 0xFF);
        set_opacity(e.node_index, static_cast<std::uint8_t>(std::clamp((1.0f - f) * 0.66f * intensity, 0.0f, 255.0f)));
    }
}

// The result must fit the eight bits it gets in the puff parameter.
std::int16_t clamp_intensity(std::int32_t v) { return static_cast<std::int16_t>(std::clamp(v, 0, 255)); }

}  // namespace

void attach_car_effects(std::int32_t slot) {
    if (slot < 0 || slot >= car_folder_count) return;
    auto& slots = player_race_states[static_cast<std::size_t>(slot)].effect_slot;
    // Wipes running blasts and shadows along with the rest, so those are to be started after this
    // call.
    for (auto& e : slots) e = car_effect_slot{};
    fill_slot(slots[effect_slot_index::brake_lights], brake_lights, slot, part_index(slot, car_node::brake_lights), 0);
    if (race_globals.demo_race_active.load() == 0)
        for (std::int32_t f = 0; f < 3; ++f) {
            fill_slot(slots[static_cast<std::size_t>(effect_slot_index::flame + f)], exhaust_flame, slot,
                      part_index(slot, car_node::flame + f), f);
            // fill_slot() leaves 0, which exhaust_flame() takes for a lit flame; -1 is its unlit
            // state.
            slots[static_cast<std::size_t>(effect_slot_index::flame + f)].counter = -1;
        }
    for (std::int32_t w = 0; w < 4; ++w)
        fill_slot(slots[static_cast<std::size_t>(effect_slot_index::wheel + w)], wheel, slot,
                  part_index(slot, car_node::wheel + w), w);
    for (std::int32_t z = 0; z < 5; ++z)
        fill_slot(slots[static_cast<std::size_t>(effect_slot_index::panel + z)], panel, slot,
                  part_index(slot, car_node::corner + z), z);
    for (std::int32_t w = 0; w < 4; ++w)
        fill_slot(slots[static_cast<std::size_t>(effect_slot_index::wheel_detail + w)], wheel_detail, slot,
                  part_index(slot, car_node::wheel_detail + w), 0);
    fill_slot(slots[effect_slot_index::body], body, slot, part_index(slot, car_node::body), 0);
}

bool start_car_explosion(std::int32_t slot, std::int64_t now_ms) {
    if (slot < 0 || slot >= car_folder_count) return false;
    car_effect_slot* e = free_slot(slot);
    if (e == nullptr) return false;
    fill_slot(*e, explosion, slot, part_index(slot, car_node::blast), 0);
    e->time_ms = now_ms;
    return true;
}

bool attach_car_shadow(std::int32_t slot, std::int64_t now_ms) {
    if (slot < 0 || slot >= static_cast<std::int32_t>(race_cars_used)) return false;
    car_effect_slot* e = free_slot(slot);
    // The quad is claimed only once a slot is found, so a car with full slots does not use one up.
    // The null test below covers both failures.
    world_quad* quad = e != nullptr ? world_quads.claim() : nullptr;
    if (quad == nullptr) return false;
    *quad = world_quad{};
    quad->vertex_count = 4;
    quad->hidden = 1;
    quad->value = 223.0f / 255.0f;
    quad->texture = effect_textures[effect_texture::shadow];
    fill_slot(*e, update_car_shadow, slot, no_node, 0);
    e->time_ms = now_ms;
    // Stores the quad's index in the table, which update_car_shadow() checks against the table
    // size before use.
    e->data = quad - world_quads.entries.data();
    return true;
}

void update_car_shadow(car_effect_slot& e, int active) {
    if (e.data < 0 || e.data >= static_cast<std::int64_t>(world_quads.entries.size())) return;
    world_quad& quad = world_quads.entries[static_cast<std::size_t>(e.data)];
    const std::int32_t s = e.player_slot;
    if (active == 0) {
        quad.hidden = 1;
        // No vertices means the quad is out of use; update_skid_mark() tests for the same thing.
        quad.vertex_count = 0;
        e.callback = nullptr;
        return;
    }
    const car_frame_copy& c = frame_of(s);
    const player_race_state& p = player_of(s);
    const auto& off = c.compression_offset;
    // Compares wheels across the diagonals. A difference above 8 means the car is too tilted for a
    // flat patch under it.
    const bool tilted = std::fabs(off[0] - off[3]) > 8.0f || std::fabs(off[1] - off[2]) > 8.0f;
    if (tilted || c.car_status != -1 || c.respawning != 0 || in_car_view(s)) {
        quad.hidden = 1;
        return;
    }
    // The contacts: each hub lowered by its wheel's radius; corners in a loop.
    static constexpr std::array<std::size_t, 4> loop{0, 1, 3, 2};
    vector3 centre{};
    std::array<vector3, 4> contact{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t w = loop[i];
        contact[i] = p.wheel_position[w];
        contact[i][1] -= c.wheel_radius[w];
        for (std::size_t a = 0; a < 3; ++a) centre[a] += contact[i][a] * 0.25f;
    }
    // The viewed car's shadow is spread a tenth outwards from the centre: a corner 1.0 away moves
    // to 1.1. Heights are not scaled.
    const float scale = is_viewed(s) ? 1.1f : 1.0f;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t a = 0; a < 3; ++a)
            quad.corners[i][a] = a == 1 ? contact[i][a] + shadow_lift : centre[a] + (contact[i][a] - centre[a]) * scale;
    // How far the car is off the ground: its deepest wheel's extension.
    float h = 0.0f;
    // Negative compression is extension, so the largest negated value belongs to the wheel hanging
    // lowest.
    for (float k : c.compression) h = std::max(h, -k);
    const float shade = h * 8.0f / 255.0f;
    // The value is steady at 0.92 below an extension of 2.5, then falls: 10 gives 1 - 80/255,
    // about 0.69, and from about 32 on it is 0.
    quad.value = shade < 20.0f / 255.0f ? 0.92f : 1.0f - std::min(1.0f, shade);
    quad.texture = effect_textures[effect_texture::shadow];
    quad.vertex_count = 4;
    quad.hidden = 0;
}

bool spawn_wheel_puff(std::int32_t slot, std::int32_t wheel_index, std::int32_t kind, bool short_lived, std::int64_t now_ms) {
    if (slot < 0 || slot >= static_cast<std::int32_t>(race_cars_used) || wheel_index < 0 || wheel_index > 3) return false;
    const car_frame_copy& c = frame_of(slot);
    const player_race_state& p = player_of(slot);
    const auto w = static_cast<std::size_t>(wheel_index);
    const bool dark = kind == 4;
    // Kind 4 is the dark smoke of a burning car. It may start with the wheels in the air, but like
    // the others it needs speed and a view from outside.
    if (c.speed < puff_min_speed || (!dark && p.surface_kind[w] == off_the_ground) || in_car_view(slot)) return false;
    car_parts& parts = ostrel_car_parts[static_cast<std::size_t>(slot)];
    const std::int32_t node = parts.nodes[static_cast<std::size_t>(car_node::puff + parts.puff_ring)];
    if (node_at(node) == nullptr) return false;
    effect_instance* e = effect_instances.start(puff_step, now_ms, static_cast<std::int16_t>(slot));
    if (e == nullptr) return false;
    // The ring moves on only after an instance was obtained, so a failed start does not skip a
    // node.
    parts.puff_ring = (parts.puff_ring + 1) % car_node::puff_count;
    // If the ring node still carries an older puff, that one ends first.
    for (effect_instance& other : effect_instances.instances())
        if (&other != e && other.live != 0 && other.node_index == node) end_effect_instance(other);
    e->node_index = node;

    std::int32_t base = car_model::smoke;
    std::int32_t life = short_lived ? short_puff_frames : puff_frames;
    std::int64_t step = 0;
    vector3 at = p.wheel_position[w];
    if (dark) {
        base = car_model::smoke_dark;
        life = dark_puff_frames;
        // Whole seconds since the crash plus one, held to 1 to 5: after 2.5 s the step is 3. A
        // negative crash time means no crash and gives 1.
        const std::int64_t since = c.crash_time >= 0 ? (now_ms - c.crash_time) / 1000 : 0;
        step = std::clamp<std::int64_t>(since + 1, 1, 5);
        // Dark smoke rises from the car's position, not from a wheel, so the wheel index does not
        // matter for it.
        at = p.position;
    } else if (p.surface_kind[w] == 1) {
        base = car_model::dust;
    } else if (p.surface_kind[w] == 2) {
        // The surface decides before the speed does, so a fast car here still splashes and does
        // not smoke.
        base = car_model::splash;
    } else if (c.speed >= fast_puff_speed) {
        base = car_model::smoke_fast;
    }
    if (!dark) at[1] += c.compression_offset[w];
    const ostrel_car_sounds& sounds = ostrel_car_sound_state();
    // Cars beyond the sound slots have no mark values to read. They get 0, which makes their light
    // puffs fully transparent.
    const std::int16_t intensity = slot < static_cast<std::int32_t>(sound_player_slots)
                                       ? clamp_intensity(std::max(sounds.skid_marks[static_cast<std::size_t>(slot)][w],
                                                                  sounds.smoke_marks[static_cast<std::size_t>(slot)][w]))
                                       : 0;
    // From the low end: 16 bits of model entry, then eight bits each for kind, life, step and
    // intensity. puff_step() reads the same layout, so both must change together.
    e->parameter = static_cast<std::int64_t>(base) | static_cast<std::int64_t>(kind & 0xFF) << 16 |
                   static_cast<std::int64_t>(life) << 24 | step << 32 | static_cast<std::int64_t>(intensity) << 40;
    object_tree_node& n = scene_tree().node(node);
    set_local(n, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, at);
    n.model = car_model_refs[static_cast<std::size_t>(base)];
    // The node may have carried dark smoke before; -1 drops its fireball picture.
    n.set2_override = -1;
    if (dark) n.flags |= 0x100000u | node_flag::secondary_list;
    set_opacity(node, dark ? 255 : static_cast<std::uint8_t>(std::min(255.0f, 0.66f * static_cast<float>(intensity))));
    scene_tree().show(node, 0);
    return true;
}

// Extends the wheel's open mark to its contact point, or closes the mark and starts another. A
// segment of -1 means no mark is open; otherwise it is a node of the fading list whose quad is
// rebuilt on each call.
void update_skid_mark(std::int32_t slot, std::int32_t wheel_index, bool on, std::int64_t now_ms) {
    if (slot < 0 || slot >= static_cast<std::int32_t>(race_cars_used) || wheel_index < 0 || wheel_index > 3) return;
    fading_quads* fades = ostrel_effects.skid_fades;
    if (fades == nullptr) return;
    skid_track& track = ostrel_effects.skids[static_cast<std::size_t>(slot)][static_cast<std::size_t>(wheel_index)];
    const player_race_state& p = player_of(slot);
    const car_frame_copy& c = frame_of(slot);
    const auto w = static_cast<std::size_t>(wheel_index);
    const bool local = slot == 0 || c.drone_flag != 0;
    const ostrel_car_sounds& sounds = ostrel_car_sound_state();
    const float opacity = skid_mark_alpha(local, sounds.skid_marks[static_cast<std::size_t>(slot)][w],
                                          sounds.smoke_marks[static_cast<std::size_t>(slot)][w]) /
                          255.0f;
    const auto finish = [&] {
        // The mark fades from its present opacity. Start and last point are left alone, so a mark
        // that resumes close by can join on.
        if (track.segment >= 0) fades->start_fade(track.segment, now_ms, static_cast<std::uint8_t>(opacity * 255.0f));
        track.segment = -1;
    };
    if (!on || p.surface_kind[w] == off_the_ground) {
        finish();
        return;
    }
    vector3 point = p.wheel_position[w];
    point[1] -= c.wheel_radius[w];
    if (track.segment >= 0) {
        // Leaving the segment's line or going back starts a new segment; the
        // first game's marks lie flat, so the line is measured level.
        const vector3 d{track.last[0] - track.start[0], 0.0f, track.last[2] - track.start[2]};
        const float l = std::sqrt(d[0] * d[0] + d[2] * d[2]);
        // A segment this short has no direction to measure against, and dividing by its length
        // would blow up.
        if (l > 0.001f) {
            const vector3 level_start{track.start[0], 0.0f, track.start[2]};
            const vector3 level_point{point[0], 0.0f, point[2]};
            if (!skid_mark_continues(level_start, {d[0] / l, 0.0f, d[2] / l}, l, level_point)) {
                const vector3 joint = track.last;
                finish();
                // The new segment begins where the old one ended, which leaves no gap in a curve.
                track.start = joint;
            }
        }
    }
    if (track.segment < 0) {
        std::int32_t node = fades->take();
        if (node < 0) {
            // The fading segment farthest from the camera makes room.
            const auto& cam = camera.rows[3];
            float farthest = -1.0f;
            for (std::int32_t k = fades->fading_head(); k >= 0; k = fades->at(k).next) {
                const std::int32_t q = fades->at(k).quad_index;
                if (q < 0 || q >= static_cast<std::int32_t>(world_quads.entries.size())) continue;
                const auto& corner = world_quads.entries[static_cast<std::size_t>(q)].corners[0];
                // Squared level distance is enough for finding the farthest and saves the root.
                const float d2 = (corner[0] - cam[0]) * (corner[0] - cam[0]) + (corner[2] - cam[2]) * (corner[2] - cam[2]);
                if (d2 > farthest) {
                    farthest = d2;
                    node = k;
                }
            }
            // Nothing is fading either, so this step draws no mark; the segment stays -1 and the
            // next call tries again.
            if (node < 0) return;
            fades->unlink(node);
        }
        world_quad* quad = nullptr;
        // A node that still owns a drawn quad reuses it; claiming another would use up the table.
        const std::int32_t old = fades->at(node).quad_index;
        if (old >= 0 && old < static_cast<std::int32_t>(world_quads.entries.size()) &&
            world_quads.entries[static_cast<std::size_t>(old)].vertex_count > 0)
            quad = &world_quads.entries[static_cast<std::size_t>(old)];
        else
            quad = world_quads.claim();
        if (quad == nullptr) {
            // Without a quad the node goes back, or the list would lose it for good.
            fades->release(node);
            return;
        }
        fades->at(node).quad_index = static_cast<std::int32_t>(quad - world_quads.entries.data());
        track.segment = node;
        // A start within 4 of the wheel, summed over both level axes, is kept as the joint. One
        // farther off, or still all zero, would draw a streak across the track and is replaced.
        if (track.start == vector3{} || std::fabs(track.start[0] - point[0]) + std::fabs(track.start[2] - point[2]) > 4.0f)
            track.start = point;
    }
    track.last = point;
    world_quad& quad = world_quads.entries[static_cast<std::size_t>(fades->at(track.segment).quad_index)];
    // The axle's direction (the car's right axis, level) spreads the mark.
    const matrix3& o = p.orientation;
    const vector3 axle{o[0], 0.0f, o[6]};
    const std::array<vector3, 2> from = skid_mark_edge(track.start, axle, skid_lift);
    const std::array<vector3, 2> to = skid_mark_edge(point, axle, skid_lift);
    // The corners run around the outline; swapping the last two would cross the quad over itself.
    quad.corners = {from[0], from[1], to[1], to[0]};
    quad.texture = effect_textures[effect_texture::skid];
    quad.value = opacity;
    quad.mode = 0;
    quad.vertex_count = 4;
    quad.hidden = 0;
}

void create_puff_nodes(std::int32_t slot) {
    if (slot < 0 || slot >= static_cast<std::int32_t>(race_cars_used)) return;
    car_parts& parts = ostrel_car_parts[static_cast<std::size_t>(slot)];
    object_tree& tree = scene_tree();
    // The puffs stand in the world on their own, not under the body.
    for (std::int32_t k = 0; k < car_node::puff_count; ++k) {
        const std::int32_t n = tree.create_node_at_origin(car_model_refs[car_model::smoke], no_node, node_flag::secondary_list);
        tree.hide(n, 1);
        parts.nodes[static_cast<std::size_t>(car_node::puff + k)] = n;
    }
    // The marker does hang under the body, so the body node must have been created first.
    const std::int32_t marker = tree.create_node_at_origin(model_ref{}, parts.nodes[car_node::body], node_flag::secondary_list);
    tree.hide(marker, 1);
    parts.nodes[car_node::marker] = marker;
}

void ostrel_update_car_effects(std::int32_t slot, std::int64_t now_ms) {
    if (slot < 0 || slot >= car_folder_count) return;
    effect_now_ms = now_ms;
    for (car_effect_slot& e : player_race_states[static_cast<std::size_t>(slot)].effect_slot)
        if (e.callback != nullptr) e.callback(e, 1);
    // Slot callbacks run for any attached car, but puffs and skid marks need the frame data that
    // only racing cars have.
    if (slot >= static_cast<std::int32_t>(race_cars_used)) return;
    const player_race_state& p = player_of(slot);
    const std::uint32_t d = p.damage;
    // The counter is shared by all cars and advances once per car update. Counts divisible by four
    // give long-lived puffs, the three between give short ones.
    const bool side = (ostrel_effects.frame_counter++ & 3u) != 0;
    if ((d & car_damage::burning) != 0) spawn_wheel_puff(slot, 0, 4, side, now_ms);
    static constexpr std::array<std::uint32_t, 4> smoke_bits{car_damage::smoke_wheel_0, car_damage::smoke_wheel_1,
                                                             car_damage::smoke_wheel_2, car_damage::smoke_wheel_3};
    for (std::int32_t w = 0; w < 4; ++w)
        if ((d & smoke_bits[static_cast<std::size_t>(w)]) != 0 || p.surface_kind[static_cast<std::size_t>(w)] == 2)
            spawn_wheel_puff(slot, w, 0, side, now_ms);
    static constexpr std::array<std::uint32_t, 4> skid_bits{car_damage::skid_wheel_0, car_damage::skid_wheel_1,
                                                            car_damage::skid_wheel_2, car_damage::skid_wheel_3};
    // Called for wheels that do not skid too, since that call is what closes an open mark and
    // starts its fade.
    for (std::int32_t w = 0; w < 4; ++w) update_skid_mark(slot, w, (d & skid_bits[static_cast<std::size_t>(w)]) != 0, now_ms);
}

void run_live_effects(std::int64_t now_ms) {
    effect_now_ms = now_ms;
    effect_instances.run_all();
}

void release_race_effects() {
    effect_instances.end_all();
    effect_instances.reset();
    // The tracks let go of their segments before the list is rebuilt, so none keeps a node number
    // from the race just ended.
    for (auto& wheels : ostrel_effects.skids)
        for (skid_track& t : wheels) t = skid_track{};
    if (fading_quads* fades = ostrel_effects.skid_fades) {
        for (std::size_t k = 0; k < fades->node_count(); ++k) {
            // The quads are given up while the nodes still name them, ahead of the rebuild below.
            const std::int32_t q = fades->at(static_cast<std::int32_t>(k)).quad_index;
            if (q >= 0 && q < static_cast<std::int32_t>(world_quads.entries.size()))
                world_quads.entries[static_cast<std::size_t>(q)].vertex_count = 0;
        }
        fades->rebuild(fades->node_count());
    }
}

void release_car_effects(std::int32_t slot) {
    if (slot < 0 || slot >= car_folder_count) return;
    const std::int32_t body = part_index(slot, car_node::body);
    // A car without a body node has nothing attached to put away.
    if (body < 0) return;
    show(body, false);
    for (car_effect_slot& e : player_race_states[static_cast<std::size_t>(slot)].effect_slot) {
        if (e.callback != nullptr) {
            // The callback has to run before the slot is wiped: the shadow finds its quad through
            // the slot's data and would otherwise leave it showing.
            e.callback(e, 0);
        } else {
            show(e.node_index, false);
        }
        e = car_effect_slot{};
    }
    ostrel_players[static_cast<std::size_t>(slot)].shown = 0;
}

}  // namespace tvl
