/*
 * Puts cars on the track at the race start, after a crash and at the end of a respawn flight, and
 * applies the tuning presets. A start takes its pose from the track table or, in a demo race, from
 * a random route point, and resets the physics there at once. A respawn has two stages:
 * place_car_on_track stores the target and resets the car where it is, and release_waiting_cars
 * later sets it down on the stored target once its car_status is -2. Both stages write the spawn
 * fields before the physics reset, which reads them.
 */
#include "games/vennix/race/car_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "games/vennix/cars/vennix_car_data.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/driver_inputs.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/progress_path.h"
#include "games/vennix/race/race_car_setup.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/respawn_search.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/track_progress.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/car_physics/respawn_flight.h"
#include "runtime/car_setup.h"
#include "runtime/drawing_axes.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"

namespace tvl {

namespace {

// The ten tuning presets, in the order of the car's tuning factors.
constexpr std::array<std::array<float, vennix_factor::count>, 10> presets{{
    {0, 1.5f, 1, 1.15f, 1, 1, 1, 1, 1, 1.3f, 1.3f, 1, 1, 0.1f, 1, 120, 3},
    {0.5f, 1.5f, 1, 1.13f, 1, 1, 1, 1, 1, 1.4f, 1.4f, 0, 1, 0.1f, 0.5f, 75, 3},
    {1, 1.5f, 1, 1.1f, 1, 1, 1, 1, 1, 1.5f, 1.5f, 0, 1, 0.1f, 0.2f, 0, 3},
    {0, 1.5f, 1, 1.2f, 1, 1, 1, 1, 1, 1.2f, 1.2f, 0, 1, 0.1f, 0.0005f, 0, 0},
    {1, 1.4f, 1, 1.25f, 1, 0.35f, 0.35f, 0.35f, 0.35f, 2, 2, 0, 1, 0.1f, 1, 0, 0},
    {0, 0.5f, 1, 1.2f, 1, 1.5f, 2.1f, 1.5f, 2.1f, 1.2f, 1.2f, 0, 1, 0.2f, 0, 0, 0},
    {0, 2.5f, 1, 1.2f, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0.2f, 0, 0, 0},
    {1, 2, 1, 1, 1, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 0, 1, 0.2f, 1, 0, 5},
    {0, 1.5f, 1, 1.3f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 0.6f, 0, 1, 0.2f, 0, 150, 10},
    {1, 2, 1, 0.85f, 1, 1.5f, 1.5f, 1.5f, 1.5f, 2.1f, 2.1f, 0, 1, 0.2f, 1, 0, 5},
}};

// Pairs of x and y: two cars for each 20 units back along x, 17 apart in y, with every second pair
// shifted by 8.5 so that the grid is staggered.
constexpr std::array<std::array<float, 2>, 8> grid_offsets{{
    {0, 0}, {0, 17}, {-20, -8.5f}, {-20, 8.5f}, {-40, 0}, {-40, 17}, {-60, -8.5f}, {-60, 8.5f}}};

constexpr std::int16_t start_crash_limit = 6000;
constexpr std::int32_t no_path_speed = 100;
constexpr std::int32_t demo_start_speed = 50;
constexpr float path_jump_along = 20.0f;

// A centre-line segment's pose as the road block holds it: the road's frame
// is the cars' own, so the origin is taken as it stands (negating y would
// put the car beside the road, over nothing). A mirrored track negates the
// first two entries of each basis row.
bool segment_pose(std::size_t segment, track_pose& pose) {
    const road_block* block = current_road_block();
    // A missing block or an index past its end returns false and leaves the pose as it was, which
    // lets callers try another source.
    if (block == nullptr || segment >= block->segments.size()) return false;
    const road_segment& s = block->segments[segment];
    pose.position = s.origin;
    pose.basis = s.basis;
    // The basis is stored by rows with forward, right and down as its columns, so this reverses
    // forward and right and leaves down alone. Reversing two axes keeps the frame's handedness.
    if (race_globals.mirrored_track.load() != 0)
        for (std::size_t r = 0; r < 3; ++r) {
            pose.basis[r * 3] = -pose.basis[r * 3];
            pose.basis[r * 3 + 1] = -pose.basis[r * 3 + 1];
        }
    return true;
}

// A demo start's road point: the route entry's road node and its sample of
// drone path table 0.
bool route_road_point(std::int32_t point, track_pose& pose, std::int32_t& sample) {
    const race_route& route = vennix_route;
    if (point < 0 || static_cast<std::size_t>(point) >= route.nodes.size()) return false;
    const std::int16_t node = route.nodes[static_cast<std::size_t>(point)];
    if (node < 0 || !segment_pose(static_cast<std::size_t>(node), pose)) return false;
    // The sample list may be shorter than the node list; a point beyond it gets its sample from a
    // search for the nearest one.
    sample = static_cast<std::size_t>(point) < route.sample.size() ? route.sample[static_cast<std::size_t>(point)]
                                                                    : nearest_path_sample(pose.position);
    return true;
}

// The demo race's start point, drawn once per race and shared by its cars
// (their grid offsets set them apart): a random interval between two
// consecutive road markers, then a random point inside it.
std::int32_t demo_start_point() {
    std::int16_t& point = vennix_driver.demo_start_index;
    // A negative index means nothing has been drawn yet. Once drawn, the point is returned
    // unchanged to the later cars.
    if (point >= 0) return point;
    std::int32_t markers = 0;
    // Only the leading positive entries count as markers; the first zero or negative one ends the
    // list.
    while (markers < static_cast<std::int32_t>(road_markers.size()) && road_markers[static_cast<std::size_t>(markers)] > 0)
        ++markers;
    const auto draw = [](std::int32_t n) {
        const auto below = static_cast<std::uint32_t>(n);
        return vennix_placement_track.draw_below != nullptr ? vennix_placement_track.draw_below(below) : random_below(below);
    };
    // With markers 40 and 90 and a maximum of 120, the draw picks interval 0 (0 to 40), 1 (40 to
    // 90) or 2 (90 to 120). The point is then the low end plus a draw below the interval's length,
    // or the low end itself when the length is not positive.
    const std::int32_t interval = draw(markers + 1);
    const std::int32_t low = interval > 0 && interval <= markers ? road_markers[static_cast<std::size_t>(interval - 1)] : 0;
    const std::int32_t high = interval < markers ? road_markers[static_cast<std::size_t>(interval)] : max_road_marker();
    std::int32_t drawn = low + (high > low ? draw(high - low) : 0);
    if (drawn < 0 || drawn >= max_road_marker()) drawn = 0;
    point = static_cast<std::int16_t>(drawn);
    return point;
}

// Puts the drone path state and the player record's path sample at sample i
// of drone path table 0 (or the car's own table's link of it).
void jump_to_path_sample(int car_number, std::int32_t i, std::int64_t now_ms) {
    if (static_cast<std::size_t>(car_number) >= drone_slot_count) return;
    const drone_path_table table0 = drone_path(0);
    // An index past the end of table 0 is brought back by the table's offset; one that is still no
    // valid sample becomes 0.
    if (i > table0.last_index()) i -= table0.index_offset();
    if (!is_sample_index(i)) i = 0;
    drone_path_state& path = drone_path_states[static_cast<std::size_t>(car_number)];
    // If the car's current table links to this sample, the car stays on that table at the linked
    // index. Otherwise it moves to table 0, where the index holds as it is.
    const std::int16_t link = drone_path(path.path_table).link(i);
    if (link != no_path_index && is_sample_index(link)) {
        path.point_index = link;
    } else {
        path.point_index = i;
        path.path_table = 0;
    }
    path.along = path_jump_along;
    path.lateral = 0.0f;
    path.last_advance_ms = now_ms;
    path.pending_row = -1;
    player_race_state& record = player_race_states[static_cast<std::size_t>(car_number)];
    // A jump back of more than 100 samples counts as passing the lap's end: from 950 to 20 adds a
    // wrap, from 110 to 20 does not. This must be tested before path_index is overwritten. The
    // record keeps the table 0 index even when the drone state took a linked one.
    if (record.path_index > i + 100) record.lap_wrap = static_cast<std::uint8_t>(record.lap_wrap + 1);
    record.path_index = i;
    record.path_along = path_jump_along;
    record.path_lateral = 0.0f;
}

// The respawn target on the track's progress path, from where the car last
// was on the road, at the time it lands. The car's progress is the last one
// the frame accepted (asking anew would take the game mutex held here).
bool path_respawn_target(const car_state& car, int car_number, track_pose& pose, std::int32_t& speed) {
    respawn_search_input in;
    // The path and its search work in the drawing axes, the car in the
    // simulation's.
    in.last_position = to_drawing_axes(car.reference_position);
    // The search is made for the moment of landing, so the caller must have set respawn_start_time
    // already.
    in.arrival_ms = car.respawn_start_time + respawn_flight_ms;
    in.last_position_ms = car.crash_time;
    in.race_start_ms = vennix_flags.race_start_ms.load();
    if (static_cast<std::size_t>(car_number) < vennix_progress.players.size())
        in.car_progress = vennix_progress.players[static_cast<std::size_t>(car_number)].progress;
    in.demo_race = race_globals.demo_race_active.load() != 0;
    in.reverse_track = vennix_placement_track.reverse_track;
    // The playback rates must be known before the ghost's progress is asked for below. That
    // progress is taken at the landing time counted from the race start: a start at 10000 ms and a
    // landing at 25000 ms ask for 15000 ms.
    if (!phantoms.timing_known) set_phantom_playback_rates();
    const float limit = reference_ghost_progress(phantoms, static_cast<float>(in.arrival_ms - in.race_start_ms));
    respawn_search_result found;
    if (!find_respawn_on_path(progress_path.path, in, limit, found)) return false;
    pose.position = to_simulation_axes(found.position);
    pose.basis = to_simulation_axes(found.basis);
    speed = found.speed;
    return true;
}

// Sets each wheel's spin to that of rolling without slip, speed over radius: 50 with a radius of
// 1.25 gives 40. A wheel with no axle or no positive radius gets 0, which avoids the division by
// zero.
void spin_wheels_at(car_state& car, float speed) {
    for (std::size_t w = 0; w < 4; ++w) {
        const axle_parameters* axle = car.axle[w];
        const float radius = axle != nullptr ? axle->radius : 0.0f;
        car.wheel[w].spin_rate = radius > 0.0f ? speed / radius : 0.0f;
    }
}

}  // namespace

track_start_table::track_start_table() {
    for (std::size_t track = 0; track < entries.size(); ++track) {
        // Drawing axes (y, -z, x) back to the table's layout.
        const vector3 p = track_start_point(static_cast<int>(track));
        auto& t = entries[track];
        t = {};
        t[0] = p[0];
        // The 1 taken off here cancels the -1 in start_pose_of. A point (5, 3, 7) is stored as (5,
        // 2, 7) and comes back as position (7, 5, -3).
        t[1] = p[1] - 1.0f;
        t[2] = p[2];
        // Facing the direction of travel: the basis columns are forward,
        // right and down, forward the heading in the simulation's (z, x).
        const auto heading = track_start_heading(static_cast<int>(track));
        // A heading of (0, 1) gives the identity basis, and (1, 0) gives forward along y. The
        // entries not set here stay 0, so the start pose is level.
        const float fx = heading[1], fy = heading[0];
        t[11] = fx;
        t[5] = -fy;
        t[9] = fy;
        t[3] = fx;
        t[7] = 1.0f;
    }
}

// Reorders a table entry into the simulation's axes. The vertical axis changes direction, so
// entries 4, 6, 8 and 10, which tie it to the other two axes, change sign, while entry 7 changes
// twice and keeps its own.
track_pose start_pose_of(const std::array<float, 12>& t) {
    track_pose pose;
    pose.position = {t[2], t[0], -1.0f - t[1]};
    pose.basis = {t[11], t[5], -t[8], t[9], t[3], -t[6], -t[10], -t[4], t[7]};
    return pose;
}

// Lanes outside 0 to 7 get no shift in x or y, which the respawn lanes from 8 up rely on. Since z
// points down, -1 is one unit up.
vector3 grid_offset(std::int16_t lane) {
    if (lane < 0 || static_cast<std::size_t>(lane) >= grid_offsets.size()) return {0.0f, 0.0f, -1.0f};
    const auto& g = grid_offsets[static_cast<std::size_t>(lane)];
    return {g[0], g[1], -1.0f};
}

bool first_segment_pose(track_pose& pose) {
    const road_block* block = current_road_block();
    if (block == nullptr || block->range_first < 0) return false;
    return segment_pose(static_cast<std::size_t>(block->range_first), pose);
}

// Scans table 0 from the start and compares squared distances, which order the samples as true
// distances would. Of equally near samples the first wins, and with no samples to scan the result
// is 0.
std::int32_t nearest_path_sample(const vector3& point) {
    const drone_path_table table0 = drone_path(0);
    const std::int32_t last = std::min<std::int32_t>(table0.last_index(), drone_path_last_sample);
    std::int32_t best = 0;
    float best_d = std::numeric_limits<float>::max();
    for (std::int32_t i = 0; i <= last; ++i) {
        const drone_path_sample s = table0.sample(i);
        const float dx = s.x - point[0];
        const float dy = s.y - point[1];
        const float dz = s.z - point[2];
        const float d = dx * dx + dy * dy + dz * dz;
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// Setting active comes last, after the controls and the crash limit, because placement clears it
// while the car is being rebuilt. The limit is one value shared by all cars, so callers set it
// beforehand if it should differ.
void apply_player_inputs(std::uint32_t held, car_state& car, std::int64_t now_ms) {
    apply_driver_controls(held, car, now_ms);
    car.crash_limit_input = vennix_driver.crash_limit_value;
    car.active = 1;
}

// Presets 0 to 2 change only the factors and force fields; from 3 up the weight and the steering
// gains are worked out again too. A number outside the table changes nothing.
void apply_car_preset(car_state& car, int preset) {
    if (preset < 0 || static_cast<std::size_t>(preset) >= presets.size()) return;
    const auto& values = presets[static_cast<std::size_t>(preset)];
    if (preset >= 3) {
        // Presets 7 and 9 use 1.5 for the weight instead of their table's load factor. The weight
        // has to come first, because the steering gain below divides by it.
        const float factor = preset == 7 || preset == 9 ? 1.5f : values[vennix_factor::load_factor];
        car.weight = factor * car.mass * 32.2f;
        car.gravity_world[2] = car.weight;
        // A zero wheelbase makes the lever and so the divisor 0, and the car then keeps its old
        // steering gain. The feedback gain is still derived from whichever gain is in place.
        const float lever = car.wheelbase != 0.0f ? car.wheel_offset[2][0] / car.wheelbase : 0.0f;
        const float divisor = lever * car.weight;
        if (divisor != 0.0f && std::isfinite(divisor)) car.steer_gain = car.steering_ratio * car.steer_feel / divisor;
        if (car.steering_ratio != 0.0f) car.ffb_gain = car.steer_gain * 614.4f / car.steering_ratio;
        if (car.axle[0] != nullptr) init_wheel_dynamics(car, vennix_car_block(car));
    }
    car.vennix_factors = values;
    // This mark makes a later physics reset keep the factors instead of loading the defaults, and
    // the stored index lets release_waiting_cars apply the preset again.
    car.vennix_tuned = 1;
    car.preset_index = static_cast<std::uint8_t>(preset);
    // A physics reset loads the default force fields, so these strengths last only until the next
    // one.
    car.force_field[5].strength = 20.0f * values[vennix_factor::side_force_factor];
    car.force_field[1].strength = 4.0f * values[vennix_factor::down_force_factor];
    car.force_field[2].strength = 2.0f * values[vennix_factor::down_force_factor];
}

namespace {

// A start placement's target, before the lock.
void choose_start_pose(car_state& car, int car_number, std::int64_t now_ms) {
    // The caller already holds the game mutex here, so nothing in this function may lock it again.
    const bool demo = race_globals.demo_race_active.load() != 0;
    if (demo) {
        track_pose pose;
        std::int32_t sample = 0;
        // The sources are tried in order: the drawn route point, the road block's first segment,
        // then the first track's start. When the route point fails, the sample stays 0.
        if (!route_road_point(demo_start_point(), pose, sample) && !first_segment_pose(pose))
            pose = start_pose_of(vennix_track_starts.entries[0]);
        car.reference_position = pose.position;
        car.respawn_orientation = pose.basis;
        jump_to_path_sample(car_number, sample, now_ms);
    } else {
        const int track = std::clamp<int>(race_globals.selected_track.load(), 0, 7);
        const track_pose pose = start_pose_of(vennix_track_starts.entries[static_cast<std::size_t>(track)]);
        car.reference_position = pose.position;
        car.respawn_orientation = pose.basis;
        car.track_progress = track_progress_of(car_number);
        if (static_cast<std::size_t>(car_number) < drone_slot_count)
            drone_path_states[static_cast<std::size_t>(car_number)].pending_row = 2;
        player_race_states[static_cast<std::size_t>(car_number)].path_index = 0;
    }
    // The value -1 sends place_car_on_track into its start branch.
    car.crash_time = -1;
}

// Copies the chosen target into the spawn fields and resets the car there. The lane must be set by
// now, since it selects the grid offset.
void put_at_start(car_state& car) {
    car.spawn_position = car.reference_position;
    car.spawn_orientation = car.respawn_orientation;
    car.spawn_offset = grid_offset(car.lane);
    car.ang_vel = {};
    car.car_status = -1;
    vennix_reset_car_physics(car);
}

}  // namespace

// Mode 0 is a race start and any other mode a respawn. A respawn of a car whose crash_time is
// still -1 also takes the start branch, with the reference position and orientation it already
// has. A car number out of range does nothing.
void place_car_on_track(std::mutex& game_mutex, int mode, int car_number, std::int64_t now_ms) {
    if (car_number < 0 || static_cast<std::size_t>(car_number) >= race_record_count) return;
    car_state& car = car_states[static_cast<std::size_t>(car_number)];
    player_race_state& record = player_race_states[static_cast<std::size_t>(car_number)];
    // The whole placement holds the mutex: the simulation thread reads every
    // field written here.
    const std::lock_guard lock(game_mutex);
    car.active = 0;
    car.placement_done = 0;
    car.placement_pending = 1;
    // The 32767 set here lasts only for a respawn of car 0, until release_waiting_cars lowers it;
    // a race start overwrites it a few lines below.
    if (car_number == 0) {
        car.steering_input = 0;
        vennix_driver.crash_limit_value = 32767;
    }
    const bool demo = race_globals.demo_race_active.load() != 0;
    if (mode == 0) {
        car.steering_input = 0;
        vennix_driver.crash_limit_value = start_crash_limit;
        if (static_cast<std::size_t>(car_number) < vennix_race_setup.link_grid_table.size())
            car.lane = vennix_race_setup.link_grid_table[static_cast<std::size_t>(car_number)].grid_position;
        choose_start_pose(car, car_number, now_ms);
    } else {
        car.respawning = 1;
        // Past the eight grid places on purpose: car 3 gets lane 11, for which grid_offset returns
        // no sideways or lengthwise shift.
        car.lane = static_cast<std::int16_t>(car_number + 8);
    }

    if (car.crash_time == -1) {
        put_at_start(car);
        if (demo) {
            car.path_speed = demo_start_speed;
            spin_wheels_at(car, static_cast<float>(demo_start_speed));
        }
        apply_player_inputs(0, car, now_ms);
        return;
    }

    // Respawn: the car passes through the others until its blink ends.
    car.collisions_on = 0;
    car.respawning = 1;
    record.reset_time = now_ms;
    record.blink_counter = -1;
    // Must be set before the target search, which derives the landing time from it.
    car.respawn_start_time = now_ms;
    track_pose target;
    std::int32_t speed = no_path_speed;
    // An installed respawn_target hook replaces the path search entirely.
    const bool found = vennix_placement_track.respawn_target != nullptr
                           ? vennix_placement_track.respawn_target(car, now_ms, target, speed)
                           : path_respawn_target(car, car_number, target, speed);
    if (!found) {
        // The speed is set again because a hook may have written to it before failing.
        speed = no_path_speed;
        if (!first_segment_pose(target)) target = start_pose_of(vennix_track_starts.entries[0]);
    }
    car.path_speed = speed;
    car.respawn_position = target.position;
    // The target is the car's start pose too: the release after the flight
    // puts it there.
    car.reference_position = target.position;
    car.respawn_orientation = target.basis;
    // Start and target quaternions; the target's sign is the nearer one.
    matrix_to_quaternion(record.orientation, car.crash_quaternion);
    matrix_to_quaternion(target.basis, car.respawn_quaternion);
    // A quaternion and its negative are the same rotation. Taking the nearer sign keeps a blend
    // between the two on the short way round: from (1, 0, 0, 0) to (-1, 0, 0, 0) there is no turn
    // at all.
    car.respawn_quaternion = nearer_quaternion(car.crash_quaternion, car.respawn_quaternion);
    jump_to_path_sample(car_number, nearest_path_sample(target.position), now_ms);

    // The reset puts the car's motion into its start state, so the velocity is saved and put back
    // afterwards. Spawning at the car's present pose keeps it where it is for the flight; in a
    // demo race the offset lifts it by one unit.
    const vector3 velocity = car.velocity;
    car.spawn_position = car.position;
    car.spawn_orientation = car.orientation.matrix;
    car.spawn_offset = demo ? grid_offset(car.lane) : vector3{0.0f, 0.0f, 0.0f};
    car.car_status = 0;
    vennix_reset_car_physics(car);
    car.velocity = velocity;
    record.reset_requested = 0;
}

void release_waiting_cars(std::uint32_t held, std::int64_t now_ms) {
    for (std::size_t n = 0; n < race_cars_used; ++n) {
        car_state& car = car_states[n];
        // Only cars with status -2 are waiting for their release; the rest are left alone.
        if (car.car_status != -2) continue;
        car.active = 0;
        car.car_status = -1;
        car.spawn_position = car.reference_position;
        car.spawn_orientation = car.respawn_orientation;
        vennix_reset_car_physics(car);
        const auto speed = static_cast<float>(car.path_speed);
        // The whole speed goes into the first component, and the wheels are spun to match it, so
        // the car lands already rolling. Both follow the reset, which would otherwise undo them.
        for (std::size_t a = 0; a < 3; ++a) car.velocity[a] = a == 0 ? speed : 0.0f;
        spin_wheels_at(car, speed);
        apply_player_inputs(held, car, now_ms);
        // The reset has just loaded the default force fields, so these presets must be applied
        // after it.
        if (car.preset_index > 2) apply_car_preset(car, car.preset_index);
    }
    // Restored after the loop, even when no car was released, so a car released in this call still
    // reads the limit that stood before.
    vennix_driver.crash_limit_value = start_crash_limit;
}

}  // namespace tvl
