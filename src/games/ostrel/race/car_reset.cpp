/*
 * Puts a car back on the track, either at its start place or, after a crash, on a flight to a spot
 * further along. reset_car_for_race holds the race lock and picks the way: place_on_start for the
 * grid and demo races, restart_from_crash when a crash time is set, and otherwise the reference
 * spot the car already has. The helpers turn checkpoints, route entries, path samples and
 * distances into one another, and clamp or refuse indices so that a short or empty route does not
 * lead outside an array. Shared state is the track route, the car and player records and the drone
 * path states.
 */
#include "games/ostrel/race/car_reset.h"

#include <algorithm>
#include <cmath>

#include "games/ostrel/cars/car_models.h"
#include "games/ostrel/race/car_tick.h"
#include "games/ostrel/race/race_lock.h"
#include "games/ostrel/race/race_participants.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/race/race_view.h"
#include "games/ostrel/sound/car_sounds.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/drawing_axes.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"
#include "runtime/vector_ops.h"

namespace tvl {

namespace {

constexpr std::int16_t grid_crash_limit = 3900;
constexpr float start_along = 20.0f;
constexpr std::int32_t lap_wrap_samples = 100;
// At 40 road units to one simulation unit this is 400 simulation units. It is kept squared so it
// compares with a squared distance without a root.
constexpr double far_from_road_squared = 2.56e8;  // 16000 road units
constexpr float road_units = 40.0f;
constexpr float lane_width_scale = 1.0f / 75.0f;
constexpr float restart_lift = 2.0f;
constexpr std::int64_t restart_lead_ms = 1500;
constexpr float solid_pace = 1.1f;
constexpr float ghost_pace = 0.8f;

// A body orientation (x forward, y right, z down) from drawing rows right, up, forward.
matrix3 orientation_from_rows(const std::array<vector3, 3>& rows) {
    const vector3 forward = to_simulation_axes(rows[2]);
    const vector3 right = to_simulation_axes(rows[0]);
    const vector3 up = to_simulation_axes(rows[1]);
    // The axes are the columns of a row-major matrix, so entry i * 3 is part i of forward and i *
    // 3 + 1 is part i of right. Up is negated because the third axis points down.
    return {forward[0], right[0], -up[0], forward[1], right[1], -up[1], forward[2], right[2], -up[2]};
}

// Returns 0 without drawing when there is nothing to choose from. The clamp holds whichever
// generator is in use to 0 to n - 1, since callers turn the result into a route place.
std::int32_t draw_below(std::int32_t n) {
    if (n <= 0) return 0;
    const std::int32_t v = race_random_below != nullptr ? race_random_below(static_cast<std::uint32_t>(n))
                                                        : random_below(static_cast<std::uint32_t>(n));
    return std::clamp(v, 0, n - 1);
}

std::int32_t checkpoint_count(const ostrel_track_route& track) {
    return std::clamp<std::int32_t>(track.checkpoint_count, 0, track_checkpoint_capacity);
}

std::int32_t route_length(const ostrel_track_route& track) {
    return std::clamp<std::int32_t>(track.route_length, 0, route_capacity);
}

// Road marker i (the route entry of checkpoint i), held to the route.
std::int32_t marker(const ostrel_track_route& track, std::int32_t i) {
    // On an empty route the result is 0, an entry segment_of_entry then refuses. A marker number
    // past the table takes the table's last marker, so callers may ask for checkpoint c + 1
    // without a test.
    const std::int32_t last = route_length(track) - 1;
    if (last < 0) return 0;
    const std::int32_t k = std::clamp<std::int32_t>(i, 0, road_marker_count - 1);
    return std::clamp<std::int32_t>(track.checkpoint_route_index[static_cast<std::size_t>(k)], 0, last);
}

// Goes from route entry to road node to segment and gives null when a step has no valid target, so
// each caller needs an answer for null.
const road_segment* segment_of_entry(const ostrel_track_route& track, std::int32_t entry) {
    const road_block* block = current_road_block();
    if (block == nullptr || entry < 0 || entry >= route_length(track)) return nullptr;
    const std::int32_t node = track.route_nodes[static_cast<std::size_t>(entry)];
    if (node < 0 || static_cast<std::size_t>(node) >= block->segments.size()) return nullptr;
    return &block->segments[static_cast<std::size_t>(node)];
}

matrix3 road_orientation(const ostrel_track_route& track, const road_segment& s) {
    matrix3 m = s.basis;
    if (track.direction != 1)
        for (std::size_t i = 0; i < 6; ++i) m[i] = -m[i];
    return m;
}

// The sample of drone path table 0 at route entry `entry`.
std::int32_t entry_sample(const ostrel_track_route& track, std::int32_t entry) {
    if (entry < 0 || entry >= route_length(track)) return 0;
    return track.route_sample[static_cast<std::size_t>(entry)];
}

float sample_speed(std::int32_t sample) {
    const drone_path_table table = drone_path(0);
    const std::int32_t s = table.reduce_index(sample);
    // Without a usable sample the speed is 0, and a restart then adds no distance to the place of
    // the crash.
    return s >= 0 ? table.sample(s).speed : 0.0f;
}

// Puts a slot's drone path state (and the player's path tracking) on a
// sample of table 0, taking the slot's own table where it passes there.
void put_on_path(std::int32_t slot, std::int32_t sample, std::int64_t now_ms) {
    drone_path_state& state = drone_path_states[static_cast<std::size_t>(slot)];
    const drone_path_table table0 = drone_path(0);
    std::int32_t s = table0.reduce_index(sample);
    if (s < 0) s = 0;
    std::int32_t point = s;
    std::int16_t table = state.path_table;
    // The slot's own table is kept only if it is in use and has a point linked to this sample of
    // table 0. Otherwise the slot falls back to table 0, where the sample itself is the point.
    if (table != 0 && is_drone_path_in_use(table)) {
        const drone_path_table own = drone_path(table);
        const std::int32_t linked = own.reduce_index(own.link(s));
        if (linked >= 0)
            point = linked;
        else
            table = 0;
    } else {
        table = 0;
    }
    state.path_table = table;
    state.point_index = point;
    state.along = start_along;
    state.lateral = 0.0f;
    state.last_advance_ms = now_ms;
    state.pending_row = -1;
    player_race_state& player = player_race_states[static_cast<std::size_t>(slot)];
    // The player's tracking stays in samples of table 0 even when the drone state above runs on
    // another table, so path_index and point_index may differ for the same place.
    player.path_index = s;
    player.path_along = start_along;
    player.path_lateral = 0.0f;
}

void raise_lap_wrap(player_race_state& player, std::int32_t new_sample, std::uint8_t by) {
    // A large step back along the path counts as a new lap. From path index 950 a new sample of 20
    // lies below 850 and counts; 860 does not. This compares with the old path_index, so it must
    // run before that is overwritten.
    if (new_sample < player.path_index - lap_wrap_samples)
        player.published_lap_wrap = static_cast<std::uint8_t>(player.published_lap_wrap + by);
}

// Mode 0: the start place from the grid, or a random road point in an attract race.
void place_on_start(car_state& car, std::int32_t slot, std::int64_t now_ms) {
    ostrel_track_route& track = ostrel_track;
    player_race_state& player = player_race_states[static_cast<std::size_t>(slot)];
    const std::int32_t count = checkpoint_count(track);
    if (race_globals.demo_race_active.load() != 0) {
        // The random place is drawn once and kept in the track, so later cars of the demo start
        // from the same marker until the checkpoint is set back to -1.
        if (track.demo_start_checkpoint == -1) {
            const std::int32_t c = draw_below(count + 1);
            const std::int32_t first = marker(track, c);
            const std::int32_t next = marker(track, c + 1);
            // With markers 120 and 180 this gives 120 to 179. If the next marker is not further
            // on, draw_below returns 0 and the first one is used.
            std::int32_t m = first + draw_below(next - first);
            m = std::min<std::int32_t>(m, max_road_marker(track));
            track.demo_start_checkpoint = static_cast<std::int16_t>(c);
            track.demo_start_marker = static_cast<std::int16_t>(std::clamp(m, 0, std::max(route_length(track) - 1, 0)));
        }
        // Without a road segment the car keeps its earlier reference spot and orientation.
        if (const road_segment* s = segment_of_entry(track, track.demo_start_marker)) {
            car.reference_position = s->origin;
            car.respawn_orientation = road_orientation(track, *s);
        }
        // The draw can give count itself, the stretch from the marker after the last checkpoint.
        // With 4 checkpoints, 4 % 4 stores checkpoint 0 for it.
        const std::int16_t c = static_cast<std::int16_t>(count > 0 ? track.demo_start_checkpoint % count : 0);
        car.checkpoint = c;
        car.next_checkpoint = next_checkpoint_of(track, c);
        const std::int32_t sample = entry_sample(track, track.demo_start_marker);
        put_on_path(slot, sample, now_ms);
        car.path_speed = static_cast<std::int32_t>(sample_speed(sample));
    } else {
        const std::int32_t c = std::clamp<std::int32_t>(car.checkpoint, 0, std::max(count - 1, 0));
        const track_checkpoint& grid = track.checkpoints[static_cast<std::size_t>(c)];
        // One unit above the checkpoint (the simulation's z points down).
        car.reference_position = to_simulation_axes(grid.position);
        car.reference_position[2] -= 1.0f;
        car.respawn_orientation = orientation_from_rows(grid.rows);
        const std::int32_t sample = entry_sample(track, marker(track, c));
        // On the grid the path state is not moved here, unlike in a demo; the sample is only left
        // as the pending row.
        drone_path_states[static_cast<std::size_t>(slot)].pending_row = static_cast<std::int16_t>(sample);
        raise_lap_wrap(player, sample, 2);
        car.path_speed = static_cast<std::int32_t>(sample_speed(sample));
    }
    // -1 means no crash. reset_car_for_race tests it to choose between a plain reset and a flight,
    // and to let demo cars start at path pace.
    car.crash_time = -1;
}

// An entry of -1 means that no segment was found, and squared then has no meaning.
struct nearest_marker {
    std::int32_t entry = -1;
    double squared = 0.0;
};

// The route entry between the car's checkpoint and the next nearest to its
// reference spot (road units).
nearest_marker find_nearest_marker(const ostrel_track_route& track, const car_state& car) {
    nearest_marker best;
    const std::int32_t c = std::clamp<std::int32_t>(car.checkpoint, 0, std::max(checkpoint_count(track) - 1, 0));
    const std::int32_t from = marker(track, c);
    // If the next marker lies behind the first, the range shrinks to the first one alone and the
    // loop still runs once.
    const std::int32_t to = std::max(marker(track, c + 1), from);
    for (std::int32_t k = from; k <= to; ++k) {
        const road_segment* s = segment_of_entry(track, k);
        if (s == nullptr) continue;
        double d2 = 0.0;
        for (std::size_t a = 0; a < 3; ++a) {
            // The car's spot is scaled up to road units, and doubles keep the precision of
            // differences and squares of large coordinates.
            const double d = static_cast<double>(car.reference_position[a]) * road_units - s->origin_units[a];
            d2 += d * d;
        }
        if (best.entry < 0 || d2 < best.squared) best = {k, d2};
    }
    return best;
}

float distance3(const vector3& a, const vector3& b) {
    return length(vector3{a[0] - b[0], a[1] - b[1], a[2] - b[2]});
}

// How far along drone path table 0 the car stands (step c of a restart).
float progress_at_crash(const ostrel_track_route& track, const car_state& car, std::int32_t slot,
                        const nearest_marker& near) {
    const player_race_state& player = player_race_states[static_cast<std::size_t>(slot)];
    const auto& mark = track.marks[static_cast<std::size_t>(slot)];
    const std::uint16_t word = player.published_surface_id;
    // First way: the surface word has its top bit set and its low six bits differ from the stored
    // marker. The distance is then counted from where the car entered: a sample distance of 5000,
    // stored marker 3 and 40 units from the entry position give 5000 + 300 + 40 = 5340.
    if ((word & 0x8000u) != 0 && mark.stored_marker >= 0 && (word & 0x3F) != mark.stored_marker) {
        const std::int32_t s = std::clamp<std::int32_t>(mark.entry_sample, 0, sample_distance_capacity - 1);
        return static_cast<float>(track.sample_distance[static_cast<std::size_t>(s)]) + 100.0f * mark.stored_marker +
               distance3(mark.entry_position, car.reference_position);
    }
    const std::int32_t c = std::clamp<std::int32_t>(car.checkpoint, 0, std::max(checkpoint_count(track) - 1, 0));
    // Second way, for a car with no marker or too far from the road: its share of the stretch
    // follows from its distances to both checkpoints. With stretch ends 1000 and 1600 and
    // distances 100 and 200, it stands at 1000 + 600 * 100 / 300 = 1200.
    if (near.entry < 0 || near.squared >= far_from_road_squared) {
        const float dc = route_entry_distance(track, marker(track, c));
        const float dn = route_entry_distance(track, marker(track, c + 1));
        const std::int32_t n = next_checkpoint_of(track, static_cast<std::int16_t>(c));
        const vector3 cp = to_simulation_axes(track.checkpoints[static_cast<std::size_t>(c)].position);
        const vector3 np = to_simulation_axes(track.checkpoints[static_cast<std::size_t>(n)].position);
        const float a = distance3(cp, car.reference_position);
        const float b = distance3(np, car.reference_position);
        // If both distances are 0 the stretch's start is returned, which avoids dividing by zero.
        return a + b > 0.0f ? dc + (dn - dc) * a / (a + b) : dc;
    }
    // Projected onto the road between the marker's neighbours.
    const std::int32_t last = route_length(track) - 1;
    // The neighbours wrap round at both ends of the route, so the first and last entries also have
    // a road direction.
    const std::int32_t before = near.entry > 0 ? near.entry - 1 : last;
    const std::int32_t after = near.entry < last ? near.entry + 1 : 0;
    const road_segment* s = segment_of_entry(track, near.entry);
    const road_segment* p = segment_of_entry(track, before);
    const road_segment* q = segment_of_entry(track, after);
    float projection = 0.0f;
    if (s != nullptr && p != nullptr && q != nullptr) {
        vector3 dir{};
        vector3 offset{};
        for (std::size_t a = 0; a < 3; ++a) {
            dir[a] = static_cast<float>(q->origin_units[a] - p->origin_units[a]);
            offset[a] = static_cast<float>(s->origin_units[a]) - car.reference_position[a] * road_units;
        }
        const float l = length(dir);
        if (l > 0.0f) projection = dot(offset, dir) / l;
    }
    // The offset runs from the car to the marker, so a positive projection means the marker is
    // still ahead and is taken off. A marker at 800 with the car 80 road units short of it gives
    // 800 - 2 = 798.
    return route_entry_distance(track, near.entry) - projection / road_units;
}

// Where along the route a path distance lies: the entry before it and the
// fraction to the next entry.
struct route_place {
    std::int32_t entry = 0;
    float fraction = 0.0f;
};

route_place place_on_route(const ostrel_track_route& track, float distance) {
    const std::int32_t length = route_length(track);
    route_place place;
    // With entries at 0, 50 and 120, a distance of 85 gives entry 1 and fraction 0.5. A distance
    // of 120 or more ends on the last entry with fraction 0, and one before the first entry gives
    // entry 0.
    for (std::int32_t k = 0; k + 1 < length; ++k) {
        const float a = route_entry_distance(track, k);
        const float b = route_entry_distance(track, k + 1);
        if (distance >= a && distance < b) {
            place.entry = k;
            place.fraction = b > a ? (distance - a) / (b - a) : 0.0f;
            return place;
        }
        if (distance >= b) place.entry = k + 1;
    }
    return place;
}

// Steps a to h of a restart with a crash time: the car becomes a ghost and
// flies to the spot it would have reached meanwhile.
void restart_from_crash(car_state& car, std::int32_t slot, std::int64_t now_ms) {
    ostrel_track_route& track = ostrel_track;
    player_race_state& player = player_race_states[static_cast<std::size_t>(slot)];
    // Read before the field is cleared below, because the pace further down depends on whether the
    // car was solid when it crashed.
    const bool solid = player.solid != 0;
    car.collisions_on = 0;
    player.solid = 0;
    player.blink_time = now_ms;
    player.blink_counter = -1;
    car.respawning = 1;

    // The place of the crash is worked out before the path state and checkpoint are moved, since
    // both helpers start from the car's current checkpoint.
    const nearest_marker near = find_nearest_marker(track, car);
    const float d = progress_at_crash(track, car, slot, near);

    car.respawn_start_time = now_ms;
    const std::int32_t c = std::clamp<std::int32_t>(car.checkpoint, 0, std::max(checkpoint_count(track) - 1, 0));
    const float speed = sample_speed(sample_at_distance(track, 0, d));
    const float pace = solid ? solid_pace : ghost_pace;
    // Distance is pace times path speed times the time since the crash plus the lead. A solid car
    // at speed 100 that crashed 3000 ms ago gains 1.1 * 100 * 4500 * 0.001 = 495.
    float ahead = d + pace * speed * static_cast<float>(now_ms - car.crash_time + restart_lead_ms) * 0.001f;
    const float next_distance = route_entry_distance(track, marker(track, c + 1));
    const bool final_lap = car.lap + 1 >= track.lap_count;
    // On the last stretch of the final lap the flight ends at most halfway to the next marker, so
    // a restart cannot carry a car over the finish. From 900 with the marker at 1000, it stops at
    // 950 or earlier.
    if (final_lap && car.next_checkpoint == track.finish_index) ahead = std::min(ahead, (d + next_distance) * 0.5f);

    const std::int32_t sample = sample_at_distance(track, 0, ahead);
    put_on_path(slot, sample, now_ms);
    car.path_speed = static_cast<std::int32_t>(sample_speed(sample));
    // The checkpoint moves on by one step here, however far ahead the spot lies.
    if (ahead >= next_distance) move_car_to_next_checkpoint(track, car);

    const route_place place = place_on_route(track, ahead);
    const road_segment* a = segment_of_entry(track, place.entry);
    const road_segment* b = segment_of_entry(track, place.entry + 1);
    // The last route entry has no successor; using the same segment twice makes the interpolation
    // below stay on it. If the first segment is missing as well, the earlier respawn position and
    // orientation remain.
    if (b == nullptr) b = a;
    if (a != nullptr) {
        const lane_offset lane = lane_table[static_cast<std::size_t>(std::clamp<std::int16_t>(car.lane, 0, 15))];
        const float across = lane.across * static_cast<float>(a->road_width) * lane_width_scale *
                             (race_globals.mirrored_track.load() != 0 ? 1.0f : -1.0f);
        const matrix3 m = road_orientation(track, *a);
        for (std::size_t i = 0; i < 3; ++i) {
            const float base = a->origin[i] + (b->origin[i] - a->origin[i]) * place.fraction;
            car.respawn_position[i] = base + lane.along * m[i * 3] + across * m[i * 3 + 1];
        }
        // Subtracting lifts the car, as z points down.
        car.respawn_position[2] -= restart_lift;
        car.respawn_orientation = m;
    }

    matrix_to_quaternion(to_simulation_axes(player.orientation), car.crash_quaternion);
    quaternion q;
    matrix_to_quaternion(car.respawn_orientation, q);
    // A quaternion and its negative are the same turn. Taking the one nearer to the crash pose
    // keeps the flight from turning the long way round.
    car.respawn_quaternion = nearer_quaternion(car.crash_quaternion, q);

    // The physics reset below starts from the pose the car has now, not from the spot it flies to.
    car.spawn_position = car.position;
    car.spawn_orientation = car.orientation.matrix;
    car.spawn_offset = {};
    car.car_status = 0;
    // Saved across reset_car_physics and put back, so the car keeps its velocity whatever the
    // reset does to that field.
    const vector3 kept = car.world_velocity;
    reset_car_physics(car);
    car.world_velocity = kept;
    for (vector3& f : car.corner_force) f[1] = 0.0f;
    car.compression = {};
    car.surface_value = {};
    car.surface_id = {};
    car.flipped = 0;
    car.bump_level = 0;
    car.bump_level_ack = 0;
    player.published_surface_value = 0;
    // progress_at_crash reads this word, so clearing it keeps a later crash from being measured
    // from an old surface.
    player.published_surface_id = 0;
}

}  // namespace

void reset_car_for_race(std::int32_t mode, std::int32_t slot, std::int64_t now_ms) {
    if (slot < 0 || slot >= static_cast<std::int32_t>(race_cars_used)) return;
    const auto s = static_cast<std::size_t>(slot);
    // Runs before the race lock is taken, so the model change is not done under it.
    if (mode == car_reset_mode::repair) apply_car_damage_models(slot, player_race_states[s].car_type, 1);

    const auto lock = lock_race_cars();
    car_state& car = car_states[s];
    player_race_state& player = player_race_states[s];
    car.active = 0;
    if (slot == 0) {
        // Emptied before the grid branch sets the crash limit; the other order would lose that
        // limit.
        ostrel_view.staged = staged_car_inputs{};
        ostrel_view.wrong_way_angle = 0.0f;
    }
    const bool viewed = slot == race_globals.viewed_car.load();
    if (viewed) {
        view_mode = ostrel_view.saved_view_mode;
        if (mode == car_reset_mode::grid) {
            ostrel_view.camera_offset = {0.0f, 2.2f, 0.0f};
            ostrel_view.camera_offset_orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        }
        clear_chase_terms();
    }

    if (mode == car_reset_mode::grid) {
        if (slot == 0) ostrel_view.staged.crash_limit = grid_crash_limit;
        car.lane = ostrel_players[s].grid_position;
        if (viewed) send_reset_sound_commands();
        place_on_start(car, slot, now_ms);
    } else {
        // Outside the grid each slot has a lane of its own in the upper half of the 16-entry
        // table: slot 3 takes lane 11.
        car.lane = static_cast<std::int16_t>(slot + 8);
        // A car with a crash time takes the flight and returns from here, so it skips the spawn
        // set-up below and its active flag stays 0.
        if (car.crash_time != -1) {
            restart_from_crash(car, slot, now_ms);
            player.reset_requested = 0;
            player.reset_time = 0;
            return;
        }
    }

    car.spawn_position = car.reference_position;
    car.spawn_orientation = car.respawn_orientation;
    const lane_offset lane = lane_table[static_cast<std::size_t>(std::clamp<std::int16_t>(car.lane, 0, 15))];
    const float across = race_globals.mirrored_track.load() != 0 ? -lane.across : lane.across;
    car.spawn_offset = {lane.along, across, 0.0f};
    car.car_status = -1;
    reset_car_physics(car);
    // Follows the physics reset, which would otherwise act on the pace given here. The crash time
    // test lets through only cars without a crash on record.
    if (race_globals.demo_race_active.load() != 0 && car.crash_time == -1) release_at_path_pace(car);
    take_staged_inputs(car);
    car.active = 1;
    player.reset_requested = 0;
    player.reset_time = 0;
}

void take_grid_defaults(car_state& car) {
    const ostrel_track_route& track = ostrel_track;
    const std::int32_t count = checkpoint_count(track);
    if (count > 0) {
        // A checkpoint outside the track is held to the nearest valid one. With no checkpoints the
        // car keeps its orientations, and only the physics reset below is done.
        const std::int32_t c = std::clamp<std::int32_t>(car.checkpoint, 0, count - 1);
        const matrix3 facing = orientation_from_rows(track.checkpoints[static_cast<std::size_t>(c)].rows);
        car.respawn_orientation = facing;
        car.spawn_orientation = facing;
    }
    reset_car_physics(car);
}

void reset_car_for_race(std::int32_t mode, std::int32_t slot) {
    reset_car_for_race(mode, slot, game_time().now_ms.load());
}

}  // namespace tvl
