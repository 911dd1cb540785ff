/*
 * Animates what is seen of the race cars: body, wheels, brake light, explosion, sparks, shadow and
 * skid marks. bind_car_part_objects finds the models and textures and clears the timers; effects
 * are then installed as callbacks in a car's slots. vennix_update_car_effects calls them with run
 * 1, then drives the particle emitters and skid marks from the damage bits in the car's race
 * record. A call with run 0 stops an effect. The callbacks fetch their state from car_effects(),
 * so the update has to be given that same state.
 */
#include "games/vennix/race/car_effects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "assets/asset_lookup.h"
#include "assets/object_tree.h"
#include "games/vennix/race/particle_emitters.h"
#include "games/vennix/world/intrusive_list.h"
#include "runtime/camera/camera_views.h"
#include "runtime/camera_state.h"
#include "runtime/car_damage_bits.h"
#include "runtime/skid_marks.h"
#include "runtime/race_globals.h"
#include "runtime/world_quad_table.h"

namespace tvl {

namespace {

constexpr float effect_pi = std::numbers::pi_v<float>;
// The explosion advances one step per 40 ms: the car turns into a wreck at step 7, after 280 ms,
// and the node is hidden at step 16, after 640 ms.
constexpr std::int64_t explosion_step_ms = 40;
constexpr std::int32_t explosion_wreck_step = 7;
constexpr std::int32_t explosion_last_frame = 15;
constexpr float skid_min_squared = 0.1f;
// How high the second game's marks lie above the wheels' track points.
constexpr float skid_lift = 0.8f;
// The car shadows use this quad mode too.
constexpr std::int32_t skid_quad_type = 5;
// Used as an AND mask on the damage word: it clears bit 4 and the bits from 22 up, and keeps the
// others.
constexpr std::uint32_t keep_after_wreck = 0x3FFFEFu;

car_effects_state& state_of() { return car_effects(); }
object_tree& tree_of(car_effects_state& s) { return s.tree != nullptr ? *s.tree : scene_tree(); }
world_quad_table& quads_of(car_effects_state& s) { return s.quads != nullptr ? *s.quads : world_quads; }

bool valid_car(int car) { return car >= 0 && static_cast<std::size_t>(car) < race_cars_used; }
// Part nodes may be unset, so the helpers below test the index here and do nothing when it lies
// outside the tree.
bool valid_node(std::int32_t node) { return node >= 0 && node < object_tree_capacity; }

bool is_viewed(int car) { return race_globals.viewed_car.load() == car; }
bool close_view() { return view_mode <= 2; }

void hide_node(car_effects_state& s, std::int32_t node) {
    if (valid_node(node)) tree_of(s).hide(node, 1);
}
void show_node(car_effects_state& s, std::int32_t node) {
    if (valid_node(node)) tree_of(s).show(node, 0);
}
void set_model(car_effects_state& s, std::int32_t node, model_ref model) {
    if (valid_node(node)) tree_of(s).node(node).model = model;
}

float sub_length_squared(const vector3& a, const vector3& b) {
    const float x = a[0] - b[0];
    const float y = a[1] - b[1];
    const float z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// The normal body model: the hood-only one for the viewed car in a close view.
model_ref normal_body(const car_effects_state& s, int car) {
    const car_part_models& m = s.models[static_cast<std::size_t>(car)];
    return is_viewed(car) && close_view() ? m.hood : m.body;
}

void set_opacity_following(car_effects_state& s, std::int32_t node, std::uint8_t value, bool translucent) {
    if (!valid_node(node)) return;
    object_tree_node& n = tree_of(s).node(node);
    // The flag changes only together with the value. This works because the callers pair 255 with
    // opaque and the lower values with translucent.
    if (n.opacity == value) return;
    n.opacity = value;
    if (translucent)
        n.flags |= node_flag::uses_opacity;
    else
        n.flags &= ~node_flag::uses_opacity;
}

// With a known loader for the car, that loader is passed as both bounds, so cars whose parts share
// a name get their own models. Car -1 or an unset loader passes the wide range instead.
model_ref find_model(const car_effects_state& s, int car, std::string_view name) {
    const std::int32_t loader = car >= 0 ? s.car_loader[static_cast<std::size_t>(car)] : -1;
    if (loader >= 0) return find_object_in_loaders(name, loader, loader, object_miss_placeholder);
    return find_object_in_loaders(name, 0, 0x7FFF, object_miss_placeholder);
}

texture_ref find_texture_ref(std::string_view name) {
    const decoded_texture* t = find_texture(name, texture_miss_silent);
    return t != nullptr ? t->ref : texture_ref{};
}

void rebuild_skid_pool(car_effects_state& s) {
    world_quad_table& quads = quads_of(s);
    // The quads are emptied while the active list still leads to them; the lists are dropped right
    // after.
    for (skid_node* n = s.skid_active; n != nullptr; n = n->next)
        if (n->quad >= 0 && static_cast<std::size_t>(n->quad) < quads.entries.size())
            quads.entries[static_cast<std::size_t>(n->quad)].vertex_count = 0;
    s.skid_free = nullptr;
    s.skid_active = nullptr;
    // Pushing to the front in reverse order leaves the free list in array order, with the first
    // pool entry at its head.
    for (auto it = s.skid_pool.rbegin(); it != s.skid_pool.rend(); ++it) {
        *it = skid_node{};
        intrusive::push_front(s.skid_free, *it);
    }
    // The trackers hold pool indices, so they are cleared along with the pool; otherwise a wheel
    // would go on writing to a node that is now free.
    for (auto& car : s.skids) car.fill(skid_tracker{});
}

// Gives null for a mark whose claim found no free quad. Such a mark is still tracked but has
// nothing to draw.
world_quad* quad_of(car_effects_state& s, const skid_node& node) {
    world_quad_table& quads = quads_of(s);
    if (node.quad < 0 || static_cast<std::size_t>(node.quad) >= quads.entries.size()) return nullptr;
    return &quads.entries[static_cast<std::size_t>(node.quad)];
}

vector3 wheel_point(int car, int wheel) {
    const player_race_state& record = player_race_states[static_cast<std::size_t>(car)];
    vector3 p = record.wheel_position[static_cast<std::size_t>(wheel)];
    p[1] += car_states[static_cast<std::size_t>(car)].view_compression[static_cast<std::size_t>(wheel)];
    return p;
}

// The tracker must own a node, since its index goes into the pool unchecked.
void write_quad(car_effects_state& s, skid_tracker& t) {
    skid_node& node = s.skid_pool[static_cast<std::size_t>(t.node)];
    if (world_quad* q = quad_of(s, node)) {
        // Drawing order: trailing pair, then the leading pair reversed, so
        // the four corners go round the quad.
        q->corners = {t.corners[0], t.corners[1], t.corners[3], t.corners[2]};
        q->value = static_cast<float>(node.alpha) / 255.0f;
    }
}

void set_skid_edge(car_effects_state& s, skid_tracker& t, int car, int wheel) {
    // Flipping the lowest bit pairs wheel 0 with 1 and wheel 2 with 3, the two ends of an axle.
    const int partner = wheel ^ 1;
    const vector3 here = wheel_point(car, wheel);
    const vector3 other = wheel_point(car, partner);
    vector3 axle{here[0] - other[0], here[1] - other[1], here[2] - other[2]};
    const float length = std::sqrt(axle[0] * axle[0] + axle[1] * axle[1] + axle[2] * axle[2]);
    // Two wheel points that coincide or are not finite give no usable direction, so the x axis
    // stands in and the division is avoided.
    if (length > 0.0f && std::isfinite(length))
        for (float& v : axle) v /= length;
    else
        axle = {1.0f, 0.0f, 0.0f};
    const std::array<vector3, 2> edge = skid_mark_edge(here, axle, skid_lift);
    // Only the leading pair of corners moves. The trailing pair stays where the mark began, which
    // stretches the quad along the wheel's path.
    t.corners[2] = edge[0];
    t.corners[3] = edge[1];
    t.current = here;
    const car_state& c = car_states[static_cast<std::size_t>(car)];
    const std::int32_t level = s.skid_level[static_cast<std::size_t>(car)][static_cast<std::size_t>(wheel)];
    skid_node& node = s.skid_pool[static_cast<std::size_t>(t.node)];
    node.alpha = static_cast<std::uint8_t>(skid_mark_alpha(is_viewed(car) || c.drone_flag != 0, level, level));
    node.time_ms = s.now_ms;
    write_quad(s, t);
}

void start_skid_mark(car_effects_state& s, skid_tracker& t, int car, int wheel) {
    skid_node* node = s.skid_free;
    if (node == nullptr) {
        // Recycle the mark farthest from the camera.
        const vector3 eye{camera.rows[3][0], camera.rows[3][1], camera.rows[3][2]};
        // Starting below zero lets a mark at distance 0 be chosen, so a single mark right at the
        // camera can still be recycled.
        float farthest = -1.0f;
        for (skid_node* n = s.skid_active; n != nullptr; n = n->next) {
            const float d = sub_length_squared(n->position, eye);
            if (d > farthest) {
                farthest = d;
                node = n;
            }
        }
        if (node == nullptr) return;
        if (world_quad* q = quad_of(s, *node)) q->vertex_count = 0;
        // The recycled mark may still be growing under a wheel. That wheel's tracker lets go of it
        // here, so two wheels never write to one node.
        for (auto& wheels : s.skids)
            for (skid_tracker& other : wheels)
                if (other.node == static_cast<std::int32_t>(node - s.skid_pool.data())) other.node = -1;
    }
    // The node is on either the free or the active list at this point and has to leave it before
    // it joins the active one.
    intrusive::unlink(*node);
    intrusive::push_front(s.skid_active, *node);
    // Stays -1 if no quad can be claimed, and also drops the old index of a recycled node.
    node->quad = -1;
    world_quad_table& quads = quads_of(s);
    if (world_quad* q = quads.claim()) {
        *q = world_quad{};
        q->vertex_count = 4;
        q->mode = skid_quad_type;
        q->texture = s.skid_texture;
        node->quad = static_cast<std::int32_t>(q - quads.entries.data());
    }
    t = skid_tracker{};
    t.node = static_cast<std::int32_t>(node - s.skid_pool.data());
    // This fills the current point and the leading corners, which the next lines copy into the
    // start and the trailing corners. A new mark is therefore a quad of no length.
    set_skid_edge(s, t, car, wheel);
    t.start = t.current;
    t.corners[0] = t.corners[2];
    t.corners[1] = t.corners[3];
    // The quad is written again because the write inside set_skid_edge came before the trailing
    // corners were set.
    write_quad(s, t);
}

void finish_skid_mark(car_effects_state& s, skid_tracker& t) {
    if (t.node < 0) return;
    skid_node& node = s.skid_pool[static_cast<std::size_t>(t.node)];
    // The midpoint is what start_skid_mark later measures from the camera when it needs a mark to
    // recycle. A start x of 10 and a current x of 14 give 12.
    for (std::size_t i = 0; i < 3; ++i) node.position[i] = (t.start[i] + t.current[i]) * 0.5f;
    intrusive::unlink(node);
    // A finished mark goes back on the active list, so it stays visible until it is recycled or
    // the pool is rebuilt; only the tracker is freed.
    intrusive::push_front(s.skid_active, node);
    t = skid_tracker{};
}

// The null callback makes the update pass over the slot, and the index of -1 makes later hide
// calls do nothing.
void end_slot(car_effect_slot& slot) {
    slot.callback = nullptr;
    slot.node_index = -1;
    slot.counter = 0;
}

// A stop (run 0), or a timer of no race car: its node hidden and forgotten.
bool stopped(car_effects_state& s, car_effect_slot& slot, int run) {
    if (run != 0 && valid_car(slot.player_slot)) return false;
    hide_node(s, slot.node_index);
    end_slot(slot);
    return true;
}

std::uint32_t published_damage(int car) { return player_race_states[static_cast<std::size_t>(car)].damage; }

// A random value in [0, 1] and in [-1, 1] for the wheels' bounce and shake.
float bounce_random() { return static_cast<float>(camera_random()) / 32767.0f; }

}  // namespace

// The order is fixed in two ways: bind_car_part_objects stores the model of name i at index i, and
// the explosion reaches its frames by adding the step to blast1, so the fifteen blast names must
// stay together and in sequence.
const std::array<std::string_view, effect_model::count> effect_model_names{
    "HULK1",      "POST2RED01", "POST2GREEN01", "POST2BLUE01", "MGUVARROWS", "CARBLAST1",  "CARBLAST2",  "CARBLAST3",
    "CARBLAST4",  "CARBLAST5",  "CARBLAST6",    "CARBLAST7",   "CARBLAST8",  "CARBLAST9",  "CARBLAST10", "CARBLAST11",
    "CARBLAST12", "CARBLAST13", "CARBLAST14",   "CARBLAST15",  "SPARK03",    "BSPARK"};

car_effects_state& car_effects() {
    static car_effects_state state;
    return state;
}

// Without `load` the models and textures found earlier are kept, and only the timers, skid marks,
// part nodes, reflection choices and camera shake are reset.
void bind_car_part_objects(car_effects_state& s, bool load) {
    if (load) {
        for (std::size_t i = 0; i < effect_model::count; ++i) s.effect_models[i] = find_model(s, -1, effect_model_names[i]);
        const bool all_cars = (race_globals.drones_on.load() != 0);
        for (std::size_t car = 0; car < race_cars_used; ++car) {
            // With drones off, only cars of participant kind 2 get models. The others are given
            // empty references, so none keeps a model from an earlier binding.
            if (!all_cars && car_states[car].participant_kind != 2) {
                s.models[car] = car_part_models{{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
                continue;
            }
            const int c = static_cast<int>(car);
            s.models[car] = {find_model(s, c, "CARBODY"), find_model(s, c, "WHEEL"), find_model(s, c, "WBLUR"),
                             find_model(s, c, "BRAKE"), find_model(s, c, "HOOD")};
        }
        // Index 0 gets JSPARK01, index 1 gets JSPARK02 and so on; the spark effect's counter
        // indexes this array directly.
        for (std::size_t i = 0; i < s.spark_textures.size(); ++i)
            s.spark_textures[i] = find_texture_ref("JSPARK0" + std::to_string(i + 1));
        s.shadow_texture = find_texture_ref("SHADBLUR");
        s.skid_texture = find_texture_ref("SKID04");
        s.cloud_reflection = find_texture_ref("REF_BCLOUD");
        s.tunnel_reflection = find_texture_ref("REF_BTUNNEL");
    }
    reset_effect_timers(s);
    for (auto& p : s.parts) p.fill(no_node);
    // -1 matches neither choice, 0 or 1, so the next body_effect call for an unwrecked car writes
    // the reflection afresh.
    s.reflection.fill(-1);
    s.camera_shake = 0.0f;
}

void reset_effect_timers(car_effects_state& s) {
    for (player_race_state& record : player_race_states)
        for (car_effect_slot& slot : record.effect_slot) {
            // Only slots still running have their node hidden and its override cleared; a null
            // callback means the effect has already ended.
            if (slot.callback != nullptr && valid_node(slot.node_index)) {
                hide_node(s, slot.node_index);
                tree_of(s).node(slot.node_index).set2_override = -1;
            }
            slot = car_effect_slot{};
            // Set by hand because 0 would be a valid node.
            slot.node_index = -1;
        }
    rebuild_skid_pool(s);
}

// Replaces whatever the slot held without a stop call, so an earlier effect's node stays as it
// was. `data` belongs to the callback: a wheel number, a spark position or a quad index. `now_ms`
// is the time from which the effect counts.
void install_car_effect(int car, std::size_t slot, car_effect_callback callback, std::int32_t node,
                        std::int64_t data, std::int64_t now_ms) {
    if (car < 0 || static_cast<std::size_t>(car) >= race_record_count || slot >= car_effect_slot_count) return;
    car_effect_slot& s = player_race_states[static_cast<std::size_t>(car)].effect_slot[slot];
    s = car_effect_slot{};
    s.callback = callback;
    s.player_slot = static_cast<std::int16_t>(car);
    s.node_index = node;
    s.time_ms = now_ms;
    s.data = data;
}

void set_car_body_variant(car_effects_state& s, int car, int variant) {
    if (car < 0 || static_cast<std::size_t>(car) >= race_record_count) return;
    player_race_state& record = player_race_states[static_cast<std::size_t>(car)];
    // Until a pose has been published for this car, neither its nodes nor its damage bits are
    // touched.
    if (record.pose_published == 0) return;
    const auto& parts = s.parts[static_cast<std::size_t>(car)];
    // Records past the cars in use are accepted, but they have no models of their own, so only
    // their nodes' visibility and their damage bits change.
    const bool drawn = valid_car(car);
    if (drawn) {
        set_model(s, parts[car_part::body],
                  variant == wreck_variant ? s.effect_models[effect_model::hulk] : normal_body(s, car));
        set_model(s, parts[car_part::explosion], s.effect_models[effect_model::blast1]);
        set_model(s, parts[car_part::brake], s.models[static_cast<std::size_t>(car)].brake);
        for (std::size_t w = 0; w < 4; ++w)
            set_model(s, parts[car_part::wheel0 + w], s.models[static_cast<std::size_t>(car)].wheel);
    }
    show_node(s, parts[car_part::body]);
    hide_node(s, parts[car_part::brake]);
    hide_node(s, parts[car_part::explosion]);
    for (std::size_t v = 0; v < 3; ++v) hide_node(s, parts[car_part::view0 + v]);
    car_state& c = car_states[static_cast<std::size_t>(car)];
    // A wreck has no wheels, and in a close view of the viewed car they would be in the way;
    // otherwise the wheel nodes are left to wheel_effect.
    if (variant == wreck_variant || (is_viewed(car) && close_view())) {
        for (std::size_t w = 0; w < 4; ++w) hide_node(s, parts[car_part::wheel0 + w]);
    }
    // The wrecked bit goes into both the car state and the race record, because the callbacks here
    // read the record's copy.
    if (variant == wreck_variant) {
        c.damage |= car_damage::wrecked;
        record.damage |= car_damage::wrecked;
    } else if ((record.damage & car_damage::wrecked) != 0) {
        // Runs only when a wrecked car gets another variant, so a change of variant on an
        // unwrecked car leaves its damage bits alone.
        c.damage &= keep_after_wreck;
        record.damage &= keep_after_wreck;
    }
}

void set_car_body_variant(int car, int variant) { set_car_body_variant(state_of(), car, variant); }

void start_vennix_car_explosion(int car, std::int64_t now_ms) {
    if (car < 0 || static_cast<std::size_t>(car) >= race_record_count) return;
    // An unset node is accepted: the timer then draws nothing, but it still turns the car into a
    // wreck.
    const std::int32_t node = state_of().parts[static_cast<std::size_t>(car)][car_part::explosion];
    install_car_effect(car, explosion_effect_slot, vennix_car_explosion_effect, node, 0, now_ms);
}

void vennix_car_explosion_effect(car_effect_slot& slot, int run) {
    car_effects_state& s = state_of();
    if (run == 0) {
        hide_node(s, slot.node_index);
        end_slot(slot);
        return;
    }
    // A long frame catches up in whole steps and the remainder is kept: 100 ms makes two steps and
    // leaves 20 ms for the next call.
    while (slot.callback != nullptr && s.now_ms - slot.time_ms >= explosion_step_ms) {
        slot.time_ms += explosion_step_ms;
        ++slot.counter;
        // This call hides the explosion node and puts its first frame back. The model change and
        // show_node below undo that at once, so the blast goes on over the wreck.
        if (slot.counter == explosion_wreck_step) set_car_body_variant(s, slot.player_slot, wreck_variant);
        if (slot.counter > explosion_last_frame) {
            hide_node(s, slot.node_index);
            slot.callback = nullptr;
            return;
        }
        // Step 1 shows the first blast frame and step 15 the last, hence the minus one.
        set_model(s, slot.node_index,
                  s.effect_models[effect_model::blast1 + static_cast<std::size_t>(slot.counter - 1)]);
        show_node(s, slot.node_index);
    }
}

void body_effect(car_effect_slot& slot, int run) {
    car_effects_state& s = state_of();
    const int car = slot.player_slot;
    if (stopped(s, slot, run)) return;
    const player_race_state& record = player_race_states[static_cast<std::size_t>(car)];
    const bool wrecked = (record.damage & car_damage::wrecked) != 0 || record.car_type == wreck_variant;
    set_model(s, slot.node_index, wrecked ? s.effect_models[effect_model::hulk] : normal_body(s, car));
    if (!wrecked) {
        const std::int8_t choice = record.race_flags_byte != 0 ? 1 : 0;
        // The nodes are written only when the choice changes. It is remembered once per car, so
        // both body nodes have to be updated together.
        if (choice != s.reflection[static_cast<std::size_t>(car)]) {
            s.reflection[static_cast<std::size_t>(car)] = choice;
            const auto& parts = s.parts[static_cast<std::size_t>(car)];
            for (std::size_t part : {car_part::body, car_part::second_body}) {
                const std::int32_t node = parts[part];
                if (!valid_node(node)) continue;
                object_tree_node& n = tree_of(s).node(node);
                n.texture_override = choice != 0 ? s.tunnel_reflection : s.cloud_reflection;
                n.reflection_scale = choice != 0 ? 1.8f : 0.6f;
            }
        }
    }
    const bool hidden = (record.damage & car_damage::hidden) != 0;
    const car_state& c = car_states[static_cast<std::size_t>(car)];
    // A car with the hidden bit is drawn faintly, at 79 of 255, when it is the viewed one or its
    // status is negative; otherwise it is fully transparent.
    const std::uint8_t opacity = !hidden ? 255 : (is_viewed(car) || c.car_status < 0) ? 79 : 0;
    set_opacity_following(s, slot.node_index, opacity, hidden);
}

void brake_light_effect(car_effect_slot& slot, int run) {
    car_effects_state& s = state_of();
    const int car = slot.player_slot;
    if (stopped(s, slot, run)) return;
    const std::uint32_t damage = published_damage(car);
    // The light also stays off on a wreck, with the lights switched off, and in a close view of
    // the viewed car.
    const bool lit = (damage & car_damage::braking) != 0 && (damage & car_damage::wrecked) == 0 && !s.lights_off &&
                     !(is_viewed(car) && close_view());
    if (lit)
        show_node(s, slot.node_index);
    else
        hide_node(s, slot.node_index);
}

void wheel_effect(car_effect_slot& slot, int run) {
    car_effects_state& s = state_of();
    const int car = slot.player_slot;
    if (stopped(s, slot, run)) return;
    const auto w = static_cast<std::size_t>(slot.data & 3);
    const car_state& c = car_states[static_cast<std::size_t>(car)];
    const player_race_state& record = player_race_states[static_cast<std::size_t>(car)];
    const std::uint32_t damage = record.damage;
    const bool demo = race_globals.demo_race_active.load() != 0;
    // Picks the cases in which the wheel may be hidden: a wreck, or the viewed car outside views 3
    // and 4. In a demo race the second case shrinks to view 2.
    if ((damage & car_damage::wrecked) != 0 ||
        (is_viewed(car) && view_mode != 3 && view_mode != 4 && (!demo || view_mode == 2))) {
        // In view 2 an unwrecked car of type 0 or 2 keeps its wheels, since masking out the bit of
        // value 2 leaves zero for both.
        const bool hide = (damage & car_damage::wrecked) != 0 || view_mode != 2 || (record.car_type & ~2) != 0;
        if (hide) {
            hide_node(s, slot.node_index);
            // Keeping the time current while hidden stops the wheel from turning by the whole
            // hidden span once it shows again.
            slot.time_ms = s.now_ms;
            return;
        }
    }
    if (valid_node(slot.node_index)) tree_of(s).node(slot.node_index).flags &= ~node_flag::hidden;
    const float speed = record.speedometer;
    float d = c.compression[w];
    // Surface kind 1 shakes the wheel more with speed, up to a limit: speed 6 allows 0.3, and from
    // speed 12 up it is 0.6.
    if (c.surface_kind[w] == 1) d += bounce_random() * std::min(0.6f, speed / 20.0f);
    const float e = std::clamp(d, 0.0f, 0.5f);
    if (is_viewed(car)) {
        // The viewed car's wheels shake the camera. The strength grows with speed up to 1.5; kind
        // 1 applies it in full and most other kinds a tenth of it.
        float f = std::min(1.5f, speed / 100.0f);
        const float signed_random = bounce_random() * 2.0f - 1.0f;
        if (c.surface_kind[w] == 1)
            f *= signed_random;
        else if (c.surface_kind[w] == 6)
            f = -0.125f * s.camera_shake;
        else
            f = 0.1f * f * signed_random;
        // Runs once for each visible wheel, so the shake fades several times per update. On kind 6
        // the two terms add up to 0.625 of the old value. Only the negative side is limited.
        s.camera_shake = std::max(-0.8f, 0.75f * s.camera_shake + f);
    }
    float g = record.wheel_spin[w];
    if (std::fabs(g) < 0.015f) g = 0.0f;
    const bool left = (w & 1) != 0;
    float& angle = s.wheel_angle[static_cast<std::size_t>(car)][w];
    // Elapsed milliseconds times radians per second: 50 ms at a spin of 20 turns the wheel by 1
    // radian.
    const float turn = static_cast<float>(s.now_ms - slot.time_ms) * 0.001f * g;
    // The other side's model is turned half round below, so its spin needs the opposite sign to
    // roll the same way.
    angle += left ? turn : -turn;
    while (angle > 2.0f * effect_pi) angle -= 2.0f * effect_pi;
    while (angle < -2.0f * effect_pi) angle += 2.0f * effect_pi;
    if (!std::isfinite(angle)) angle = 0.0f;
    slot.time_ms = s.now_ms;
    const car_part_models& models = s.models[static_cast<std::size_t>(car)];
    set_model(s, slot.node_index, std::fabs(g) >= 50.0f ? models.blur : models.wheel);
    if (!valid_node(slot.node_index)) return;
    // Only wheels 0 and 1 take the steering angle.
    const float steer = w < 2 ? (left ? -c.steer_angle : c.steer_angle) : 0.0f;
    const float yaw = (left ? 0.0f : effect_pi) + steer;
    const float cy = std::cos(yaw), sy = std::sin(yaw), cs = std::cos(angle), ss = std::sin(angle);
    object_tree_node& node = tree_of(s).node(slot.node_index);
    // A turn about the axle (x) by the spin, then about up (y) by the facing and steering.
    node.transform[0] = {cy, 0.0f, -sy, 0.0f};
    node.transform[1] = {sy * ss, cs, cy * ss, 0.0f};
    node.transform[2] = {sy * cs, -ss, cy * cs, 0.0f};
    const vector3& o = record.wheel_offset[w];
    const float radius = c.axle[w] != nullptr ? c.axle[w]->radius : 0.0f;
    // The record's offset has another axis order: its element 1 becomes x, element 2 is subtracted
    // from the height, and element 0 becomes z. An offset of {4, 2, 1} with radius 1 and
    // compression 0.5 gives (2, 0.5, 4).
    node.transform[3] = {o[1], e + radius - o[2], o[0], 1.0f};
    const bool hidden = (damage & car_damage::hidden) != 0;
    const std::uint8_t opacity = !hidden ? 255 : (is_viewed(car) || c.car_status < 0) ? 95 : 0;
    set_opacity_following(s, slot.node_index, opacity, hidden);
}

void spark_effect(car_effect_slot& slot, int run) {
    car_effects_state& s = state_of();
    const int car = slot.player_slot;
    if (run == 0 || !valid_car(car)) {
        hide_node(s, slot.node_index);
        // -1 means that no spark is showing; the callback and the node index are kept.
        slot.counter = -1;
        return;
    }
    const car_state& c = car_states[static_cast<std::size_t>(car)];
    const player_race_state& record = player_race_states[static_cast<std::size_t>(car)];
    const std::uint32_t damage = record.damage;
    const float speed = std::fabs(record.speedometer);
    const auto radius = [&c](std::size_t w) { return c.axle[w] != nullptr ? c.axle[w]->radius : 0.0f; };
    bool triggered = false;
    vector3 spot{};
    const vector3& w2 = record.wheel_offset[2];
    const vector3& w3 = record.wheel_offset[3];
    // The slot's data picks the position: 0 for corners 1 and 3, 1 for corners 0 and 2, and other
    // values for the middle of the body, which sparks on a bump or when the car is flipped.
    switch (slot.data) {
        case 0:
            triggered = (damage & car_damage::scrape_corners_1_3) != 0 && speed > 5.0f;
            spot = {w3[1] - 0.6f, 2.0f * radius(3) - w3[2], w3[0]};
            break;
        case 1:
            triggered = (damage & car_damage::scrape_corners_0_2) != 0 && speed > 5.0f;
            spot = {w2[1] + 0.6f, 2.0f * radius(2) - w2[2], w2[0]};
            break;
        default: {
            triggered = speed > 3.0f && (c.flipped != 0 || (damage & car_damage::bump) != 0);
            const float h = c.flipped != 0 ? 2.0f : radius(2);
            spot = {0.0f, h - w3[2], w3[0] - 2.0f};
            break;
        }
    }
    std::int32_t& f = slot.counter;
    // Lets a spark run out after its cause has ended: from 2 the counter goes 1, 0, -1, and below
    // zero nothing is drawn.
    const auto count_down = [&f] { f = f > 3 ? 3 : f - 1; };
    if (view_mode < 3 || (damage & car_damage::wrecked) != 0) {
        count_down();
    } else if (triggered) {
        // While the cause lasts, the counter cycles 0 to 4 and back to 0; a spark that was off
        // starts at 0.
        f = f < 0 ? 0 : (f + 1 > 4 ? 0 : f + 1);
        if (valid_node(slot.node_index)) {
            matrix3 basis{};
            // The spark is aligned with the car's velocity, not with its body.
            basis_from_direction(basis, record.velocity);
            object_tree_node& n = tree_of(s).node(slot.node_index);
            for (std::size_t r = 0; r < 3; ++r) n.transform[r] = {basis[r * 3], basis[r * 3 + 1], basis[r * 3 + 2], 0.0f};
            n.transform[3] = {spot[0], spot[1], spot[2], 1.0f};
            n.scale = {1.0f, 1.0f, 1.0f};
        }
    } else if (f >= 0) {
        count_down();
    }
    // The counter doubles as the texture index, so a value outside the array means hidden and is
    // set back to -1.
    if (f >= 0 && f < static_cast<std::int32_t>(s.spark_textures.size())) {
        if (valid_node(slot.node_index)) tree_of(s).node(slot.node_index).texture_override = s.spark_textures[static_cast<std::size_t>(f)];
        show_node(s, slot.node_index);
    } else {
        f = -1;
        hide_node(s, slot.node_index);
    }
}

bool attach_car_shadow(car_effects_state& s, int car, std::size_t slot, std::int64_t now_ms) {
    if (!valid_car(car) || slot >= car_effect_slot_count) return false;
    world_quad_table& quads = quads_of(s);
    // The claim can fail; the function then returns false and installs no effect.
    world_quad* q = quads.claim();
    if (q == nullptr) return false;
    *q = world_quad{};
    q->vertex_count = 4;
    // Hidden until the effect has run once, as the corners have no position yet.
    q->hidden = 1;
    q->mode = skid_quad_type;
    q->value = 224.0f / 255.0f;
    q->texture = s.shadow_texture;
    // The shadow has no tree node. Its quad's index travels in the slot's data, which
    // car_shadow_effect checks against the table before use.
    install_car_effect(car, slot, car_shadow_effect, no_node, q - quads.entries.data(), now_ms);
    return true;
}

void car_shadow_effect(car_effect_slot& slot, int run) {
    car_effects_state& s = state_of();
    world_quad_table& quads = quads_of(s);
    if (slot.data < 0 || slot.data >= static_cast<std::int64_t>(quads.entries.size())) return;
    world_quad& quad = quads.entries[static_cast<std::size_t>(slot.data)];
    const int car = slot.player_slot;
    if (run == 0 || !valid_car(car)) {
        quad.hidden = 1;
        quad.vertex_count = 0;
        slot.callback = nullptr;
        return;
    }
    const car_state& c = car_states[static_cast<std::size_t>(car)];
    const player_race_state& record = player_race_states[static_cast<std::size_t>(car)];
    float low = c.view_compression_offset[0];
    float high = low;
    for (float v : c.view_compression_offset) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    const bool on_ground = c.car_status == -1 && c.respawning == 0;
    // There is no shadow when the highest and lowest wheel differ by more than 8: offsets of -2
    // and 7 hide it. The quad keeps its place in the table and returns when the conditions allow.
    if (high - low > 8.0f || !on_ground || (is_viewed(car) && close_view())) {
        quad.hidden = 1;
        return;
    }
    // The contacts: each hub lowered by its wheel's radius; corners in a loop.
    static constexpr std::array<std::size_t, 4> loop{0, 1, 3, 2};
    vector3 centre{};
    std::array<vector3, 4> contact{};
    float height = 0.0f;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t w = loop[i];
        contact[i] = record.wheel_position[w];
        contact[i][1] -= c.axle[w] != nullptr ? c.axle[w]->radius : 0.0f;
        for (std::size_t a = 0; a < 3; ++a) centre[a] += contact[i][a] * 0.25f;
        // Only negative compression counts, so this is the mean amount by which the wheels hang
        // below their rest position.
        height += std::max(0.0f, -c.compression[w]) * 0.25f;
    }
    const float spread = is_viewed(car) ? 1.1f : 1.0f;
    // Horizontally the corners move away from the centre, by a tenth for the viewed car. Height is
    // not scaled but raised by 0.05 to keep the quad clear of the road surface.
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t a = 0; a < 3; ++a)
            quad.corners[i][a] = a == 1 ? contact[i][a] + 0.05f : centre[a] + (contact[i][a] - centre[a]) * spread;
    const float shade = height * 8.0f / 255.0f;
    // The shadow fades as the wheels hang lower. Below a mean of 2.5 it stays at 0.92; a mean of
    // 10 gives 1 - 80/255, about 0.69, and from about 32 it is gone.
    quad.value = shade < 20.0f / 255.0f ? 0.92f : std::max(0.0f, 1.0f - shade);
    quad.texture = s.shadow_texture;
    quad.vertex_count = 4;
    quad.hidden = 0;
}

void update_skid_mark(car_effects_state& s, int car, int wheel, bool skidding) {
    if (!valid_car(car) || wheel < 0 || wheel > 3) return;
    const car_state& c = car_states[static_cast<std::size_t>(car)];
    skid_tracker& t = s.skids[static_cast<std::size_t>(car)][static_cast<std::size_t>(wheel)];
    // Marks appear only on surface kind 0 and while the car's status is -1; losing either
    // condition ends the mark just as the end of the skid does.
    const bool marks = skidding && c.surface_kind[static_cast<std::size_t>(wheel)] == 0 && c.car_status == -1;
    if (!marks) {
        finish_skid_mark(s, t);
        return;
    }
    // If no node could be had last time, the tracker is still empty and the start is tried again
    // here.
    if (t.node < 0) {
        start_skid_mark(s, t, car, wheel);
        return;
    }
    // The edge moves before the direction test below, so a mark that ends in this call still
    // reaches the point where its successor starts, and the two join without a gap.
    set_skid_edge(s, t, car, wheel);
    const vector3 way{t.current[0] - t.start[0], t.current[1] - t.start[1], t.current[2] - t.start[2]};
    const float distance_squared = way[0] * way[0] + way[1] * way[1] + way[2] * way[2];
    // Zero means that the mark has no direction yet. It gets one once the wheel is about 0.32
    // units from the start, the root of 0.1, because a shorter path gives an unreliable heading.
    if (t.length_squared == 0.0f) {
        if (distance_squared < skid_min_squared) return;
        const float length = std::sqrt(distance_squared);
        t.direction = {way[0] / length, way[1] / length, way[2] / length};
        t.length_squared = distance_squared;
        return;
    }
    if (skid_mark_continues(t.start, t.direction, std::sqrt(t.length_squared), t.current)) {
        // The length only grows, so a wheel that slips back a little does not shorten the reach
        // used in the next test.
        t.length_squared = std::max(t.length_squared, distance_squared);
        return;
    }
    // The path has left the mark's straight line, so a new quad takes over from here; a curved
    // skid becomes a chain of straight pieces.
    finish_skid_mark(s, t);
    start_skid_mark(s, t, car, wheel);
}

void vennix_update_car_effects(car_effects_state& s, int car) {
    if (!valid_car(car)) return;
    player_race_state& record = player_race_states[static_cast<std::size_t>(car)];
    for (std::size_t i = 0; i < car_effect_slot_count; ++i) {
        car_effect_slot& slot = record.effect_slot[i];
        if (slot.callback == nullptr) continue;
        // With detail off, slots 2 to 4 are hidden but stay installed, so they resume when detail
        // returns.
        if (!s.detail && i >= 2 && i <= 4) {
            hide_node(s, slot.node_index);
            continue;
        }
        slot.callback(slot, 1);
    }
    // Read after the callbacks, since the explosion may have changed the record's damage bits just
    // now.
    const std::uint32_t damage = record.damage;
    particle_system& particles = race_particles();
    emitter_state& emitters = race_emitters();
    car_emitter_set& set = emitters.cars[static_cast<std::size_t>(car)];
    // Burning takes the place of the spark emitters: number 4, after the four wheels, runs
    // instead, and the sparks' `started` marks are cleared.
    if ((damage & car_damage::burning) != 0) {
        update_wheel_emitter(particles, emitters, car, 4, s.frame_seconds, s.now_ms);
        for (particle_emitter& e : set.spark) e.started = 0;
    } else if (s.detail) {
        // The emitters count bump first, then corners 0 and 2, then corners 1 and 3, which differs
        // from the numbering in spark_effect's slot data.
        constexpr std::array<std::uint32_t, 3> spark_bits{car_damage::bump, car_damage::scrape_corners_0_2,
                                                          car_damage::scrape_corners_1_3};
        for (int point = 0; point < 3; ++point) {
            if ((damage & spark_bits[static_cast<std::size_t>(point)]) != 0)
                update_spark_emitter(particles, emitters, car, point, s.frame_seconds, s.now_ms);
            else
                set.spark[static_cast<std::size_t>(point)].started = 0;
        }
    }
    // The surface as the car's pose was published (the simulation thread
    // writes the car's own).
    constexpr std::array<std::uint32_t, 4> surface_bits{car_damage::smoke_wheel_0, car_damage::smoke_wheel_1,
                                                        car_damage::smoke_wheel_2, car_damage::smoke_wheel_3};
    if (std::fabs(record.speedometer) > 5.0f) {
        for (int w = 0; w < 4; ++w) {
            const auto wi = static_cast<std::size_t>(w);
            // Surface kind 2 makes a wheel emit even without its damage bit.
            if ((damage & surface_bits[wi]) != 0 || record.surface_kind[wi] == 2)
                update_wheel_emitter(particles, emitters, car, w, s.frame_seconds, s.now_ms);
            else
                set.wheel[wi].started = 0;
        }
    }
    constexpr std::array<std::uint32_t, 4> skid_bits{car_damage::skid_wheel_0, car_damage::skid_wheel_1,
                                                     car_damage::skid_wheel_2, car_damage::skid_wheel_3};
    // Called for wheels that do not skid as well, because that call is what finishes their open
    // mark.
    for (int w = 0; w < 4; ++w) update_skid_mark(s, car, w, (damage & skid_bits[static_cast<std::size_t>(w)]) != 0);
}

}  // namespace tvl
