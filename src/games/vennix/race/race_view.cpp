/*
 * Does the per-frame car and view work of a race: it steps and publishes the cars, blinks those
 * just put back on the road, picks the view from the buttons or the demo director, and writes the
 * camera. start_pending_cars drives it, handling the cars and the view choice under the game mutex
 * and placing the camera after releasing it. The mode in race_view_state selects the case in
 * place_camera, and all but view 1 end by copying view_basis and race_chase.camera_position into
 * the camera. After reset_race_view, mode changes go through set_race_view_mode, which keeps the
 * view times and the global view_mode in step.
 */
#include "games/vennix/race/race_view.h"

#include <algorithm>
#include <cmath>

#include "assets/object_tree.h"
#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/car_step.h"
#include "games/vennix/race/driver_inputs.h"
#include "games/vennix/race/race_lock.h"
#include "input/sampled_inputs.h"
#include "runtime/camera/camera_views.h"
#include "runtime/camera/demo_view_director.h"
#include "runtime/camera_state.h"
#include "runtime/car_damage_bits.h"
#include "runtime/car_pose_extrapolation.h"
#include "runtime/car_pose_publication.h"
#include "runtime/car_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/orientation.h"
#include "runtime/player_race_state.h"
#include "runtime/restart_blink.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int64_t look_repeat_interval_ms = 500;
constexpr std::array<std::uint32_t, 3> look_directions{0x100001u, 0x200001u, 0x300001u};
constexpr std::uint32_t look_bits = car_damage::look_active | car_damage::look_direction;
constexpr std::uint64_t view_lamps = 0xE0u;  // lamps 5-7

bool demo() { return race_globals.demo_race_active.load() != 0; }

std::size_t viewed() {
    const std::int16_t v = race_globals.viewed_car.load();
    return v >= 0 && static_cast<std::size_t>(v) < race_cars_used ? static_cast<std::size_t>(v) : 0;
}

// A press does one of three things. In view 5 it only turns the look direction, at most once per
// 500 ms. The current view's own button turns the look direction with no time limit. Any other
// press changes the view and sets the look direction as well. During a demo race the damage word
// is left alone.
void press_view_button(race_view_state& view, int button, const race_view_inputs& in) {
    car_state& player = car_states[0];
    const auto mode = static_cast<std::uint8_t>(button + 1);
    if (view.view_mode == 5) {
        if (!demo() && in.now_ms - view.look_repeat_ms >= look_repeat_interval_ms) {
            player.damage = (player.damage & ~look_bits) | look_directions[static_cast<std::size_t>(button)];
            view.look_repeat_ms = in.now_ms;
        }
        return;
    }
    if (view.view_mode == mode) {
        if (!demo()) player.damage = (player.damage & ~look_bits) | look_directions[static_cast<std::size_t>(button)];
        return;
    }
    set_race_view_mode(view, mode, in.now_ms);
    // Clears lamps 5-7 before lighting one, so a single view lamp is on: button 1 sets bit 6.
    cabinet_lamps = (cabinet_lamps & ~view_lamps) | std::uint64_t{1} << (5 + button);
    if (!demo()) player.damage = (player.damage & ~look_bits) | look_directions[static_cast<std::size_t>(button)];
    if (mode == 2) camera_views.sway = {};
    if (mode == 3) {
        view.camera_distance = 14.0f;
        view.camera_height = 5.0f;
    }
}

// Besides returning the car, this reloads race_chase's car position and basis from the race
// record. place_camera relies on that: it adds the wheel lift to the copied position, and the
// reload keeps the lift from adding up frame after frame.
camera_car viewed_camera_car() {
    const std::size_t v = viewed();
    const player_race_state& record = player_race_states[v];
    camera_car car;
    car.velocity = record.velocity;
    car.scene_node = record.scene_node;
    car.path_point = record.path_index;
    race_chase.car_position = record.position;
    for (std::size_t r = 0; r < 3; ++r)
        race_chase.car_basis[r] = {record.orientation[r * 3], record.orientation[r * 3 + 1],
                                   record.orientation[r * 3 + 2]};
    return car;
}

void run_director(race_view_state& view, const race_view_inputs& in) {
    if (!demo_view_due(in.now_ms, view.next_change_ms)) return;
    const demo_view_choice c = pick_demo_view(in.random != nullptr ? in.random->next() : 0u);
    view.next_change_ms = in.now_ms + c.extra_hold_ms;
    switch (c.pick) {
        case demo_view_pick::button: set_race_view_mode(view, c.button, in.now_ms); break;
        case demo_view_pick::orbit: set_race_view_mode(view, 6, in.now_ms); break;
        case demo_view_pick::far_chase:
        case demo_view_pick::far_chase_alternate:
            set_race_view_mode(view, c.pick == demo_view_pick::far_chase ? 9 : 11, in.now_ms);
            view.camera_distance = demo() ? 30.0f : 14.0f;
            view.camera_height = demo() ? 18.0f : 5.0f;
            break;
        case demo_view_pick::fly_along:
            set_race_view_mode(view, 10, in.now_ms);
            start_path_flyby(viewed_camera_car());
            view.fly_frames_left = 0;
            break;
        case demo_view_pick::lookout:
            set_race_view_mode(view, 7, in.now_ms);
            pick_lookout_point(viewed_camera_car());
            break;
    }
}


void write_other_car_nodes() {
    const std::size_t v = viewed();
    object_tree& tree = scene_tree();
    for (std::size_t n = 0; n < race_cars_used; ++n) {
        if (n == v || car_states[n].joined == 0) continue;
        const player_race_state& record = player_race_states[n];
        if (record.scene_node < 0 || record.scene_node >= object_tree_capacity) continue;
        object_tree_node& node = tree.node(record.scene_node);
        for (std::size_t r = 0; r < 3; ++r)
            node.transform[r] = {record.orientation[r * 3], record.orientation[r * 3 + 1],
                                 record.orientation[r * 3 + 2], 0.0f};
        node.transform[3] = {record.position[0], record.position[1], record.position[2], 1.0f};
    }
}

}  // namespace

void write_race_camera(const std::array<std::array<float, 3>, 3>& basis, const std::array<float, 3>& position) {
    for (std::size_t r = 0; r < 3; ++r) camera.rows[r] = {basis[r][0], basis[r][1], basis[r][2], 0.0f};
    camera.rows[3] = {position[0], position[1], position[2], 1.0f};
    camera.ready = 1;
}

// Averages the compression over the loaded wheels alone, and needs at least three of them.
// Compressions 0.9, 0.8, 0.7 and 0 give a mean of 0.8 and a lift of 0.3, or 0.45 in views 1 and 2;
// a mean of 0.5 or less gives no lift.
float loaded_wheel_lift(const car_state& car, std::uint8_t mode) {
    int loaded = 0;
    float sum = 0.0f;
    for (const float c : car.view_compression)
        if (c > 0.0f) {
            ++loaded;
            sum += c;
        }
    if (loaded < 3) return 0.0f;
    const float mean = sum / static_cast<float>(loaded);
    if (!(mean > 0.5f)) return 0.0f;
    return (mean - 0.5f) * (mode == 1 || mode == 2 ? 1.5f : 1.0f);
}

void place_camera(race_view_state& view) {
    const camera_car car = viewed_camera_car();
    for (std::size_t a = 0; a < 3; ++a) race_chase.car_position[a] += race_chase.car_basis[1][a] * view.wheel_lift;
    race_chase.distance = view.camera_distance;
    race_chase.height = view.camera_height;
    const auto& b = race_chase.car_basis;
    const vector3& p = race_chase.car_position;
    switch (view.view_mode) {
        case 1: {
            // An offset in the car's own axes: none sideways, 1.172 along its up axis and 3.906
            // along its forward axis.
            const vector3 eye{0.0f, 1.172f, 3.906f};
            vector3 at = p;
            for (std::size_t i = 0; i < 3; ++i) at[i] += b[0][i] * eye[0] + b[1][i] * eye[1] + b[2][i] * eye[2];
            write_race_camera(b, at);
            return;
        }
        case 2: {
            // Static, so it carries over between frames; reset_race_view does not touch it.
            static camera_impulses impulses{};
            update_spring_chase_camera(impulses, car);
            break;
        }
        case 4: {
            // Straight above the car along its up axis, looking down at it
            // with the car's forward axis as the picture's up.
            write_car_pose_to_node(car);
            vector3 at = p;
            for (std::size_t i = 0; i < 3; ++i) at[i] += b[1][i] * 20.0f;
            race_chase.camera_position = at;
            view_basis = {b[0], b[2], vector3{-b[1][0], -b[1][1], -b[1][2]}};
            break;
        }
        case 5: {
            write_car_pose_to_node(car);
            const vector3 offset = chase_camera_offset(race_chase.distance, race_chase.height, car);
            vector3& at = race_chase.camera_position;
            // Covers 13 percent of the remaining distance per call, whatever the frame time: a
            // camera 10 units off moves 1.3 and is 8.7 off afterwards. The direction below is
            // taken after this move, so it points at the car from the new place.
            for (std::size_t i = 0; i < 3; ++i) at[i] += (p[i] + offset[i] - at[i]) * 0.13f;
            view_basis = view_basis_from_direction({p[0] - at[0], p[1] - at[1], p[2] - at[2]});
            break;
        }
        case 6: place_camera_at_offset({30.0f, 20.0f, 0.0f}, car); break;
        case 7: place_camera_at_offset(camera_views.lookout_position, car); break;
        case 8: camera_glide_to_chase(car); break;
        case 9:
        case 11: place_chase_camera(car); break;
        case 10: fly_along_camera_path(view.fly_frames_left, view.fly_from, view.fly_to, car); break;
        default: update_smooth_chase_camera(car); break;
    }
    write_race_camera(view_basis, race_chase.camera_position);
}

void reset_race_view(race_view_state& view, std::uint8_t mode, std::int64_t now_ms, bool demo_race) {
    view = race_view_state{};
    // Modes outside 1-11 become 3. Only views 1-4 are saved, so starting in view 7 saves 3.
    view.view_mode = mode >= 1 && mode <= 11 ? mode : 3;
    view.saved_view_mode = view.view_mode <= 4 ? view.view_mode : 3;
    view.mode_start_ms = now_ms;
    view.next_change_ms = now_ms;
    view.camera_distance = demo_race ? 30.0f : 14.0f;
    view.camera_height = demo_race ? 18.0f : 5.0f;
    view_mode = view.view_mode;
}

// The time spent is credited to the old view before the start time and mode are replaced. Leaving
// view 2 at 4500 after entering it at 1000 adds 3500 to view_time_ms[1]. Views above 4 are not
// timed and leave saved_view_mode as it was.
void set_race_view_mode(race_view_state& view, std::uint8_t mode, std::int64_t now_ms) {
    if (view.view_mode >= 1 && view.view_mode <= 4)
        view.view_time_ms[view.view_mode - 1u] += now_ms - view.mode_start_ms;
    view.mode_start_ms = now_ms;
    view.view_mode = mode >= 1 && mode <= 11 ? mode : 3;
    if (view.view_mode <= 4) view.saved_view_mode = view.view_mode;
    view_mode = view.view_mode;
}

void choose_view(race_view_state& view, const race_view_inputs& in) {
    std::uint32_t pressed = in.pressed;
    if (demo()) {
        run_director(view, in);
        pressed = 0;
    }
    // The look direction lasts only while a view button is held. Clearing comes before the press
    // loop, so it cannot wipe a direction set in the same call.
    if ((in.held & view_buttons) == 0) car_states[0].damage &= ~look_bits;
    // In view 5 the buttons pick the look direction even with the radio
    // held; in the other views the radio control takes them.
    const bool radio_held = (in.held & radio_control) != 0 && view.view_mode != 5;
    for (int button = 0; button < 3 && !radio_held; ++button)
        if ((pressed & 1u << (view_button_shift + static_cast<std::uint32_t>(button))) != 0)
            press_view_button(view, button, in);
    // view3_hold_ms keeps the time the third button went down, with 0 meaning not held; the zero
    // test stops later frames from moving the start.
    if ((in.held & 1u << (view_button_shift + 2)) != 0 && view.view3_hold_ms == 0) view.view3_hold_ms = in.now_ms;
    if ((in.held & 1u << (view_button_shift + 2)) == 0) view.view3_hold_ms = 0;
    // Views 1-11 are the views there are (11 the director's far chase view).
    if (view.view_mode < 1 || view.view_mode > 11) set_race_view_mode(view, 3, in.now_ms);
}

// Each joined car goes through three stages: in flight, where the reset time is moved up to now;
// blinking, for restart_blink_ms after landing; and done, after which the next call restores the
// body variant and clears the damage bits once.
void run_respawn_blinks(race_view_state& view, std::int64_t now_ms) {
    const std::size_t v = viewed();
    for (std::size_t n = 0; n < race_cars_used; ++n) {
        car_state& car = car_states[n];
        player_race_state& record = player_race_states[n];
        car_blink& blink = view.blink[n];
        if (car.joined == 0) continue;
        if (car.car_status >= 0) {
            // Still flying back: the blink counts from the landing.
            record.reset_time = now_ms;
            blink = car_blink{0, 0, 0, 0};
            continue;
        }
        if (blink.done != 0) {
            if (blink.variant_restored == 0) {
                blink.variant_restored = 1;
                set_car_body_variant(static_cast<int>(n), 0);
                car.damage &= ~(car_damage::hidden | car_damage::wrecked | car_damage::impact_levels);
                record.damage &= ~(car_damage::hidden | car_damage::wrecked | car_damage::impact_levels);
            }
            continue;
        }
        const std::int64_t elapsed = now_ms - record.reset_time;
        if (elapsed <= restart_blink_ms) {
            // A fresh blink starts at countdown 0, so its first call moves to phase 1 and shows
            // the car for one call. The next makes phase 2 and hides it for
            // restart_blink_hidden_frames(elapsed) calls; odd phases show, even phases hide.
            if (--blink.countdown <= 0) {
                ++blink.phase;
                if ((blink.phase & 1u) == 0) {
                    blink.countdown = static_cast<std::int8_t>(restart_blink_hidden_frames(elapsed));
                    car.damage |= car_damage::hidden;
                } else {
                    blink.countdown = 1;
                    car.damage &= ~car_damage::hidden;
                }
            }
        } else if (n == v || car.drone_flag != 0) {
            // For the viewed car and drones, collisions are switched on here, once the blink time
            // is over, not at landing.
            blink.done = 1;
            car.collisions_on = 1;
            car.damage &= ~car_damage::hidden;
        }
    }
}

// The order matters: driver inputs are staged before cars are released or driven, cars are moved
// before their poses are published, and the wheel lift is worked out after choose_view because it
// depends on the view mode.
void start_pending_cars(race_view_state& view, const race_view_inputs& in) {
    {
        auto lock = in.game_mutex != nullptr ? std::unique_lock(*in.game_mutex) : lock_vennix_race_cars();
        // The player's pedals, gear and gearbox reach car 0 each frame; the
        // cars released now take the same controls.
        stage_driver_inputs(current_sampled_inputs);
        release_waiting_cars(in.held, in.now_ms);
        drive_player_car(in.held, in.now_ms);
        // On the first call both tick values are the same, so the span between them is 0 rather
        // than the whole tick count.
        view.ticks_before = view.clock_started ? view.ticks_after : in.ticks;
        view.ticks_after = in.ticks;
        view.clock_started = true;
        extrapolate_joined_cars(in.ticks, step_car_flight);
        for (std::int32_t n = 0; n < static_cast<std::int32_t>(race_cars_used); ++n)
            if (car_states[static_cast<std::size_t>(n)].joined != 0) publish_car_pose(n, in.now_ms);
        run_respawn_blinks(view, in.now_ms);
        // The look-direction bits share car 0's damage word with the
        // simulation thread's impact levels.
        choose_view(view, in);
        // The simulation thread's snapshots write the drawn compressions too.
        view.wheel_lift = loaded_wheel_lift(car_states[viewed()], view.view_mode);
    }
    place_camera(view);
    write_other_car_nodes();
}

}  // namespace tvl
