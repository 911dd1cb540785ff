/*
 * Runs the main thread's share of a race frame: it feeds car 0's controls, publishes the cars'
 * drawn poses, and chooses and places the camera. update_race_view drives the rest. Under the race
 * lock it handles inputs, poses and blinking and copies the fields needed later into
 * ostrel_view.cars; the camera work then uses that copy and the published player states. The lock
 * is taken again briefly for the camera impulses, which the simulation thread also changes. The
 * small public functions at the end serve the car code that resets and respawns cars.
 */
#include "games/ostrel/race/race_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "assets/object_tree.h"
#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/cars/effect_instances.h"
#include "games/ostrel/ostrel_random.h"
#include "runtime/camera/demo_view_director.h"
#include "runtime/car_pose_extrapolation.h"
#include "runtime/restart_blink.h"
#include "games/ostrel/race/car_state_publication.h"
#include "games/ostrel/race/car_tick.h"
#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/sound/car_sounds.h"
#include "input/sampled_inputs.h"
#include "runtime/camera_state.h"
#include "runtime/car_damage_bits.h"
#include "runtime/car_pose_publication.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/steering_filter.h"
#include "runtime/vector_ops.h"
#include "runtime/wheel_forces.h"

namespace tvl {

namespace {

constexpr std::int16_t race_crash_limit = 3900;
constexpr std::int16_t automatic_gear = 4;
constexpr std::uint64_t view_buttons_shift = 5;
// A refresh therefore clears bits 3 and 4 and those from 22 up.
constexpr std::uint32_t kept_after_refresh = 0x003FFFE7u;  // bits 0-2 and 5-21


// Step 2: cars waiting on the grid after a restart drive off (lock held).
void release_grid_cars() {
    const std::size_t count = std::min<std::size_t>(race_globals.race_car_count.load(), race_cars_used);
    for (std::size_t k = 0; k < count; ++k) {
        const std::int16_t slot = car_states[k].participant_slot;
        if (slot < 0 || slot >= static_cast<std::int16_t>(race_cars_used)) continue;
        car_state& car = car_states[static_cast<std::size_t>(slot)];
        if (car.car_status != -2) continue;
        // The car is inactive while its pose, physics and inputs are replaced, and is switched on
        // again as the last step.
        car.active = 0;
        car.car_status = -1;
        car.spawn_position = car.respawn_position;
        car.spawn_orientation = car.respawn_orientation;
        reset_car_physics(car);
        if (slot == 0) {
            recentre_drive_force(driving);
        }
        // Comes after the physics reset, so the car leaves the grid already rolling.
        release_at_path_pace(car);
        take_staged_inputs(car);
        car.active = 1;
    }
}

// Step 3: car 0's input fields from the staged values and the pedals.
void feed_car_zero(std::uint64_t held) {
    car_state& car = car_states[0];
    staged_car_inputs& staged = ostrel_view.staged;
    car.brake_input = staged.brake;
    car.crash_limit_input = race_crash_limit;
    car.ignition_input = 1;
    car.starter_input = 1;
    car.transmission_request = ostrel_view.auto_transmission;
    if (ostrel_view.auto_transmission == 0) {
        const std::uint8_t gear = race_globals.requested_gear.load();
        // The requested gear is an unsigned byte, so 255 stands for -1.
        car.gear_request = gear == 255 ? -1 : static_cast<std::int16_t>(gear);
        car.clutch_input = pedal_fixed(current_sampled_inputs.clutch);
    } else {
        car.gear_request = automatic_gear;
        car.clutch_input = 0;
    }
    // Comes after both branches, so the lowest held button overrides the manual and the automatic
    // gear alike.
    if ((held & 1u) != 0) car.gear_request = -1;
}

// Called with the lock held, so the rest of the frame can read these fields without it and sees
// the cars at one moment. A wheel without an axle gets radius 0.
void copy_for_frame() {
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        const car_state& car = car_states[slot];
        car_frame_copy& c = ostrel_view.cars[slot];
        c.joined = car.joined;
        c.drone_flag = car.drone_flag;
        c.collisions_on = car.collisions_on;
        c.respawning = car.respawning;
        c.car_status = car.car_status;
        c.participant_kind = car.participant_kind;
        c.speed = car.speed;
        c.throttle = car.throttle;
        c.engine_torque = car.engine_torque;
        c.steer_angle = car.steer_angle;
        c.compression = car.view_compression;
        c.compression_offset = car.view_compression_offset;
        for (std::size_t w = 0; w < 4; ++w) c.wheel_radius[w] = car.axle[w] != nullptr ? car.axle[w]->radius : 0.0f;
        c.crash_time = car.crash_time;
    }
}

struct refresh_request {
    std::int32_t slot;
    std::int32_t set;
};

// Step 9 (lock held): restarted cars blink, faster each second, and turn
// solid after five seconds; slots whose models need refreshing are listed.
void blink_restarted_cars(std::int64_t now_ms, std::vector<refresh_request>& refresh) {
    const std::int16_t viewed = race_globals.viewed_car.load();
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        car_state& car = car_states[slot];
        player_race_state& player = player_race_states[slot];
        ostrel_player_extras& extras = ostrel_players[slot];
        if (car.joined == 0 || extras.shown == 0) continue;
        if (player.solid == 0) {
            // While car_status is 0 or more the blink clock is held at the present, so the blink
            // time starts counting once the status turns negative.
            if (car.car_status >= 0) {
                player.blink_time = now_ms;
                player.blink_counter = 0;
            } else {
                const std::int64_t t = now_ms - player.blink_time;
                // Only the viewed car and drones turn solid here; any other car whose time is up
                // is left as it is. Collisions come back in the same step that makes the car
                // solid.
                if (t > restart_blink_ms && (static_cast<std::int16_t>(slot) == viewed || car.drone_flag != 0)) {
                    player.solid = 1;
                    player.blink_time = 0;
                    extras.models_refreshed = 1;
                    car.collisions_on = 1;
                    car.damage &= ~car_damage::hidden;
                    player.damage &= ~car_damage::hidden;
                    extras.blink_hidden = 0;
                } else if (t <= restart_blink_ms) {
                    // The counter runs down by one per frame and the car switches between hidden
                    // and shown when it drops below 0. Shown sets it to 0, so the car is visible
                    // for one frame; a hidden value of 3 keeps it away for four frames (3, 2, 1,
                    // 0).
                    player.blink_counter = static_cast<std::int16_t>(player.blink_counter - 1);
                    if (player.blink_counter < 0) {
                        extras.blink_hidden ^= 1;
                        if (extras.blink_hidden != 0) {
                            // The car record and the published player state both carry the hidden
                            // bit, so they are changed together.
                            car.damage |= car_damage::hidden;
                            player.damage |= car_damage::hidden;
                            player.blink_counter = restart_blink_hidden_frames(t);
                        } else {
                            car.damage &= ~car_damage::hidden;
                            player.damage &= ~car_damage::hidden;
                            player.blink_counter = 0;
                        }
                    }
                }
            }
        }
        // Only lists the slot; update_race_view applies the models after the lock is released. A
        // car turned solid above already counts as refreshed, so it is listed only if it has no
        // model set.
        if (player.solid != 0 && (extras.models_refreshed == 0 || extras.model_set < 0)) {
            extras.models_refreshed = 1;
            refresh.push_back({static_cast<std::int32_t>(slot), player.car_type});
            car.damage &= kept_after_refresh;
            player.damage &= kept_after_refresh;
        }
    }
}

// Steps 6 and 7: the view buttons of this frame, from the player or, in a
// demo race, from the camera director.
void choose_view(std::uint64_t pressed, std::uint64_t held, std::int64_t now_ms, const camera_car& viewed_car) {
    ostrel_race_view& v = ostrel_view;
    const bool demo = race_globals.demo_race_active.load() != 0;
    std::uint32_t buttons = 0;
    if (demo) {
        // A change time still ahead is dropped during the glide, so it does not hold the director
        // back.
        if (view_mode == race_view_mode::glide && v.view_change_ms > now_ms) v.view_change_ms = 0;
        if (demo_view_due(now_ms, v.view_change_ms)) {
            const demo_view_choice c = pick_demo_view(ostrel_random().next());
            v.view_change_ms = now_ms + c.extra_hold_ms;
            switch (c.pick) {
                // Buttons are numbered from 1 and become bits 0 to 2, so the code below treats the
                // pick like a player's press.
                case demo_view_pick::button: buttons = 1u << (c.button - 1); break;
                case demo_view_pick::orbit: view_mode = race_view_mode::orbit; break;
                case demo_view_pick::far_chase:
                // Sets the mode first and then also presses the third button: the branch for it
                // below keeps this mode in a demo race but still sets the chase distance and
                // height.
                case demo_view_pick::far_chase_alternate:
                    view_mode = c.pick == demo_view_pick::far_chase ? race_view_mode::overhead : race_view_mode::reverse;
                    {
                        const auto lock = lock_race_cars();
                        clear_chase_terms();
                    }
                    buttons = 4;
                    break;
                case demo_view_pick::fly_along:
                    view_mode = race_view_mode::fly_along;
                    start_path_flyby(viewed_car);
                    v.fly_frames_left = 0;
                    break;
                case demo_view_pick::lookout:
                    view_mode = race_view_mode::lookout;
                    pick_lookout_point(viewed_car);
                    break;
            }
        }
    } else {
        // The three view buttons sit in bits 5 to 7 of the input and become bits 0 to 2.
        buttons = static_cast<std::uint32_t>(pressed >> view_buttons_shift) & 7u;
    }
    // The trailing view ignores the buttons. Otherwise they are tried in turn, so with several
    // pressed at once the last one that applies decides.
    if (view_mode != race_view_mode::trailing) {
        if ((buttons & 1u) && view_mode != race_view_mode::cockpit) view_mode = race_view_mode::cockpit;
        if ((buttons & 2u) && view_mode != race_view_mode::spring_chase) {
            view_mode = race_view_mode::spring_chase;
            // The impulses are shared with the simulation thread. They are cleared so the spring
            // view does not start with a kick left from earlier.
            const auto lock = lock_race_cars();
            v.impulses = {};
        }
        if ((buttons & 4u) && view_mode != race_view_mode::smooth_chase) {
            const bool keep = demo && (view_mode == race_view_mode::overhead || view_mode == race_view_mode::reverse);
            if (!keep) view_mode = race_view_mode::smooth_chase;
            camera_views.glide_position = player_race_states[0].position;
            camera_views.glide_position[1] += 1.0f;
            race_chase.distance = 16.0f;
            race_chase.height = 6.0f;
        }
        // The low five flag bits are kept and the buttons replace bits 5 to 7; the third button,
        // value 4, gives 0x80.
        if (buttons != 0) v.view_flags = static_cast<std::uint8_t>((v.view_flags & 0x1F) | buttons << 5);
    }
    // Notes when the third view button went down and keeps that time until it is released; 0 means
    // not held.
    if ((held >> (view_buttons_shift + 2)) & 1u) {
        if (v.chase_hold_ms == 0) v.chase_hold_ms = now_ms;
        v.camera_moved = 1;
    } else {
        v.chase_hold_ms = 0;
    }
    if (view_mode < 1 || view_mode > 10) view_mode = race_view_mode::smooth_chase;
    // A mode numbered above smooth_chase leaves the saved one as it was.
    if (view_mode <= race_view_mode::smooth_chase) v.saved_view_mode = view_mode;
}

// Builds a 4x4 matrix of row vectors: three basis rows ending in 0 and the position row ending in
// 1.
void write_camera(const std::array<vector3, 3>& basis, const vector3& position) {
    for (std::size_t r = 0; r < 3; ++r) camera.rows[r] = {basis[r][0], basis[r][1], basis[r][2], 0.0f};
    camera.rows[3] = {position[0], position[1], position[2], 1.0f};
    camera.ready = 1;
}

// Reads the flat matrix with a stride of three, which transposes it: m[3] becomes the second
// element of row 0.
std::array<vector3, 3> rows_of(const matrix3& m) {
    return {{{m[0], m[3], m[6]}, {m[1], m[4], m[7]}, {m[2], m[5], m[8]}}};
}

// Mode 9: along the track's camera path.
void fly_along(const camera_car& car) {
    ostrel_race_view& v = ostrel_view;
    fly_along_camera_path(v.fly_frames_left, v.fly_from, v.fly_to, car);
}

void place_camera(const camera_car& car, std::int64_t now_ms, camera_impulses& impulses) {
    ostrel_race_view& v = ostrel_view;
    switch (view_mode) {
        case race_view_mode::cockpit: {
            const auto& b = race_chase.car_basis;
            vector3 eye = race_chase.car_position;
            // The eye sits at a fixed offset from the car along basis rows 2 and 1, so it turns
            // with the car.
            for (std::size_t a = 0; a < 3; ++a) eye[a] += 3.906f * b[2][a] + 1.172f * b[1][a];
            write_car_pose_to_node(car);
            write_camera(b, eye);
            return;
        }
        // Like the cockpit view, this one writes the camera from race_chase's own basis and
        // position and returns; the other modes end at the shared write below.
        case race_view_mode::spring_chase:
            update_spring_chase_camera(impulses, car);
            write_camera(race_chase.car_basis, race_chase.car_position);
            return;
        case race_view_mode::smooth_chase: update_smooth_chase_camera(car); break;
        case race_view_mode::trailing: {
            const vector3 o = chase_camera_offset(30.0f, 8.0f, car);
            // Closes 13% of the remaining gap each frame: from 0 towards 30 it goes to 3.9, then
            // 7.29. The step depends on the frame count, not on elapsed time.
            for (std::size_t a = 0; a < 3; ++a) v.trailing_offset[a] += 0.13f * (o[a] - v.trailing_offset[a]);
            place_camera_at_offset(v.trailing_offset, car);
            break;
        }
        case race_view_mode::orbit: {
            // One turn takes 6000 ms, at radius 30 and 20 above the car. At 1500 ms the angle is a
            // quarter turn and the offset is (0, 20, 30).
            const float w = 2.0f * static_cast<float>(std::numbers::pi) * static_cast<float>(now_ms % 6000) / 6000.0f;
            place_camera_at_offset({30.0f * std::cos(w), 20.0f, 30.0f * std::sin(w)}, car);
            break;
        }
        case race_view_mode::lookout: {
            const vector3& l = camera_views.lookout_position;
            const vector3& p = race_chase.car_position;
            // The placing function takes an offset from the car, so the car's position is
            // subtracted to keep the camera at a fixed point.
            place_camera_at_offset({l[0] - p[0], l[1] - p[1], l[2] - p[2]}, car);
            break;
        }
        case race_view_mode::glide: camera_glide_to_chase(car); break;
        case race_view_mode::fly_along: fly_along(car); break;
        default: place_chase_camera(car); break;
    }
    write_camera(view_basis, race_chase.camera_position);
}

// Step 11: every joined car's body node takes its published pose.
void pose_car_bodies() {
    object_tree& tree = scene_tree();
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        if (ostrel_view.cars[slot].joined == 0) continue;
        const std::int32_t body = ostrel_car_parts[slot].nodes[car_node::body];
        // A car without a body node, or with an index outside the tree, is left out.
        if (body < 0 || body >= object_tree_capacity) continue;
        const player_race_state& p = player_race_states[slot];
        object_tree_node& n = tree.node(body);
        const auto rows = rows_of(p.orientation);
        for (std::size_t r = 0; r < 3; ++r) n.transform[r] = {rows[r][0], rows[r][1], rows[r][2], 0.0f};
        n.transform[3] = {p.position[0], p.position[1], p.position[2], 1.0f};
    }
}

}  // namespace

void take_staged_inputs(car_state& car) {
    const staged_car_inputs& s = ostrel_view.staged;
    car.brake_input = s.brake;
    car.gear_request = s.gear_request;
    car.ignition_input = s.ignition;
    car.starter_input = s.starter;
    car.crash_limit_input = s.crash_limit;
}

void release_at_path_pace(car_state& car) {
    // The contact points and wheel spin are set to match the car's speed, so the wheels roll
    // without slipping. A path speed of 50 gives v = 20, and a wheel of radius 0.5 then spins at
    // 40; a wheel with no axle or radius keeps its spin.
    const float v = 0.4f * static_cast<float>(car.path_speed);
    car.velocity[0] = v;
    for (std::size_t w = 0; w < 4; ++w) {
        car.contact_velocity[w][0] = v;
        if (car.axle[w] != nullptr && car.axle[w]->radius != 0.0f) car.wheel[w].spin_rate = v / car.axle[w]->radius;
    }
}

// Takes no lock itself; the impulses are shared, so the caller holds it, as choose_view does.
void clear_chase_terms() {
    ostrel_view.impulses = {};
    camera_views.sway = {};
    camera_views.bob = 0.0f;
}

void set_respawn_camera(bool flying) {
    // Changes bit 0 only and keeps the other bits.
    ostrel_view.respawn_camera = static_cast<std::uint8_t>((ostrel_view.respawn_camera & ~1u) | (flying ? 1u : 0u));
}

void scale_camera_impulse(float scale) {
    for (auto& pair : ostrel_view.impulses)
        for (float& term : pair) {
            term *= scale;
            // Small terms are cut to 0, so repeated scaling comes to an end: 0.02 scaled by 0.4 is
            // 0.008 and becomes 0.
            if (std::fabs(term) < 0.01f) term = 0.0f;
        }
}

void update_race_view(std::uint64_t pressed, std::uint64_t held, std::int64_t now_ms) {
    effect_now_ms = now_ms;
    ostrel_race_view& v = ostrel_view;
    // A viewed car outside the slots is brought to the nearest one, because it indexes several
    // arrays below.
    const std::int16_t viewed = std::clamp<std::int16_t>(race_globals.viewed_car.load(), 0, race_cars_used - 1);
    std::vector<refresh_request> refresh;
    camera_impulses impulses{};
    {
        const auto lock = lock_race_cars();
        v.staged.brake = pedal_fixed(current_sampled_inputs.brake);
        v.staged.ignition = 1;
        v.staged.starter = 1;
        // Must follow the staged values, which released cars take over, and come before
        // feed_car_zero, which gives car 0 its live gear and clutch instead of the staged ones.
        release_grid_cars();
        feed_car_zero(held);
        const car_state& seen = car_states[static_cast<std::size_t>(viewed)];
        v.viewed_tachometer = seen.tachometer;
        // The square of 1.6 times the speed: 50 gives 2500 * 2.56 = 6400. The clamp keeps the
        // value within 32 bits.
        v.viewed_squared_speed = static_cast<std::uint32_t>(std::clamp(seen.speed * seen.speed * 2.56f, 0.0f, 4.0e9f));
        ostrel_car_sound_state().facts.squared_speed = v.viewed_squared_speed;

        const std::int64_t ticks = game_time().advance_ticks_10us();
        // Step 5: every joined car's drawn pose at this tick count.
        extrapolate_joined_cars(ticks, extrapolate_remote_car);
        // Publishing follows the extrapolation so that the published pose is the one for this tick
        // count; the camera and the body nodes read it below.
        for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(race_cars_used); ++slot)
            if (car_states[static_cast<std::size_t>(slot)].joined != 0) publish_car_pose(slot, now_ms);
        copy_for_frame();
        blink_restarted_cars(now_ms, refresh);
    }

    const player_race_state& base = player_race_states[static_cast<std::size_t>(viewed)];
    camera_car car;
    car.velocity = base.velocity;
    car.scene_node = ostrel_car_parts[static_cast<std::size_t>(viewed)].nodes[car_node::body];
    car.path_point = base.path_index;
    car.road_bump = v.road_bump;
    // Still the average of an earlier frame, since step 8 works out the new one further down.
    car.vertical = v.bump_average;
    race_chase.car_basis = rows_of(base.orientation);
    race_chase.car_position = base.position;
    std::int32_t down = 0;
    for (float k : v.cars[static_cast<std::size_t>(viewed)].compression) down += k > 0.0f ? 1 : 0;
    race_chase.wheels_down = down;

    // Runs before the bump step, whose lift depends on the mode, and before the camera is placed.
    choose_view(pressed, held, now_ms, car);

    // Step 8: bumps of the viewed car's suspension lift the camera.
    float sum = 0.0f;
    std::int32_t positive = 0;
    for (float k : v.cars[static_cast<std::size_t>(viewed)].compression)
        if (k > 0.0f) {
            sum += k;
            ++positive;
        }
    // Needs three wheels under load; with fewer the old average stays and nothing is lifted.
    // Compressions 0.9, 0.7, 0.8 and 0 average 0.8 over three wheels, so the lift is 0.3, or 0.45
    // in modes 1 and 2. It moves only the camera's idea of the car's position.
    if (positive >= 3) {
        const float a = sum / static_cast<float>(positive);
        v.bump_average = a;
        race_chase.wheel_contact = a;
        if (a > 0.5f) {
            const float lift = (a - 0.5f) * (view_mode == 1 || view_mode == 2 ? 1.5f : 1.0f);
            for (std::size_t i = 0; i < 3; ++i) race_chase.car_position[i] += lift * race_chase.car_basis[1][i];
        }
    }

    // Done outside the lock, so loading models does not hold up the simulation thread.
    for (const refresh_request& r : refresh) apply_car_damage_models(r.slot, r.set, 1);

    if (view_mode == race_view_mode::spring_chase) {
        const auto lock = lock_race_cars();
        // The spring camera works on a copy, so the lock is not held while it is placed; the
        // shared terms are cleared afterwards because this frame has used them.
        impulses = v.impulses;
    }
    place_camera(car, now_ms, impulses);
    {
        // The respawn flight scales these on the simulation thread.
        const auto lock = lock_race_cars();
        if (view_mode == race_view_mode::spring_chase) v.impulses = {};
        if (race_globals.demo_race_active.load() != 0) {
            // Taken from the camera's position row, so it has to come after place_camera.
            v.attract_camera = {camera.rows[3][0], camera.rows[3][1], camera.rows[3][2]};
            ostrel_car_sound_state().facts.attract_camera_position = v.attract_camera;
        }
    }
    pose_car_bodies();
}

}  // namespace tvl
