/*
 * Places a track's checkpoints on the road, moves cars through them and pays out race time for
 * them. Setup ties each table row to its nearest centre-line node and derives the racing
 * direction. Scaling has to come after it, because it fits the raw times stored there to the
 * difficulty and lap count. During the race, cross_checkpoints tests the cars driven here and
 * passes each hit to advance_checkpoint, which updates laps, sounds and the display. Separately,
 * extend_race_time compares the players' progress with one race-wide goal and lengthens the shared
 * timer.
 */
#include "games/ostrel/race/track_checkpoints.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "games/ostrel/sound/sound_output.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"

namespace tvl {

namespace {

constexpr std::uint16_t checkpoint_sound = 0x8084;
constexpr std::uint16_t extension_sound = 0x8085;
constexpr std::uint16_t finish_sound = 0x803C;
constexpr std::uint8_t music_stop_kind = 3;
constexpr std::uint8_t race_tune_count = 7;
constexpr std::int64_t split_shown_ms = 3000;
constexpr std::int64_t bonus_shown_ms = 3000;
// Road coordinates are 1/40 of a world unit.
constexpr double road_unit_scale = 40.0;
// The track that races one lap more than set.
constexpr std::int32_t extra_lap_track = 3;

void checkpoint_play(const checkpoint_frame& frame, std::uint16_t word) {
    if (frame.sound != nullptr) frame.sound->queue_word(word);
}

std::int32_t held_count(const ostrel_track_route& track) {
    // Clamping to the array's capacity means an index accepted by is_checkpoint can be used on the
    // checkpoint array; a negative count acts as none.
    return std::clamp<std::int32_t>(track.checkpoint_count, 0, track_checkpoint_capacity);
}

bool is_checkpoint(const ostrel_track_route& track, std::int32_t c) { return c >= 0 && c < held_count(track); }

// A node's place in the checkpoint table's frame: across, height (down),
// along the drawing axes' z; what the table's x, y, z compare with.
struct node_point {
    double x, y, z;
};

node_point node_point_of(const road_segment& s) {
    const auto& u = s.origin_units;
    // The axes are reordered as well as scaled: a segment origin of (400, 80, -40) becomes x 2, y
    // -1, z 10.
    return {u[1] / road_unit_scale, u[2] / road_unit_scale, u[0] / road_unit_scale};
}

}  // namespace

road_node_range checked_road_range(const road_block* road) {
    if (road == nullptr || road->segments.empty()) throw std::runtime_error("Invalid road data file");
    const std::int32_t first = road->range_first;
    const std::int32_t last = road->range_end;
    const std::int32_t count = static_cast<std::int32_t>(road->segments.size());
    const std::int32_t wrap = road->wrap_segment;
    // The end of the range is inclusive, so it must itself be a valid segment; later loops run up
    // to it and index it without another check.
    if (first < 0 || last < first || last >= count || wrap < first || wrap > last) {
        spdlog::error("Road data: centre-line range {}..{} (wrap {}) does not fit its {} segments", first, last,
                      wrap, count);
        throw std::runtime_error("Invalid road data file");
    }
    return {first, last, wrap};
}

namespace {

// Unit vector when longer than 0.1, else as it is.
void normalise_long(double& x, double& z) {
    const double length = std::sqrt(x * x + z * z);
    if (length > 0.1) {
        x /= length;
        z /= length;
    }
}

void set_road_direction(track_checkpoint& c, const road_block& road, road_node_range range, std::int32_t direction) {
    const std::int32_t n = c.road_node;
    // The range is treated as a closed ring, so the first node's predecessor is the last. Racing
    // against the node order swaps the two neighbours, which turns the resulting heading around.
    const std::int32_t before = n == range.first ? range.last : n - 1;
    const std::int32_t after = n == range.last ? range.first : n + 1;
    const std::int32_t previous = direction > 0 ? before : after;
    const std::int32_t next = direction > 0 ? after : before;
    const node_point p = node_point_of(road.segments[static_cast<std::size_t>(previous)]);
    const node_point q = node_point_of(road.segments[static_cast<std::size_t>(n)]);
    const node_point r = node_point_of(road.segments[static_cast<std::size_t>(next)]);
    double ax = q.x - p.x, az = q.z - p.z;
    double bx = r.x - q.x, bz = r.z - q.z;
    normalise_long(ax, az);
    normalise_long(bx, bz);
    // Averaging the unit headings into and out of the node lets the gate split a bend evenly:
    // arriving along +z and leaving along +x gives (0.5, 0.5), normalised to about (0.71, 0.71).
    double s = (ax + bx) * 0.5, co = (az + bz) * 0.5;
    if (std::sqrt(s * s + co * co) > 0.1) {
        normalise_long(s, co);
    } else {
        // Headings that nearly cancel leave no usable average, so the gate falls back to facing
        // +x.
        s = 1.0;
        co = 0.0;
    }
    const float fs = static_cast<float>(s);
    const float fc = static_cast<float>(co);
    // Row 2 is the forward heading and row 0 its horizontal perpendicular, so a road running along
    // +z gives the identity. The zero y in row 2 keeps height out of the crossing test.
    c.rows = {{{fc, 0.0f, -fs}, {0.0f, 1.0f, 0.0f}, {fs, 0.0f, fc}}};
}

std::int64_t scaled_time(const ostrel_checkpoint_race& race, std::int64_t raw) {
    // A zero denominator marks a course with nothing to scale by, and the raw time passes through
    // unchanged.
    if (race.scale_denominator <= 0) return raw;
    return raw * race.scale_numerator / race.scale_denominator;
}

float checkpoint_dot(const vector3& a, const vector3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

vector3 checkpoint_offset(const vector3& a, const vector3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

}  // namespace

void set_up_track_checkpoints(ostrel_track_route& track, ostrel_checkpoint_race& race, std::int32_t track_number,
                              const road_block* road, bool mirrored) {
    const track_time_row& row = track_time_row_of(track_number);
    for (std::size_t d = 0; d < row.initial_s.size(); ++d) {
        race.initial_ms[d] = std::int64_t{row.initial_s[d]} * 1000;
        race.allowance_ms[d] = std::int64_t{row.allowance_s[d]} * 1000;
    }
    track.wrap_index = row.wrap_index;
    track.finish_index = row.finish_index;
    race.final_lap_trigger = row.final_lap_trigger;

    const std::span<const checkpoint_row> rows = checkpoint_rows_of(track_number);
    const road_node_range range = checked_road_range(road);
    const std::size_t count = std::min(rows.size(), track_checkpoint_capacity);
    track.checkpoint_count = static_cast<std::int16_t>(count);
    std::int32_t decreases = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const checkpoint_row& r = rows[i];
        track_checkpoint& c = track.checkpoints[i];
        c.squared_radius = r.squared_radius;
        c.order = r.order;
        race.raw_first_ms[i] = static_cast<std::int64_t>(r.first_lap_s * 1000.0f);
        race.raw_later_ms[i] = static_cast<std::int64_t>(r.later_lap_s * 1000.0f);
        // The playable times start equal to the raw ones. The raw copies are left alone by
        // scaling, so it can be repeated for other settings without compounding.
        c.first_lap_ms = race.raw_first_ms[i];
        c.later_lap_ms = race.raw_later_ms[i];

        double best = 0.0;
        std::int32_t nearest = range.first;
        for (std::int32_t n = range.first; n <= range.last; ++n) {
            node_point p = node_point_of(road->segments[static_cast<std::size_t>(n)]);
            // The table describes the unmirrored track, so a mirrored road's x is flipped back for
            // the comparison only; the stored position keeps the road's own x.
            if (mirrored) p.x = -p.x;
            const double dx = p.x - r.x, dy = p.y - r.y, dz = p.z - r.z;
            const double d = dx * dx + dy * dy + dz * dz;
            // The first node sets the baseline, and the strict comparison keeps the earlier node
            // on a tie.
            if (n == range.first || d < best) {
                best = d;
                nearest = n;
            }
        }
        c.road_node = static_cast<std::int16_t>(nearest);
        const node_point p = node_point_of(road->segments[static_cast<std::size_t>(nearest)]);
        // The table's height counts downward, while positions count upward, hence the sign change.
        c.position = {static_cast<float>(p.x), static_cast<float>(-p.y), static_cast<float>(p.z)};
        if (i > 0 && c.road_node < track.checkpoints[i - 1].road_node) ++decreases;
    }
    // A race along the node order can step back once, where the ring closes. Nodes 50, 90, 10
    // decrease once and give 1; nodes 90, 50, 10 decrease twice and give -1.
    track.direction = decreases < 2 ? 1 : -1;
    // This needs a second pass because the direction is known only after every checkpoint has its
    // node.
    for (std::size_t i = 0; i < count; ++i) set_road_direction(track.checkpoints[i], *road, range, track.direction);
}

std::int64_t scale_checkpoint_times(ostrel_track_route& track, ostrel_checkpoint_race& race,
                                    std::int32_t difficulty) {
    const std::int32_t count = held_count(track);
    const std::int32_t laps = std::max<std::int32_t>(track.lap_count, 1);
    std::int64_t total = 0;
    std::int64_t last_arrival = 0;
    // Without a valid finish both sums stay zero, which makes the denominator zero and leaves the
    // checkpoint times unscaled.
    if (is_checkpoint(track, track.finish_index)) {
        // Each lap passes every checkpoint of the ring at most once: a walk
        // that does not reach the finish within that stops.
        const std::int64_t step_limit = std::int64_t{count} * (laps + 1) + count;
        std::int32_t lap = 0;
        // The walk starts standing on checkpoint 0, so the first time counted is that of its
        // successor.
        std::int16_t c = 0;
        for (std::int64_t step = 0; step < step_limit && lap < laps; ++step) {
            c = next_checkpoint_of(track, c);
            const auto i = static_cast<std::size_t>(c);
            last_arrival = lap == 0 ? race.raw_first_ms[i] : race.raw_later_ms[i];
            total += last_arrival;
            if (c == track.finish_index) ++lap;
        }
    }
    const std::size_t d = static_cast<std::size_t>(std::clamp(difficulty, 0, 7));
    // The final arrival is left out of the course because the last finish earns no extension. With
    // total 200000, last arrival 40000, initial 60000 and allowance 10000, the budget is 150000
    // over a course of 160000, so a raw 32000 becomes 30000. All extensions then add up to the
    // budget.
    const std::int64_t budget = total - race.initial_ms[d] + race.allowance_ms[d];
    const std::int64_t course = total - last_arrival;
    race.scale_numerator = budget;
    race.scale_denominator = course > 0 ? course : 0;
    race.raw_earned_ms = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        track_checkpoint& c = track.checkpoints[static_cast<std::size_t>(i)];
        c.first_lap_ms = scaled_time(race, race.raw_first_ms[static_cast<std::size_t>(i)]);
        c.later_lap_ms = scaled_time(race, race.raw_later_ms[static_cast<std::size_t>(i)]);
    }
    race.first_lap_display = 1;
    return budget;
}

void place_start_marker(const ostrel_track_route& track, ostrel_checkpoint_race& race) {
    const track_checkpoint& start = track.checkpoints[0];
    const track_map_frame& m = ostrel_track_map_frame;
    // Multiplying by 40 turns the position back into road units, which the map's scale and offset
    // are applied to.
    race.start_marker_x = start.position[0] * 40.0f * m.scale_x + m.offset_x - 14.0f * m.size_x;
    race.start_marker_z = start.position[2] * 40.0f * m.scale_z + m.offset_z - 14.0f * m.size_z;
}

bool crosses_checkpoint(const track_checkpoint& checkpoint, const player_race_state& player) {
    const float dx = player.position[0] - checkpoint.position[0];
    const float dz = player.position[2] - checkpoint.position[2];
    // Distance is measured on the ground plane only, and a car exactly on the radius does not
    // count.
    if (dx * dx + dz * dz >= static_cast<float>(checkpoint.squared_radius)) return false;
    // The car must also be beyond the gate's plane. With squared radius 400, a car 12 across and 5
    // past passes (169 and 5), while one 5 short does not.
    return checkpoint_dot(checkpoint_offset(player.position, checkpoint.position), checkpoint.rows[2]) > 0.0f;
}

void advance_checkpoint(ostrel_track_route& track, ostrel_checkpoint_race& race, car_state& car,
                        player_race_state& player, const checkpoint_frame& frame) {
    const std::int16_t n = car.next_checkpoint;
    if (!is_checkpoint(track, n)) return;
    const bool at_finish = n == track.finish_index;
    // The lap is raised before the laps left are computed, so the callouts and the finish test
    // below see the lap just completed.
    if (at_finish) car.lap = static_cast<std::uint8_t>(car.lap + 1);
    car.checkpoint = n;
    car.next_checkpoint = next_checkpoint_of(track, n);
    const std::int32_t laps = track.lap_count;
    const std::int32_t laps_left = laps - car.lap;

    // Sounds, lap counter and world change follow car 0 alone; drones pass checkpoints without
    // them.
    if (car.player_slot == 0) {
        if (at_finish) {
            if (!frame.demo)
                spdlog::debug("Ostrel: lap {:d} of {:d} done in place {:d} of {:d} at progress {:.0f}", car.lap, laps,
                              player.race_position + 1, race_globals.race_car_count.load(), player.race_distance);
            if (car.lap == 1) {
                const std::int32_t extra = race_globals.selected_track.load() == extra_lap_track ? 1 : 0;
                race.lap_counter_visible = laps - extra >= 2 || frame.demo ? 1 : 0;
                race.laps_left = static_cast<std::uint8_t>(std::clamp(laps - extra, 0, 255));
                place_start_marker(track, race);
            } else {
                race.laps_left = static_cast<std::uint8_t>(std::clamp(laps_left, 0, 255));
            }
            if (laps_left >= 2 && laps_left <= 9) {
                checkpoint_play(frame, lap_callout_sound(laps_left));
            } else if (laps_left == 1) {
                race.lap_counter_visible = 0;
                checkpoint_play(frame, lap_callout_sound(1));
            } else if (car.lap == laps && player.finish_state != 255) {
                if (frame.show_game_over) frame.show_game_over();
                if (frame.sound != nullptr) {
                    // The tunes are stopped before the finish sound is queued.
                    for (std::uint8_t tune = 0; tune < race_tune_count; ++tune) frame.sound->music(music_stop_kind, tune);
                }
                checkpoint_play(frame, finish_sound);
            } else {
                checkpoint_play(frame, checkpoint_sound);
            }
        } else {
            // The world change is requested only from a checkpoint other than the finish, since
            // this branch is not entered there.
            if (n == race.final_lap_trigger && laps_left == 1 && frame.final_lap_world_change)
                frame.final_lap_world_change();
            checkpoint_play(frame, checkpoint_sound);
        }
        // Recomputed at each checkpoint car 0 passes, so the flag drops again at the next one.
        last_lap_marker_flag = car.checkpoint == race.final_lap_trigger && laps_left == 1 ? 1 : 0;
    }

    if (car.player_slot == race_globals.viewed_car.load()) {
        race.split_shown_until_ms = frame.now_ms + split_shown_ms;
        const std::int64_t e = std::max<std::int64_t>(0, frame.now_ms - frame.race_clock_start_ms);
        // The digits are minutes, tens and units of seconds, tenths and hundredths: 83456 ms gives
        // 1, 2, 3, 4, 5. Only the units digit of the minutes is kept.
        race.split_digits = {static_cast<std::uint8_t>(e / 60000 % 60 % 10),
                             static_cast<std::uint8_t>(e / 1000 % 60 / 10),
                             static_cast<std::uint8_t>(e / 1000 % 60 % 10),
                             static_cast<std::uint8_t>(e / 100 % 10), static_cast<std::uint8_t>(e / 10 % 10)};
        race.lap_start_ms = frame.now_ms;
    }

    if (at_finish && car.lap == laps && player.finish_state == 0) {
        const track_checkpoint& c = track.checkpoints[static_cast<std::size_t>(n)];
        const vector3& forward = c.rows[2];
        const float v = checkpoint_dot(player.velocity, forward);
        double late_ms = 0.0;
        // The crossing is noticed a little late, so the time spent beyond the plane is taken off:
        // 0.5 units past at speed 50 is 10 ms. At a forward speed of 1 or less no correction is
        // made, which avoids dividing by a tiny or negative number.
        if (v > 1.0f) late_ms = checkpoint_dot(checkpoint_offset(player.position, c.position), forward) / v * 1000.0;
        player.pending_finish_time =
            frame.now_ms - frame.race_clock_start_ms - static_cast<std::int64_t>(late_ms);
    }
}

void cross_checkpoints(ostrel_track_route& track, ostrel_checkpoint_race& race, const checkpoint_frame& frame) {
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        car_state& car = car_states[slot];
        // Cars other than car 0 and the drones are skipped here; their progress is read from
        // published values in extend_race_time.
        if (slot != 0 && car.drone_flag == 0) continue;
        player_race_state& player = player_race_states[slot];
        if (player.finish_state != 0 || car.car_status != -1) continue;
        if (!is_checkpoint(track, car.next_checkpoint)) continue;
        const track_checkpoint& c = track.checkpoints[static_cast<std::size_t>(car.next_checkpoint)];
        // Each car is tested against its one next checkpoint, so checkpoints must be taken in
        // order and a call advances a car by one at most.
        if (crosses_checkpoint(c, player)) advance_checkpoint(track, race, car, player, frame);
    }
}

void extend_race_time(ostrel_track_route& track, ostrel_checkpoint_race& race, ostrel_race_time& times,
                      const checkpoint_frame& frame) {
    race.extension_marked = 0;
    const std::size_t listed = std::min<std::size_t>(race_globals.race_car_count.load(), race_cars_used);
    for (std::size_t k = 0; k < listed; ++k) {
        const std::int16_t slot = car_states[k].participant_slot;
        if (slot < 0 || slot >= static_cast<std::int16_t>(race_cars_used)) continue;
        car_state& car = car_states[static_cast<std::size_t>(slot)];
        const player_race_state& player = player_race_states[static_cast<std::size_t>(slot)];
        const bool driven_here = slot == 0 || car.drone_flag != 0;
        if (!driven_here && is_checkpoint(track, player.published_checkpoint)) {
            car.checkpoint = player.published_checkpoint;
            car.next_checkpoint = next_checkpoint_of(track, car.checkpoint);
        }
        const std::int16_t goal = race.race_checkpoint;
        if (!is_checkpoint(track, goal)) return;
        // Crossing the finish raises a car's lap, so a goal at the finish is reached on the lap
        // after the race's current one.
        const std::int32_t goal_lap = race.race_lap + (goal == track.finish_index ? 1 : 0);
        // The last finish ends the race and earns no time, matching the arrival left out when the
        // times were scaled.
        if (goal == track.finish_index && goal_lap == track.lap_count) break;
        if (car.participant_kind != participant_player || !is_checkpoint(track, car.checkpoint)) continue;
        const std::int32_t lap = driven_here ? car.lap : player.published_lap;
        // Being further along also counts, so a car already past the goal still earns it. On the
        // same lap, a checkpoint of order 4 satisfies a goal of order 3.
        const bool reached =
            lap > goal_lap || (lap == goal_lap && track.checkpoints[static_cast<std::size_t>(car.checkpoint)].order >=
                                                      track.checkpoints[static_cast<std::size_t>(goal)].order);
        if (!reached) continue;
        const auto g = static_cast<std::size_t>(goal);
        const std::int64_t raw = race.race_lap == 0 ? race.raw_first_ms[g] : race.raw_later_ms[g];
        // Taking the difference of two scaled running totals keeps rounding from piling up. At a
        // scale of 2/3, three raw 100s give 66, 67 and 67, exactly 200, where scaling each alone
        // would give 198.
        const std::int64_t ext = scaled_time(race, race.raw_earned_ms + raw) - scaled_time(race, race.raw_earned_ms);
        race.raw_earned_ms += raw;
        // Carried time is paid off before the timer grows: a carry of 5000 against an extension of
        // 8000 adds 3000, while a carry of 12000 absorbs it all and leaves 4000.
        if (times.carry_ms > ext) {
            times.carry_ms -= ext;
            race.extension_marked = 0;
        } else {
            const std::int64_t gain = ext - times.carry_ms;
            race_globals.timer.duration_ms = race_globals.timer.duration_ms.load() + gain;
            times.extended_total_ms += gain;
            times.carry_ms = 0;
            race.extension_marked = 1;
        }
        // The goal moves on for the whole race, so each checkpoint pays once however many players
        // pass it. Cars later in the list are measured against the new goal within the same call.
        race.race_lap = static_cast<std::int16_t>(goal_lap);
        race.race_checkpoint = next_checkpoint_of(track, goal);
    }
    if (race.extension_marked != 0) {
        checkpoint_play(frame, extension_sound);
        race.bonus_shown_until_ms = frame.now_ms + bonus_shown_ms;
    }
}

}  // namespace tvl

namespace tvl {

void set_up_track_checkpoints() {
    // Applies the setup to the shared track and checkpoint state. A null active block ends in the
    // exception from checked_road_range, so a road must be loaded first.
    set_up_track_checkpoints(ostrel_track, ostrel_checkpoints, race_globals.selected_track.load(),
                             road_blocks().active(), race_globals.mirrored_track.load() != 0);
}

}  // namespace tvl
