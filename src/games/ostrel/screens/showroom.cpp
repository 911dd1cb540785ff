/*
 * Builds the car showroom in the scene tree: the fixed scenery, then a rotor carrying four pads
 * with three cars stacked on each. build_showroom_scene must run before place_showroom_cars, which
 * hangs the pads on the rotor handle kept in the flow's screen state. The car parts are made once
 * and stay in the tree; changing the set on show only hides some bodies and shows others. Colour
 * is a texture row written to the car's parts.
 */
#include "games/ostrel/screens/showroom.h"

#include <array>
#include <cmath>
#include <numbers>

#include "assets/asset_lookup.h"
#include "assets/object_tree.h"
#include "games/ostrel/cars/car_effects.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/folders/car_folders.h"
#include "runtime/player_race_state.h"

namespace tvl {

namespace {

constexpr std::int32_t pad_count = 4;
constexpr float pad_distance = 15.0f;
constexpr float cage_height = 3.0f;
constexpr mat3_f32 identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// Where a car rests on its pad, and its wheels about it (the car's axes:
// right, up, forward). The left wheels are turned round, as on the road.
constexpr vec3_f32 car_on_pad{0.0f, 1.2f, 0.0f};
// True left marks a wheel that rest_car_parts gives a half turn about the vertical axis.
struct wheel_place {
    vec3_f32 position;
    bool left;
};
constexpr std::array<wheel_place, 4> wheel_places{{
    {{2.6f, 0.0f, 4.2f}, false},
    {{-2.6f, 0.0f, 4.2f}, true},
    {{2.6f, 0.0f, -4.0f}, false},
    {{-2.6f, 0.0f, -4.0f}, true},
}};

// Gives null for an index out of range or a node not in use, so callers can pass handles of parts
// a car does not have. The range test must come first, as it guards the lookup.
object_tree_node* showroom_node(std::int32_t index) {
    return index >= 0 && index < object_tree_capacity && scene_tree().node(index).in_use != 0
               ? &scene_tree().node(index)
               : nullptr;
}

void set_transform(object_tree_node& n, const mat3_f32& rows, const vec3_f32& position) {
    // The axes go in the first three rows and the position in the fourth, whose last element is 1.
    for (std::size_t r = 0; r < 3; ++r) n.transform[r] = {rows[r][0], rows[r][1], rows[r][2], 0.0f};
    n.transform[3] = {position[0], position[1], position[2], 1.0f};
}

std::int32_t body_of(std::int32_t car) {
    // The car number is not checked here, so callers must pass a valid one; hide_car tests it
    // first.
    return ostrel_car_parts[static_cast<std::size_t>(car)].nodes[car_node::body];
}

// Each part of a car at rest: the body on its pad, the wheels and their
// details at the corners, everything else where the body is.
void rest_car_parts(std::int32_t car) {
    const car_parts& parts = ostrel_car_parts[static_cast<std::size_t>(car)];
    // This pass also puts the wheels at the origin; the loop after it moves them to the corners,
    // so the order matters.
    for (std::int32_t which = 0; which < car_node::count; ++which) {
        object_tree_node* n = showroom_node(parts.nodes[static_cast<std::size_t>(which)]);
        if (n == nullptr) continue;
        set_transform(*n, identity, which == car_node::body ? car_on_pad : vec3_f32{0.0f, 0.0f, 0.0f});
    }
    // The car number serves as the player slot too, matching the pair of equal numbers passed in
    // show_car.
    player_race_state& player = player_race_states[static_cast<std::size_t>(car)];
    for (std::int32_t w = 0; w < 4; ++w) {
        const wheel_place& place = wheel_places[static_cast<std::size_t>(w)];
        // Negating the right and forward axes is a half turn about the vertical, which keeps the
        // wheel upright.
        const mat3_f32 rows = place.left ? mat3_f32{{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}} : identity;
        for (const std::int32_t which : {car_node::wheel + w, car_node::wheel_detail + w})
            if (object_tree_node* n = showroom_node(parts.nodes[static_cast<std::size_t>(which)]))
                set_transform(*n, rows, place.position);
        // The same place in the car's simulation axes (forward, right, down),
        // for the wheel effects.
        player.wheel_offset[static_cast<std::size_t>(w)] = {place.position[2], place.position[0], -place.position[1]};
    }
}

bool is_car(std::int32_t car) { return car >= 0 && car < showroom_car_count; }

void show_car(std::int32_t car) {
    // A car is brought into view by applying its damage models again; there is no separate unhide
    // call.
    if (is_car(car)) apply_car_damage_models(car, car, 0);
}

void hide_car(std::int32_t car) {
    if (is_car(car) && showroom_node(body_of(car)) != nullptr) scene_tree().hide(body_of(car), 2);
}

// The rows of pad j's frame: turned 45 degrees per pad about the vertical axis.
mat3_f32 pad_frame(std::int32_t j) {
    const double a = std::numbers::pi / 4.0 * j;
    const auto c = static_cast<float>(std::cos(a));
    const auto s = static_cast<float>(std::sin(a));
    // The third row is the direction the pad lies in. For pad 1 it is about (0.71, 0, 0.71), which
    // at distance 15 puts the pad at (10.6, 0, 10.6).
    return {{{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}}};
}

std::int32_t create_at_origin(const char* model, std::int32_t parent) {
    return scene_tree().create_node_at_origin(find_object(model), parent, 0);
}

}  // namespace

void build_showroom_scene(ostrel_flow& flow) {
    showroom_nodes& s = flow.screens.showroom;
    // Clears every handle, pads and cage included; those stay at their defaults until
    // place_showroom_cars fills them.
    s = showroom_nodes{};
    s.screen = create_at_origin("CSELSCREEN", no_node);
    // Created before the posts and the level, which take its handle as their parent.
    s.rotor = create_at_origin("CSELROTOR", no_node);
    s.door = create_at_origin("CSELDOOR", no_node);
    s.posts = create_at_origin("CSELPOSTS", s.rotor);
    s.level = create_at_origin("CSELCARLEVE", s.rotor);
    s.room = create_at_origin("CSELROOM", no_node);
    s.screen_back = create_at_origin("CSELSCR_BAK", no_node);
}

void place_showroom_cars(ostrel_flow& flow) {
    showroom_nodes& s = flow.screens.showroom;
    object_tree& tree = scene_tree();
    for (std::int32_t j = 0; j < pad_count; ++j) {
        const mat3_f32 frame = pad_frame(j);
        const vec3_f32 origin{pad_distance * frame[2][0], pad_distance * frame[2][1], pad_distance * frame[2][2]};
        const std::int32_t pad = tree.create_node(find_object("CSELPAD"), origin, frame, s.rotor, 0, 0);
        s.pads[static_cast<std::size_t>(j)] = pad;
        // Pad 1 holds cars 1, 5 and 9: one from each set of four, all at the same place.
        for (const std::int32_t car : {j, j + 4, j + 8}) {
            create_car_parts(car, false);
            show_car(car);
            attach_car_effects(car);
            rest_car_parts(car);
            // Only the first set, cars 0-3, is left in view; the others wait hidden for
            // switch_showroom_set.
            if (car != j) hide_car(car);
            // Only the body is moved under the pad, with its resting transform already set
            // relative to it.
            if (showroom_node(body_of(car)) != nullptr) tree.reparent(body_of(car), pad);
        }
        // The single cage shares the last pad's frame and hangs 3 units above it, on the rotor and
        // not on the pad.
        if (j == pad_count - 1) {
            const vec3_f32 above{origin[0], origin[1] + cage_height, origin[2]};
            s.cage = tree.create_node(find_object("CSELCAGE"), above, frame, s.rotor, 0, 0);
        }
    }
    // Done last, because the colour is written into part nodes that must already exist.
    apply_showroom_colour(flow, ostrel_choices.car_colour);
}

void apply_showroom_colour(ostrel_flow& flow, std::int32_t colour) {
    const auto& rows_of = flow.state.front_end.colour_rows;
    for (std::int32_t car = 0; car < showroom_car_count; ++car) {
        const std::vector<std::int32_t>& rows = rows_of[static_cast<std::size_t>(car)];
        // A colour outside the car's own list gives -1, so a car with fewer rows than the others
        // is never indexed past its end.
        const std::int32_t row =
            colour >= 0 && static_cast<std::size_t>(colour) < rows.size() ? rows[static_cast<std::size_t>(colour)] : -1;
        for (const std::int32_t index : ostrel_car_parts[static_cast<std::size_t>(car)].nodes)
            if (object_tree_node* n = showroom_node(index)) n->texture_set_override = row;
    }
}

// Resets only the bodies; wheels and other parts keep the transforms they have.
void rest_showroom_cars() {
    for (std::int32_t car = 0; car < showroom_car_count; ++car)
        if (object_tree_node* n = showroom_node(body_of(car))) set_transform(*n, identity, car_on_pad);
}

// Both arguments are the first car of a set. From 0 to 4, pad 2 hides car 2 and shows car 6;
// numbers that are not showroom cars are skipped.
void switch_showroom_set(std::int32_t from, std::int32_t to) {
    for (std::int32_t pad = 0; pad < pad_count; ++pad) {
        hide_car(from + pad);
        show_car(to + pad);
    }
}

}  // namespace tvl
