/*
 * Copies a car's view pose and state into its player record, then derives what drawing and race
 * logic need from it. For a car run here the surface vote, damage bits and link bytes are worked
 * out first; for a remote car the wrap count is taken from the link bytes instead. The path
 * position follows, and the solid flag and blink clock come last because the damage bits depend on
 * the previous solid value. The record also carries state between calls, such as the path index,
 * the hold timer and the wrap count.
 */
#include "runtime/car_pose_publication.h"

#include <array>

#include "base/current_game.h"
#include "runtime/car_damage_bits.h"
#include "runtime/car_state.h"
#include "runtime/drawing_axes.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/path_segment.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int16_t off_the_ground = 6;
constexpr std::int64_t surface_hold_ms = 200;
constexpr float scrape_speed = 20.0f;
// Compared with a squared length, so no root is needed; it stands for a force of about 31,600.
constexpr float damaging_force_squared = 1e9f;
constexpr float damaging_compression = 2.0f;
constexpr std::uint32_t first_game_damage_cap = 2;
// Progress is measured along this table for every car.
constexpr std::int32_t progress_path_table = 0;

struct vote_result {
    std::size_t wheel = 0;
    std::int32_t count = 0;
};

// The wheel whose value most wheels share (the lowest wheel on ties); a
// skipped wheel gets no count but still counts for the others.
vote_result vote(const std::array<std::uint16_t, 4>& values, const std::array<bool, 4>& skipped) {
    // The strict comparison below keeps the lowest wheel on a tie: {5, 7, 7, 5} gives wheel 0 with
    // count 2. If all four wheels are skipped the count stays 0, and callers must test it before
    // using the wheel.
    vote_result best;
    for (std::size_t i = 0; i < 4; ++i) {
        if (skipped[i]) continue;
        std::int32_t count = 0;
        for (std::size_t j = 0; j < 4; ++j) count += values[j] == values[i] ? 1 : 0;
        if (count > best.count) best = {i, count};
    }
    return best;
}

// A wheel off the ground is skipped only when its value is 0; one that still holds a value keeps
// its vote.
std::array<bool, 4> wheels_off_ground_without(const car_state& car, const std::array<std::uint16_t, 4>& values) {
    std::array<bool, 4> skipped{};
    for (std::size_t i = 0; i < 4; ++i) skipped[i] = car.surface_kind[i] == off_the_ground && values[i] == 0;
    return skipped;
}

void vote_surfaces(const car_state& car, player_race_state& player, std::int64_t now) {
    const vote_result value = vote(car.surface_value, wheels_off_ground_without(car, car.surface_value));
    if (value.count != 0 && car.surface_value[value.wheel] != player.published_surface_value)
        player.published_surface_value = car.surface_value[value.wheel];
    // The class is the top two bits of the value, so it lies in 0 to 3; 0xC000 gives 3.
    player.surface_class = static_cast<std::uint8_t>(player.published_surface_value >> 14);

    // A new surface id must keep winning for more than 200 ms.
    const vote_result id = vote(car.surface_id, wheels_off_ground_without(car, car.surface_id));
    // No vote, or a win for the published id, stops the timer, so a brief change of surface leaves
    // nothing behind. A hold time of 0 means that no timer is running.
    if (id.count == 0 || car.surface_id[id.wheel] == player.published_surface_id) {
        player.surface_hold_time = 0;
    } else if (player.surface_hold_time == 0) {
        player.surface_hold_time = now;
    } else if (now - player.surface_hold_time > surface_hold_ms) {
        player.published_surface_id = car.surface_id[id.wheel];
        player.surface_hold_time = 0;
    }
}

void set_bit(std::uint32_t& word, std::uint32_t bits, bool on) { word = on ? word | bits : word & ~bits; }

void update_drawing_bits(car_state& car, const player_race_state& player) {
    std::uint32_t& damage = car.damage;
    // A car that is no longer crashed loses its burning bit, unless it is wrecked.
    if (car.crashed != 0)
        damage |= car_damage::crashed;
    else if ((damage & car_damage::wrecked) == 0)
        damage &= ~car_damage::burning;
    set_bit(damage, car_damage::braking, car.brake_pedal != 0.0f);
    const bool moving = car.speed > scrape_speed;
    set_bit(damage, car_damage::scrape_corners_0_2,
            moving && car.corner_force[0][1] != 0.0f && car.corner_force[2][1] != 0.0f);
    set_bit(damage, car_damage::scrape_corners_1_3,
            moving && car.corner_force[1][1] != 0.0f && car.corner_force[3][1] != 0.0f);
    // Levels 1 and 2 change nothing, so the bit set above 2 stays until the level is back at 0.
    if (car.bump_level > 2) damage |= car_damage::bump;
    if (car.bump_level == 0) damage &= ~car_damage::bump;
    // `solid` still holds the last publication's (or the blinking's) value.
    if (player.solid == 0 && car.collisions_on != 0) damage |= car_damage::hidden;
    if (player.solid == 1 && car.collisions_on == 0) damage &= ~car_damage::hidden;
}

void raise_corner_damage(car_state& car, bool first_game) {
    // The second game's corner levels never rise here.
    if (!first_game || car.collisions_on == 0) return;
    for (int corner = 0; corner < 4; ++corner) {
        const vector3& f = car.corner_force[static_cast<std::size_t>(corner)];
        const float squared = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
        const std::uint32_t level = car_damage::zone_level(car.damage, corner);
        if (squared >= damaging_force_squared && car.compression[static_cast<std::size_t>(corner)] <= damaging_compression &&
            level < first_game_damage_cap)
            car.damage = car_damage::with_zone_level(car.damage, corner, level + 1);
    }
}

// Moves the player's place along the progress path with the car, counting
// passes over the path's loop point.
void track_path(const car_state& car, player_race_state& player, bool first_game, bool count_wraps) {
    const drone_path_table table = drone_path(progress_path_table);
    // An index that is no valid sample restarts the search at 0.
    std::int32_t index = is_sample_index(player.path_index) ? player.path_index : 0;
    const float x = car.view_position[0];
    const float y = car.view_position[1];
    path_segment_geometry g = measure_path_segment(table, index, x, y);
    std::int32_t wraps = 0;
    bool moved = false;
    // The place moves by one segment at most per call, so a car far from its stored index catches
    // up over several publications.
    if (g.along >= g.segment_length) {
        if (index >= table.last_index()) ++wraps;
        index = table.successor(index);
        // Behind the first sample the place goes to the last one and takes a wrap back, which
        // cancels the wrap counted when crossing forwards. On tracks 0 and 3 of the first game it
        // stays at sample 0 with a negative distance along.
        moved = true;
    } else if (g.along < 0.0f) {
        if (index > 0) {
            --index;
            moved = true;
        } else {
            const std::int16_t track = race_globals.selected_track.load();
            if (!(first_game && (track == 0 || track == 3))) {
                index = table.last_index();
                --wraps;
                moved = true;
            }
        }
    }
    // The first measurement belongs to the old segment, so the values stored below must be taken
    // again after a move.
    if (moved) g = measure_path_segment(table, index, x, y);
    player.path_index = index;
    player.path_along = g.along;
    player.path_lateral = g.lateral;
    player.path_turn = g.turn;
    player.path_segment_length = g.segment_length;
    // The count is a byte that wraps modulo 256: one step back from 0 gives 255. A remote car
    // skips this because its count comes from its link bytes.
    if (count_wraps) player.published_lap_wrap = static_cast<std::uint8_t>(player.published_lap_wrap + wraps);
}

}  // namespace

void publish_car_pose(std::int32_t slot, std::int64_t now) {
    if (slot < 0 || slot >= static_cast<std::int32_t>(race_cars_used)) return;
    car_state& car = car_states[static_cast<std::size_t>(slot)];
    player_race_state& player = player_race_states[static_cast<std::size_t>(slot)];
    const bool first_game = current_game.load() != game_vennix;

    // 1. Pose, in drawing axes and as simulated.
    player.position = to_drawing_axes(car.view_position);
    player.velocity = to_drawing_axes(car.view_velocity);
    player.orientation = to_drawing_axes(car.view_orientation);
    // Each wheel offset is turned by the view orientation and added to the view position in
    // simulation axes; only the sum is converted to drawing axes.
    const matrix3& m = car.view_orientation;
    for (std::size_t w = 0; w < 4; ++w) {
        const vector3& o = car.wheel_offset[w];
        const vector3 world{m[0] * o[0] + m[1] * o[1] + m[2] * o[2] + car.view_position[0],
                            m[3] * o[0] + m[4] * o[1] + m[5] * o[2] + car.view_position[1],
                            m[6] * o[0] + m[7] * o[1] + m[8] * o[2] + car.view_position[2]};
        player.wheel_position[w] = to_drawing_axes(world);
    }
    player.acceleration = to_drawing_axes(car.snapshot_accel);
    player.raw_velocity = car.view_velocity;
    player.raw_position = car.view_position;
    player.body_velocity = car.velocity;
    player.wheel_offset = car.wheel_offset;
    player.wheel_spin = car.snapshot_wheel_spin;
    player.speedometer = car.speedometer;
    player.odometer = car.odometer;
    player.tachometer = car.snapshot_tachometer;
    player.engine_torque = car.snapshot_engine_torque;
    // Bits 4 to 6 hold the set-up and the low four bits the type: 0x25 gives set-up 2 and type 5.
    player.car_setup = static_cast<std::int16_t>(car.control_word >> 4 & 7u);
    player.car_type = static_cast<std::int16_t>(car.control_word & 15u);
    player.surface_kind = car.surface_kind;

    // 2. What this cabinet decides for its own cars.
    const bool local = slot == 0 || car.drone_flag != 0;
    if (local) {
        vote_surfaces(car, player, now);
        update_drawing_bits(car, player);
        raise_corner_damage(car, first_game);
        // track_path runs later, so a wrap found in this call enters the link bytes only at the
        // next publication.
        car.link_progress = {static_cast<std::uint8_t>(car.checkpoint), car.lap, player.published_lap_wrap};
    } else {
        player.published_lap_wrap = car.link_progress[2];
    }
    player.published_checkpoint = car.link_progress[0];
    player.published_lap = car.link_progress[1];
    player.damage = car.damage;
    player.crashed = car.crashed;

    // 3. Place along the progress path.
    if (player.reset_requested == 0 && car.crashed == 0 && car.car_status == -1)
        track_path(car, player, first_game, local);

    // 4. Flags; a car turning into a ghost starts its blink clock.
    player.not_racing = car.car_status != -1 ? 1 : 0;
    // Must stay after update_drawing_bits, which compares the old value with collisions_on to
    // notice the change; written earlier, the hidden bit would not follow.
    player.solid = car.collisions_on;
    if (car.collisions_on == 0) {
        // Only the first publication as a ghost sets the start time; later ones keep it, and
        // turning solid clears it.
        if (player.blink_time == 0) {
            player.blink_time = now;
            player.blink_counter = -1;
        }
    } else {
        player.blink_time = 0;
    }
    player.pose_published = car.run_here;
}

void publish_car_pose(std::int32_t slot) { publish_car_pose(slot, game_time().now_ms.load()); }

}  // namespace tvl
