/*
 * Builds the track's reactive scenery from attachment records on scene tree nodes and runs its
 * reactions. The creation handlers in type_table take slots in one static table and link each
 * object into a group. A hit runs the object's on_hit handler, which in most cases starts an
 * effect instance; the on_animate callback of that instance then steps the model or the motion.
 * Link states are queued under a mutex and applied later by apply_linked_object_states. The table
 * must be reset before a scene's handlers run, because they only append.
 */
#include "games/ostrel/world/world_objects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "assets/asset_library.h"
#include "assets/object_loader.h"
#include "assets/object_tree.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/sound/car_sounds.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/drawing_axes.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::uint16_t sound_time_bonus = 0x8085;
constexpr std::int64_t animation_ms = 1000;
constexpr std::int64_t cone_down_ms = 5000;
constexpr std::int64_t crowd_frame_ms = 125;
constexpr std::int64_t flag_frame_ms = 62;
constexpr std::uint32_t front_faces_only = 0x10000;
// Bit 16 is clear in this mask, so applying it removes front_faces_only along with other flags. A
// meter thus loses the flag show_world_object_models gave it at its first changed frame.
constexpr std::uint32_t animated_flag_mask = 0x07FEFF07u;

std::int64_t now() { return effect_now_ms; }

// Null for an object without a usable node; callers test the result before they touch the tree.
object_tree_node* node_of(const world_object& o) {
    return o.node >= 0 && o.node < object_tree_capacity ? &scene_tree().node(o.node) : nullptr;
}

world_object* object_of(const effect_instance& e) { return static_cast<world_object*>(e.object); }

// An entry outside the model list leaves the node's model as it was.
void show_model(world_object& o, std::int32_t entry) {
    if (object_tree_node* n = node_of(o))
        if (entry >= 0 && entry < car_model_count) n->model = car_model_refs[static_cast<std::size_t>(entry)];
}

// Copies the object's pose to its node. The rotation rows go over unchanged, while the position is
// first converted to drawing axes.
void write_back(const world_object& o) {
    object_tree_node* n = node_of(o);
    if (n == nullptr) return;
    for (std::size_t r = 0; r < 3; ++r) n->transform[r] = {o.rotation[r * 3], o.rotation[r * 3 + 1], o.rotation[r * 3 + 2], 0.0f};
    const vector3 p = to_drawing_axes(o.position);
    n->transform[3] = {p[0], p[1], p[2], 1.0f};
}

// Turns two rows into each other: b = c b + s a, a = c a - s b (both
// from the old rows); angles of at most 0.001 are skipped.
void turn_rows(matrix3& m, std::size_t a, std::size_t b, float angle) {
    if (std::fabs(angle) <= 0.001f) return;
    const float c = std::cos(angle), s = std::sin(angle);
    for (std::size_t k = 0; k < 3; ++k) {
        // Both old values are read before either row is written; feeding the new b into a would no
        // longer be a rotation.
        const float ra = m[a * 3 + k], rb = m[b * 3 + k];
        m[b * 3 + k] = c * rb + s * ra;
        m[a * 3 + k] = c * ra - s * rb;
    }
}

// The parameter counts tenths of a degree: 900 turns the object by 90 degrees. Even 1, about
// 0.0017 radians, passes the threshold, so 0 is the one value that is skipped. Only the rotation
// rows of the node are rewritten, and its position stays as the scene placed it.
void turn_by_parameter(world_object& o, std::int16_t parameter) {
    const float angle = static_cast<float>(parameter) / 10.0f * static_cast<float>(std::numbers::pi) / 180.0f;
    if (std::fabs(angle) <= 0.001f) return;
    turn_rows(o.rotation, 0, 2, angle);
    if (object_tree_node* n = node_of(o))
        for (std::size_t r = 0; r < 3; ++r) n->transform[r] = {o.rotation[r * 3], o.rotation[r * 3 + 1], o.rotation[r * 3 + 2], 0.0f};
}

// An invalid reference, an unregistered or null loader, or an object number past the loader's end
// gives 0. The object is still created then, just without extent.
float model_radius(model_ref m) {
    if (!m.valid() || !asset_registry().is_registered(m.loader)) return 0.0f;
    auto loader = asset_registry().at(m.loader);
    if (!loader || m.object >= static_cast<std::int32_t>(loader->objects().size())) return 0.0f;
    return loader->get_model(m.object).radius;
}

// Appends the object to the group's linked list and widens the group's box around it. The radius
// is half the longest side of the box: members of radius 1 at x 0 and x 10 give a box from -1 to
// 11, centre 5 and radius 6. The list holds pointers into the table, so objects must stay in their
// slots. The caller has already checked g.
void add_to_group(world_object_table& t, world_object& o, std::int16_t g) {
    world_object_group& group = t.groups[static_cast<std::size_t>(g)];
    const vector3& p = o.position;
    const float r = o.radius;
    if (group.count == 0) {
        group.first = group.last = &o;
        group.radius = r;
        group.centre = p;
        for (std::size_t a = 0; a < 3; ++a) {
            group.min[a] = p[a] - r;
            group.max[a] = p[a] + r;
        }
    } else {
        group.last->group_next = &o;
        group.last = &o;
        for (std::size_t a = 0; a < 3; ++a) {
            group.min[a] = std::min(group.min[a], p[a] - r);
            group.max[a] = std::max(group.max[a], p[a] + r);
            group.centre[a] = (group.min[a] + group.max[a]) * 0.5f;
            if (group.max[a] - group.min[a] > 2.0f * group.radius) group.radius = (group.max[a] - group.min[a]) * 0.5f;
        }
    }
    group.count = static_cast<std::int16_t>(group.count + 1);
}

}  // namespace

world_object_table& world_objects() {
    static world_object_table table;
    return table;
}

std::int32_t world_object_index(const world_object& o) {
    // The slot follows from the address, so this works for objects inside the table and not for a
    // copy held elsewhere.
    const std::ptrdiff_t i = &o - world_objects().objects.data();
    return i >= 0 && i < static_cast<std::ptrdiff_t>(world_object_capacity) ? static_cast<std::int32_t>(i) : -1;
}

// The common first step of the record-making handlers.
world_object* create_world_object(const attachment_record* a, model_ref m, std::int32_t n) {
    world_object_table& t = world_objects();
    if (a == nullptr || t.count < 0 || t.count >= static_cast<std::int16_t>(world_object_capacity)) return nullptr;
    // The group is checked before a slot is taken, so a record with a bad group uses none up.
    const auto g = static_cast<std::int16_t>(a->word_at(8));
    if (g < 0 || g >= static_cast<std::int16_t>(world_group_capacity)) return nullptr;
    world_object& o = t.objects[static_cast<std::size_t>(t.count)];
    t.count = static_cast<std::int16_t>(t.count + 1);
    // The atomic copy of count, which object_capacity reads.
    t.published_count.store(t.count);
    o = world_object{};
    o.attachment = *a;
    o.has_attachment = 1;
    o.param = -1;
    o.armed = 1;
    o.node = n;
    o.radius = 2.0f * model_radius(m);
    if (n >= 0 && n < object_tree_capacity) {
        const object_tree_node& node = scene_tree().node(n);
        // Undoes the drawing axes: a node at (1, 2, 3) gives the world position (3, 1, -2).
        o.position = {node.transform[3][2], node.transform[3][0], -node.transform[3][1]};
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t k = 0; k < 3; ++k) o.rotation[r * 3 + k] = node.transform[r][k];
    }
    // One more than the highest group used, so group 5 alone gives 6. Groups below it may be
    // empty.
    t.group_count = std::max<std::int16_t>(t.group_count, static_cast<std::int16_t>(g + 1));
    add_to_group(t, o, g);
    return &o;
}

namespace {

// Adds the frames and handlers to a new object. A base of -1 means that it has no model of its
// own, and show_world_object_models passes it by. Null comes back when the record is missing, its
// group is out of range or the table is full.
world_object* make_object(const attachment_record* a, model_ref m, std::int32_t n, std::int32_t base, std::int16_t frames,
                          world_object_hit hit, effect_callback animate) {
    world_object* o = create_world_object(a, m, n);
    if (o == nullptr) return nullptr;
    o->base_model = static_cast<std::int16_t>(base);
    o->model_index = static_cast<std::int16_t>(base);
    o->frame_count = frames;
    o->on_hit = hit;
    o->on_animate = animate;
    return o;
}

// Stands in for the type numbers that create nothing, so that the entry can still be called.
void no_object(model_ref, std::int32_t, const attachment_record*, std::uint16_t) {}

void create_cone(model_ref m, std::int32_t n, const attachment_record* a, std::uint16_t) {
    make_object(a, m, n, car_model::cone, 2, knock_object_away, animate_flying_object);
}

void create_meter(model_ref m, std::int32_t n, const attachment_record* a, std::uint16_t) {
    make_object(a, m, n, car_model::meter, 5, turn_and_start_object_animation, step_meter_frames);
}

void create_fence(model_ref m, std::int32_t n, const attachment_record* a, std::uint16_t) {
    make_object(a, m, n, car_model::fence, 12, start_object_animation, step_object_frames);
}

void create_post(model_ref m, std::int32_t n, const attachment_record* a, std::uint16_t) {
    if (a == nullptr) return;
    const auto parameter = static_cast<std::int16_t>(a->word_at(10));
    // The last decimal digit picks the model while the whole value is the turn. 902 gives digit 2,
    // hence post_munch + 2, and a turn of 90.2 degrees. The remainder keeps the sign in C++, so
    // abs is needed to bring -903 to digit 3.
    const int digit = std::abs(parameter % 10);
    const std::int32_t base = car_model::post_munch + (digit == 3 ? 4 : digit == 2 ? 2 : 0);
    world_object* o = make_object(a, m, n, base, 2, turn_and_start_object_animation, step_object_frames);
    if (o == nullptr) return;
    o->param = o->model_index;
    turn_by_parameter(*o, parameter);
}

void create_tree(model_ref m, std::int32_t n, const attachment_record* a, std::uint16_t) {
    if (a == nullptr) return;
    std::int16_t row = static_cast<std::int16_t>(a->word_at(10));
    if (row < 0 || row > 4) row = 0;
    // Row 0 has a run of six frames of its own. Rows 1 to 4 have three frames each, one after
    // another, so row 3 starts at tree_hit + 6.
    const std::int32_t base = row == 0 ? car_model::tree_munch : car_model::tree_hit + 3 * (row - 1);
    world_object* o = make_object(a, m, n, base, row == 0 ? 6 : 3, turn_and_start_object_animation, step_object_frames);
    if (o != nullptr) o->param = row;
}

void create_crowd(model_ref m, std::int32_t n, const attachment_record* a, std::uint16_t) {
    if (a == nullptr) return;
    const auto parameter = static_cast<std::int16_t>(a->word_at(10));
    // A value outside 0 to 2 takes the first row of four frames, yet the turn still uses it in
    // full: 900 shows row 0 turned by 90 degrees.
    const std::int32_t row = parameter >= 0 && parameter <= 2 ? parameter : 0;
    world_object* o = make_object(a, m, n, car_model::crowd + 4 * row, 4, start_object_animation, step_crowd_frames);
    if (o == nullptr) return;
    o->param = parameter;
    turn_by_parameter(*o, parameter);
}

void create_window_a(model_ref m, std::int32_t n, const attachment_record* a, std::uint16_t) {
    make_object(a, m, n, car_model::window_a, 7, start_object_animation, step_window_frames);
}

void create_window_b(model_ref m, std::int32_t n, const attachment_record* a, std::uint16_t) {
    make_object(a, m, n, car_model::window_b, 7, start_object_animation, step_window_frames);
}

void create_fog_zone(model_ref m, std::int32_t n, const attachment_record* a, std::uint16_t) {
    // With a null on_hit, fire_object_event returns early and the zone stays armed.
    make_object(a, m, n, -1, 0, nullptr, nullptr);
}

void mark_front_faces(model_ref, std::int32_t n, const attachment_record*, std::uint16_t) {
    if (n >= 0 && n < object_tree_capacity) scene_tree().node(n).flags |= front_faces_only;
}

void create_group_trigger(model_ref m, std::int32_t n, const attachment_record* a, std::uint16_t) {
    world_object* o = make_object(a, m, n, -1, 0, fire_object_group, nullptr);
    if (o != nullptr) o->param = o->parameter();
}

void create_time_bonus(model_ref m, std::int32_t n, const attachment_record* a, std::uint16_t) {
    world_object* o = make_object(a, m, n, -1, 0, collect_time_bonus, nullptr);
    if (o != nullptr) o->param = o->parameter();
}

void create_flag(model_ref m, std::int32_t n, const attachment_record* a, std::uint16_t) {
    if (a == nullptr) return;
    const auto parameter = static_cast<std::int16_t>(a->word_at(10));
    static constexpr std::array<std::int32_t, 3> bases{car_model::flag1, car_model::flag2, car_model::flag3};
    // The remainder of a negative number is negative or zero, so 3 is added before the second
    // remainder: -4 gives -1, then 2, which selects flag3.
    const auto row = static_cast<std::size_t>(((parameter % 3) + 3) % 3);
    world_object* o = make_object(a, m, n, bases[row], 10, start_object_animation, loop_flag_frames);
    if (o == nullptr) return;
    o->param = parameter;
    turn_by_parameter(*o, parameter);
    // A flag waves from its creation and needs no hit. If no instance can be started, it stays on
    // its first frame for now.
    if (effect_instance* e = effect_instances.start(loop_flag_frames, game_time().now_ms.load())) e->object = o;
}

void record_final_lap_node(model_ref, std::int32_t n, const attachment_record*, std::uint16_t) {
    world_object_table& t = world_objects();
    // The same node reported twice in a row counts once. A different node replaces the held one
    // and raises the count.
    if (t.final_lap_count != 0 && n == t.final_lap_node) return;
    t.final_lap_node = n;
    t.final_lap_count += 1;
}

void add_emitter(std::int32_t n, std::uint16_t word, std::int32_t radius_squared) {
    if (n < 0 || n >= object_tree_capacity) return;
    const auto& position = scene_tree().node(n).transform[3];
    // Held from the limit check to the raised count, so the free slot cannot change hands in
    // between.
    const auto lock = lock_race_cars();
    ostrel_car_sounds& sounds = ostrel_car_sound_state();
    if (sounds.emitter_count < 0 || sounds.emitter_count >= static_cast<std::int16_t>(sound_emitter_limit)) return;
    sound_emitter& e = sounds.emitters[static_cast<std::size_t>(sounds.emitter_count)];
    e = sound_emitter{};
    e.sound_word = word;
    e.x = static_cast<std::int32_t>(position[0]);
    e.y = static_cast<std::int32_t>(position[1]);
    e.z = static_cast<std::int32_t>(position[2]);
    e.radius_squared = radius_squared;
    e.active = 0;
    sounds.emitter_count = static_cast<std::int16_t>(sounds.emitter_count + 1);
}

// The word and the squared radius are template arguments, so each instantiation is a plain
// function that fits the callback table. 160000 stands for a radius of 400 units.
template <std::uint16_t word, std::int32_t radius_squared>
void emitter(model_ref, std::int32_t n, const attachment_record*, std::uint16_t) {
    add_emitter(n, word, radius_squared);
}

void ambient_emitter(model_ref, std::int32_t n, const attachment_record* a, std::uint16_t) {
    if (a == nullptr || static_cast<std::int16_t>(a->word_at(8)) == 5) return;
    const auto parameter = static_cast<std::int16_t>(a->word_at(10));
    // Parameters 2 to 6 give the words 0x8060 to 0x8064, and other values give 0x805F.
    const std::uint16_t word = parameter >= 2 && parameter <= 6 ? static_cast<std::uint16_t>(0x805E + parameter) : 0x805F;
    add_emitter(n, word, 1000000);
}

// The position in this list is the type number, so entries must not be reordered. An entry left
// out at the end would become a null callback without a compile error.
constexpr std::array<scene_attach_callback, world_object_type_count> type_table{
    no_object,                      // 0
    create_cone,                    // 1
    create_meter,                   // 2
    create_fence,                   // 3
    create_post,                    // 4
    create_tree,                    // 5
    create_crowd,                   // 6
    create_window_a,                // 7
    create_window_b,                // 8
    create_fog_zone,                // 9
    mark_front_faces,               // 10
    emitter<0x8066, 160000>,        // 11
    ambient_emitter,                // 12
    emitter<0x8067, 160000>,        // 13
    emitter<0x8068, 40000>,         // 14
    emitter<0x8069, 40000>,         // 15
    create_group_trigger,           // 16
    emitter<0x8065, 640000>,        // 17
    emitter<0x8065, 360000>,        // 18
    no_object,                      // 19
    no_object,                      // 20
    record_final_lap_node,          // 21
    create_time_bonus,              // 22
    create_flag,                    // 23
    emitter<0x806A, 640000>,        // 24
};

effect_instance* start_instance(world_object& o) {
    effect_instance* e = effect_instances.start(o.on_animate, now());
    if (e != nullptr) e->object = &o;
    return e;
}

void impact_sound(const world_object& o, std::int32_t player_slot) {
    const auto lock = lock_race_cars();
    play_object_impact_sound(o.model_index, to_drawing_axes(o.position), player_slot);
}

// A slot outside the race records gives a zero vector instead of reading past the array.
vector3 raw_velocity_of(std::int32_t player_slot) {
    if (player_slot < 0 || player_slot >= static_cast<std::int32_t>(race_record_count)) return {};
    return player_race_states[static_cast<std::size_t>(player_slot)].raw_velocity;
}

// model_index remembers what is shown, so an unchanged model costs no tree access.
void set_model(world_object& o, std::int32_t model) {
    if (model == o.model_index) return;
    show_model(o, model);
    o.model_index = static_cast<std::int16_t>(model);
}

// Shared step of the fence, post, tree, meter and window animations. Each call moves one frame on,
// starting with frame 1, since the base model is already showing.
void step_frames(effect_instance& e, bool reset_flags) {
    world_object* o = object_of(e);
    if (o == nullptr) {
        end_effect_instance(e);
        return;
    }
    // The counter stops at the last frame: a fence with 12 frames stays at 11. The inner max keeps
    // a frame count of 0 at frame 0 instead of -1.
    e.counter = std::min<std::int32_t>(e.counter + 1, std::max<std::int16_t>(o->frame_count, 1) - 1);
    const std::int32_t model = o->base_model + e.counter;
    if (model != o->model_index) {
        set_model(*o, model);
        if (reset_flags)
            if (object_tree_node* n = node_of(*o)) n->flags &= animated_flag_mask;
    }
    // Ends the instance once more than 1000 ms have passed since time_ms. The last frame stays on
    // show, and the object is not armed again here.
    if (now() > e.time_ms + animation_ms) end_effect_instance(e);
}

}  // namespace

const std::array<scene_attach_callback, world_object_type_count>& world_object_types() { return type_table; }

void change_final_lap_world() {
    world_object_table& t = world_objects();
    const std::int32_t n = t.final_lap_node;
    const std::int32_t copy = finish_line_object_index;
    if (n < 0 || n >= object_tree_capacity || copy < 0) return;
    object_tree_node& node = scene_tree().node(n);
    // The copy's index is its loader's: a node whose model came from another
    // folder would otherwise name some other object, or none.
    if (node.in_use == 0 || !asset_registry().is_registered(node.model.loader)) return;
    if (copy >= asset_registry().at(node.model.loader)->object_count()) return;
    node.model.object = copy;
    // Forgetting the node turns a second call into a no-op. The early returns above leave it
    // recorded, so a later call can still make the swap.
    t.final_lap_count = 0;
    t.final_lap_node = -1;
}

void reset_world_objects() {
    world_object_table& t = world_objects();
    t.count = 0;
    t.published_count.store(0);
    t.final_lap_count = 0;
    t.final_lap_node = -1;
    for (world_object& o : t.objects) {
        o = world_object{};
        o.armed = 0;
    }
    t.group_count = 0;
    t.active_fog = nullptr;
    // The groups hold pointers into the slots just cleared, so they have to be emptied along with
    // them.
    for (world_object_group& g : t.groups) g = world_object_group{};
    // The mutex guards the pending list. States queued for the old scene are dropped, or they
    // would land on new objects that happen to have the same index.
    const std::lock_guard lock(t.pending_mutex);
    t.pending.clear();
}

void register_world_object_types(scene_services& services) {
    begin_scene(services, type_table.data(), type_table.size());
    reset_world_objects();
}

// Creation only notes the model numbers; this puts the first one on each node. model_index is left
// alone, as it equals base_model until an animation step changes it.
void show_world_object_models() {
    world_object_table& t = world_objects();
    for (std::int16_t i = 0; i < t.count && i < static_cast<std::int16_t>(world_object_capacity); ++i) {
        world_object& o = t.objects[static_cast<std::size_t>(i)];
        if (node_of(o) == nullptr || o.model_index < 0) continue;
        show_model(o, o.base_model);
        if (o.base_model == car_model::meter) node_of(o)->flags |= front_faces_only;
    }
}

// The number of objects created so far, not the size of the array. It comes from the atomic copy,
// clamped to the table's bounds.
std::size_t world_object_table::object_capacity() const {
    return static_cast<std::size_t>(std::clamp<std::int16_t>(published_count.load(), 0, world_object_capacity));
}

void world_object_table::fire_object_event(std::size_t index, std::uint32_t argument) {
    if (index >= object_capacity() || index >= static_cast<std::size_t>(std::max<std::int16_t>(count, 0))) return;
    world_object& o = objects[index];
    if (o.armed == 0 || o.on_hit == nullptr) return;
    o.on_hit(o, static_cast<std::int32_t>(argument));
    // Cleared after the handler whatever that did, so further hits are ignored until something
    // arms the object again, as the end of a crowd animation does.
    o.armed = 0;
}

// Only queues the state; the object changes when apply_linked_object_states runs. Once
// world_object_capacity states are waiting, further ones are dropped silently.
void world_object_table::apply_object_state(std::size_t index, const world_object_link_state& state) {
    if (index >= object_capacity()) return;
    const std::lock_guard lock(pending_mutex);
    if (pending.size() < world_object_capacity) pending.emplace_back(index, state);
}

void apply_linked_object_states() {
    world_object_table& t = world_objects();
    std::vector<std::pair<std::size_t, world_object_link_state>> taken;
    {
        const std::lock_guard lock(t.pending_mutex);
        // The swap empties the queue at once, so the lock is not held while objects and nodes are
        // written. States are applied in the order they came, and the later of two for one object
        // wins.
        taken.swap(t.pending);
    }
    for (const auto& [index, state] : taken) {
        if (index >= static_cast<std::size_t>(std::max<std::int16_t>(t.count, 0))) continue;
        world_object& o = t.objects[index];
        o.position = state.position;
        o.velocity = state.velocity;
        o.extra = state.extra;
        o.value_a = state.value_a;
        o.value_b = state.value_b;
        o.rotation = state.rotation;
        write_back(o);
    }
}

void start_object_animation(world_object& o, std::int32_t player_slot) {
    // Without an instance the object is left untouched. This matters for crowds and flags, which
    // fire_object_group calls directly: they stay armed for another try.
    if (start_instance(o) == nullptr) return;
    o.armed = 0;
    impact_sound(o, player_slot);
}

// As start_object_animation, but the object is first turned to the direction in which the hitting
// car moves, so its frames play out that way. The rotation from the scene is lost.
void turn_and_start_object_animation(world_object& o, std::int32_t player_slot) {
    if (start_instance(o) == nullptr) return;
    o.armed = 0;
    const vector3 v = raw_velocity_of(player_slot);
    basis_from_direction(o.rotation, to_drawing_axes(v));
    write_back(o);
    impact_sound(o, player_slot);
}

void knock_object_away(world_object& o, std::int32_t player_slot) {
    if (start_instance(o) == nullptr) return;
    o.armed = 0;
    const vector3 v = raw_velocity_of(player_slot);
    // The flight adds this to the position once per call, so a car velocity of 8 sends the object
    // off at 1 unit per step.
    o.velocity = {0.125f * v[0], 0.125f * v[1], 0.125f * v[2]};
    basis_from_direction(o.rotation, o.velocity);
    o.spin = {0.5f, 0.4f, 0.3f};
    write_back(o);
    impact_sound(o, player_slot);
}

// Passes a hit on a trigger on to its whole group. The last member that is not itself a trigger
// decides whether the group counts as crowd or flags, which react to the viewed car alone.
void fire_object_group(world_object& o, std::int32_t player_slot) {
    world_object_table& t = world_objects();
    const std::int16_t g = o.group();
    if (g < 0 || g >= static_cast<std::int16_t>(world_group_capacity)) return;
    world_object_group& group = t.groups[static_cast<std::size_t>(g)];
    if (group.count == 0) return;
    const auto members = [&](auto&& visit) {
        // Bounds the walk by the table size, so a broken link cannot make it endless.
        std::size_t guard = 0;
        for (world_object* m = group.first; m != nullptr && guard++ < world_object_capacity; m = m->group_next) visit(*m);
    };
    world_object* deciding = nullptr;
    members([&](world_object& m) {
        if (m.on_hit != fire_object_group) deciding = &m;
    });
    const auto crowd_like = [](const world_object& m) {
        return m.on_animate == step_crowd_frames || m.on_animate == loop_flag_frames;
    };
    if (deciding != nullptr && crowd_like(*deciding) && player_slot != race_globals.viewed_car.load()) return;
    members([&](world_object& m) {
        if (m.on_hit == fire_object_group) {
            // Disarms each trigger of the group, so that a second one does not fire the same
            // objects again.
            m.armed = 0;
        } else if (crowd_like(m)) {
            // This call bypasses fire_object_event, so the armed test is made here and disarming
            // is left to the handler.
            if (m.armed != 0 && m.on_hit != nullptr) m.on_hit(m, player_slot);
        } else if (send_world_object_event != nullptr) {
            // Other members are not changed here; their hit goes out as an event with the object's
            // index and the player slot.
            send_world_object_event(static_cast<std::uint16_t>(world_object_index(m)), static_cast<std::uint32_t>(player_slot));
        }
    });
}

void collect_time_bonus(world_object& o, std::int32_t) {
    o.armed = 0;
    // The bonus is used up even when it has no effect, as it is disarmed before this check for
    // exactly one local car.
    if (local_car_list.count != 1) return;
    if (o.node >= 0 && o.node < object_tree_capacity) scene_tree().hide(o.node, 1);
    ostrel_sound_output* sound = ostrel_car_sound_state().output;
    const std::uint16_t word = sound_time_bonus;
    if (race_globals.explorer_race.load() != 0) {
        if (sound != nullptr) sound->queue_word(word);
        return;
    }
    ostrel_race_time& times = ostrel_race_times;
    // param counts seconds, and the grant is limited to what the budget has left. With param 20, a
    // budget of 60000 and 50000 already given, the bonus is 10000 ms. The outer max prevents a
    // negative bonus once the budget is exceeded.
    const std::int64_t bonus = std::max<std::int64_t>(
        0, std::min<std::int64_t>(static_cast<std::int64_t>(o.param) * 1000, times.budget_ms - times.extended_total_ms));
    if (bonus != 0 && sound != nullptr) sound->queue_word(word);
    times.extended_total_ms += bonus;
    times.carry_ms += bonus;
    race_globals.timer.duration_ms = race_globals.timer.duration_ms.load() + bonus;
}

// Moves a knocked object by one step of its flight, tumbles it and shows the knocked model for
// 5000 ms.
void animate_flying_object(effect_instance& e, int active) {
    world_object* o = object_of(e);
    if (active == 0 || o == nullptr) {
        end_effect_instance(e);
        return;
    }
    double ratio = game_time().inverse_speed_factor.load();
    // Written as a negated comparison so that NaN is replaced by 1 as well as zero and negative
    // factors.
    if (!(ratio > 0.0)) ratio = 1.0;
    const float a = 0.15f * static_cast<float>(ratio);
    // At ratio 1, a is 0.15 and each call takes 0.075 off the y velocity. The same amount then
    // comes off the move too: from 1.0 the velocity falls to 0.925 and the position advances by
    // 0.85.
    o->velocity[1] -= a / 2.0f;
    o->velocity[2] += a / 4.0f;
    o->position[0] += o->velocity[0];
    o->position[1] += o->velocity[1] - a / 2.0f;
    o->position[2] += o->velocity[2] + a / 4.0f;
    // The spins are radians per call. Rotations do not commute, so changing the order of these
    // three turns changes the tumble.
    turn_rows(o->rotation, 0, 2, o->spin[1]);
    turn_rows(o->rotation, 1, 2, o->spin[0]);
    turn_rows(o->rotation, 0, 1, o->spin[2]);
    write_back(*o);
    const std::int32_t model = now() < e.time_ms + cone_down_ms ? car_model::cone_knocked : o->base_model;
    // Entered only when the model changes. The switch to cone_knocked disarms the object; the
    // switch back after 5000 ms arms it again and ends the instance. The object then stays where
    // its flight took it.
    if (model != o->model_index) {
        set_model(*o, model);
        o->armed = model == o->base_model ? 1 : 0;
        if (now() > e.time_ms + animation_ms) end_effect_instance(e);
    }
}

void step_object_frames(effect_instance& e, int active) {
    if (active == 0) {
        end_effect_instance(e);
        return;
    }
    step_frames(e, false);
}

void step_meter_frames(effect_instance& e, int active) {
    if (active == 0) {
        end_effect_instance(e);
        return;
    }
    // Differs from step_object_frames in that a changed frame also clears node flags through
    // animated_flag_mask.
    step_frames(e, true);
}

void step_window_frames(effect_instance& e, int active) {
    if (active == 0) {
        end_effect_instance(e);
        return;
    }
    // Frames are due 62.5 ms apart: with the counter at 3, the next step waits until 187 ms after
    // time_ms. Multiplying before dividing keeps the half millisecond from being lost in each
    // frame.
    if (now() < e.time_ms + e.counter * 1000 / 16) return;
    step_frames(e, false);
}

void step_crowd_frames(effect_instance& e, int active) {
    world_object* o = object_of(e);
    if (active == 0 || o == nullptr) {
        end_effect_instance(e);
        return;
    }
    if (now() < e.time_ms + crowd_frame_ms) return;
    // The wait restarts from the actual time of the step, so a late call delays the following
    // frames and skips none.
    e.time_ms = now();
    e.counter += 1;
    if (e.counter < o->frame_count) {
        const std::int32_t model = o->base_model + e.counter;
        if (model != o->model_index) {
            set_model(*o, model);
            if (object_tree_node* n = node_of(*o)) n->flags &= animated_flag_mask;
        }
        return;
    }
    // After the last frame the object returns to its base model, so four frames take at least 500
    // ms in all.
    end_effect_instance(e);
    o->model_index = o->base_model;
    show_model(*o, o->base_model);
    if (object_tree_node* n = node_of(*o)) n->flags &= animated_flag_mask;
    world_object_table& t = world_objects();
    const std::int16_t g = o->group();
    if (g < 0 || g >= static_cast<std::int16_t>(world_group_capacity)) return;
    std::size_t guard = 0;
    // Arms the whole group again, triggers included, so that the next pass can set it off once
    // more.
    for (world_object* m = t.groups[static_cast<std::size_t>(g)].first; m != nullptr && guard++ < world_object_capacity;
         m = m->group_next)
        m->armed = 1;
}

void loop_flag_frames(effect_instance& e, int active) {
    world_object* o = object_of(e);
    if (active == 0 || o == nullptr) {
        end_effect_instance(e);
        return;
    }
    if (now() < e.time_ms + flag_frame_ms) return;
    e.time_ms = now();
    e.counter += 1;
    // Wraps to the base model instead of ending, so the flag waves until the instance is called as
    // inactive.
    if (e.counter >= o->frame_count) e.counter = 0;
    set_model(*o, o->base_model + e.counter);
}

}  // namespace tvl
