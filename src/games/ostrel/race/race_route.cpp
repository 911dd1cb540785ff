/*
 * Measures how far the cars have come round the track and ranks them by it. build_race_route walks
 * the road's nodes into the track's route; build_path_distances then measures the drone path and
 * ties the route entries to path samples. It reads the route arrays, so it has to run second.
 * update_race_progress looks those tables up to turn a car's path sample, marker surface or
 * checkpoints into race_distance, and update_race_placings sorts by that value. Data that fails a
 * builder's checks ends in reject_road.
 */
#include "games/ostrel/race/race_route.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "games/ostrel/race/track_checkpoints.h"
#include "runtime/car_state.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"

namespace tvl {

namespace {

constexpr std::int64_t lap_wrap_debounce_ms = 5000;
// Tested on the offsets along and across the path separately; past it in either one, progress is
// worked out from the checkpoints.
constexpr float on_path_limit = 300.0f;
constexpr std::uint16_t marker_surface_bit = 0x8000;
// Low six bits of the surface id, so marker numbers run from 0 to 63: id 0x8005 is a marker
// surface with number 5.
constexpr std::int32_t marker_surface_mask = 0x3F;
constexpr float marker_spacing = 100.0f;
// Highest number on which a car without a stored marker may begin marker progress; from 5 up its
// path distance is used instead.
constexpr std::int32_t untrusted_marker_limit = 4;
// One more than the largest distance stored for a real sample (32766), so the closing entry cannot
// be mistaken for one.
constexpr std::uint16_t past_last_sample = 32767;
constexpr double road_units_per_world = 40.0;

// The reason goes only to the log; the exception text is the same for every fault.
[[noreturn]] void reject_road(const char* why) {
    spdlog::error("Road data: {}", why);
    throw std::runtime_error("Invalid road data file");
}

// Does no range check of its own: callers pass nodes that lie within the range from
// checked_road_range.
const road_segment& route_node_at(const road_block& road, std::int32_t n) {
    return road.segments[static_cast<std::size_t>(n)];
}

double node_distance_units(const road_segment& a, const road_segment& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < 3; ++i) {
        const double d = static_cast<double>(a.origin_units[i]) - b.origin_units[i];
        sum += d * d;
    }
    return std::sqrt(sum);
}

// The node before `n` against the direction of travel.
std::int32_t node_before(const road_node_range& r, std::int32_t direction, std::int32_t n) {
    if (direction > 0) {
        // The wrap test comes first: where the wrap is also the first node, stepping back must
        // reach the last node, not stay put. With first 0, wrap 3 and last 9, node 3 gives 9, 5
        // gives 4 and 0 stays at 0.
        if (n == r.wrap) return r.last;
        if (n <= r.first) return r.first;
        return n - 1;
    }
    // Against the numbering the lap closes from the first node to the wrap node, so the first node
    // comes before the wrap. On the same road (0, 3, 9) node 3 gives 0 and 5 gives 6.
    if (n == r.wrap && r.wrap != r.first) return r.first;
    if (n >= r.last) return r.last;
    return n + 1;
}

// The node after `n` along the direction of travel.
std::int32_t node_after(const road_node_range& r, std::int32_t direction, std::int32_t n) {
    // The clamp first brings a node outside the range to its nearer end. With first 0, wrap 3 and
    // last 9 the walk runs 8, 9, 3 forward and 1, 0, 3 backward; if the wrap is the first node,
    // backward goes from it to the last.
    n = std::clamp(n, r.first, r.last);
    if (direction > 0) return n < r.last ? n + 1 : r.wrap;
    if (n > r.first) return n - 1;
    return r.wrap == r.first ? r.last : r.wrap;
}

// Holds a count between 0 and its array's capacity, so it can bound an index whatever the track
// data says.
std::int32_t route_held(std::int32_t value, std::size_t capacity) {
    return std::clamp<std::int32_t>(value, 0, static_cast<std::int32_t>(capacity));
}

// Distance along the path at a sample; 0 outside the table.
float distance_at_sample(const ostrel_track_route& track, std::int32_t sample) {
    // The bound is sample_count + 1 because build_path_distances writes a closing entry one past
    // the last sample, and that index is readable too.
    if (sample < 0 || sample >= route_held(track.sample_count + 1, sample_distance_capacity)) return 0.0f;
    return static_cast<float>(track.sample_distance[static_cast<std::size_t>(sample)]);
}

// The route entry of checkpoint route index entry `i`; -1 when it lies outside the route.
std::int32_t marker_entry(const ostrel_track_route& track, std::int32_t i) {
    // Both the index and the entry stored there are checked, so a result of 0 or more may index
    // route_sample and route_distance directly.
    if (i < 0 || i >= static_cast<std::int32_t>(road_marker_count)) return -1;
    const std::int32_t entry = track.checkpoint_route_index[static_cast<std::size_t>(i)];
    return entry >= 0 && entry < route_held(track.route_length, route_capacity) ? entry : -1;
}

float route_distance3(const vector3& a, const vector3& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The path distance of a car far off the path, between its checkpoints;
// moves its path sample to match.
float distance_between_checkpoints(const ostrel_track_route& track, const car_state& car, player_race_state& p) {
    const std::int32_t count = route_held(track.checkpoint_count, track_checkpoint_capacity);
    const std::int32_t last = car.checkpoint;
    const std::int32_t next = car.next_checkpoint;
    // Without two valid checkpoints the car keeps its path sample and gets that sample's distance.
    if (last < 0 || last >= count || next < 0 || next >= count) return distance_at_sample(track, p.path_index);
    const vector3& from = track.checkpoints[static_cast<std::size_t>(last)].position;
    const vector3& to = track.checkpoints[static_cast<std::size_t>(next)].position;
    const float a = route_distance3(from, p.position);
    const float b = route_distance3(p.position, to);
    const float c = route_distance3(from, to);
    // Share of the leg covered, from the straight distances to both checkpoints. With a = 30, b =
    // 90 and c = 100 it is 30 / 120 = 0.25. A car farther from either checkpoint than they are
    // from each other gets 0, so it counts as being at its last checkpoint; the sum test avoids
    // dividing by zero.
    const float f = a <= c && b <= c && a + b != 0.0f ? a / (a + b) : 0.0f;
    const std::int32_t here = marker_entry(track, last);
    // Takes the entry after the last checkpoint's instead of looking up `next`: where the ring
    // wraps, `next` is a smaller number whose entry lies earlier on the route, while last + 1 is
    // still ahead.
    const std::int32_t ahead = marker_entry(track, last + 1);
    if (here < 0) return distance_at_sample(track, p.path_index);
    const std::int32_t sample = track.route_sample[static_cast<std::size_t>(here)];
    const float span = ahead < 0 ? 0.0f
                                 : static_cast<float>(track.route_distance[static_cast<std::size_t>(ahead)] -
                                                      track.route_distance[static_cast<std::size_t>(here)]);
    const float v = distance_at_sample(track, sample) + span * f;
    p.path_index = sample_at_distance(track, sample, v);
    return v;
}

}  // namespace

void build_race_route(ostrel_track_route& track, const road_block* road) {
    const road_node_range range = checked_road_range(road);
    const std::int32_t count = route_held(track.checkpoint_count, track_checkpoint_capacity);
    if (count == 0) reject_road("the track has no checkpoints to route through");
    const std::int32_t direction = track.direction < 0 ? -1 : 1;
    for (std::int32_t i = 0; i < count; ++i) {
        // The walk finds checkpoints by comparing nodes, so one outside the range would never be
        // met.
        const std::int32_t n = track.checkpoints[static_cast<std::size_t>(i)].road_node;
        if (n < range.first || n > range.last) reject_road("a checkpoint's node lies outside the centre line");
    }

    // Two steps back normally put checkpoint 0's node at entry 2, the value its route index is
    // given below. Forward from node 10, the entries begin 8, 9, 10.
    std::int32_t node = node_before(range, direction, node_before(range, direction, track.checkpoints[0].road_node));
    track.route_nodes[0] = static_cast<std::int16_t>(node);
    track.route_distance[0] = 0;
    track.checkpoint_route_index = {};
    track.checkpoint_route_index[0] = 2;
    std::size_t markers = 1;
    std::int32_t length = 1;
    // The start checkpoint is already recorded, so the walk looks for checkpoint 1 first, or for
    // checkpoint 0 again when it is the only one.
    std::int32_t target = count == 1 ? std::clamp<std::int32_t>(track.wrap_index, 0, count - 1) : 1;
    std::int32_t previous_target = 0;
    std::array<bool, track_checkpoint_capacity> marked{};
    std::int32_t marked_again = 0;
    // A checkpoint is marked when the walk reaches the one after it, and the walk ends once this
    // has met a marked one twice. Three checkpoints with wrap 0 are met as 1, 2, 0, 1, 2; with the
    // start entry that makes six route indexes, so the route reaches past the lap's end into the
    // next lap.
    while (marked_again < 2) {
        if (length >= static_cast<std::int32_t>(route_capacity))
            reject_road("the race route does not come round to its checkpoints");
        const std::int32_t next = node_after(range, direction, node);
        // Fractions are dropped twice, in road units and again in world units: a step of 1234.7
        // becomes 1234, then 1234 / 40 = 30.85 adds 30.
        const double step = std::trunc(node_distance_units(route_node_at(*road, node), route_node_at(*road, next)));
        const double total = track.route_distance[static_cast<std::size_t>(length - 1)] +
                             std::trunc(step / road_units_per_world);
        track.route_nodes[static_cast<std::size_t>(length)] = static_cast<std::int16_t>(next);
        // Held to what 16 bits can store. The sum goes on from the stored value, so once it
        // reaches 32767 it stays there.
        track.route_distance[static_cast<std::size_t>(length)] =
            static_cast<std::int16_t>(std::min<double>(total, std::numeric_limits<std::int16_t>::max()));
        node = next;
        if (next == track.checkpoints[static_cast<std::size_t>(target)].road_node) {
            if (markers >= road_marker_count) reject_road("the race route passes too many checkpoints");
            track.checkpoint_route_index[markers++] = static_cast<std::int16_t>(length);
            bool& seen = marked[static_cast<std::size_t>(previous_target)];
            if (seen)
                ++marked_again;
            else
                seen = true;
            previous_target = target;
            target = next_checkpoint_of(track, static_cast<std::int16_t>(target));
        }
        ++length;
    }
    track.route_length = static_cast<std::int16_t>(length);
    if (static_cast<std::int32_t>(markers) <= count) reject_road("the race route misses a checkpoint");
}

void build_path_distances(ostrel_track_route& track, const road_block* road, const drone_path_table& path) {
    const road_node_range range = checked_road_range(road);
    const std::int32_t v = path.count_word();
    if (v <= 0) reject_road("drone path table 0 has no samples");
    if (v > drone_path_sample_capacity) reject_road("drone path table 0 counts more samples than it holds");
    const std::int32_t last = path.last_index();
    const std::int32_t loop = path.loop_index();
    if (!is_sample_index(last) || !is_sample_index(loop) || last >= v || loop >= v)
        reject_road("drone path table 0's last or loop sample lies outside its samples");

    double running = 0.0;
    track.sample_distance[0] = 0;
    drone_path_sample before = path.sample(0);
    for (std::int32_t b = 1; b < v; ++b) {
        const drone_path_sample s = path.sample(b);
        // The running sum is cut to a whole number at each sample, so fractions do not add up:
        // three steps of 2.6 give 2, 4, 6.
        running = std::trunc(running + std::hypot(static_cast<double>(s.x) - before.x,
                                                  static_cast<double>(s.y) - before.y));
        // Tested before the cast below: a NaN would pass through std::min, and converting it to an
        // integer is undefined behaviour.
        if (!std::isfinite(running)) reject_road("drone path table 0 has a sample that is not a number");
        track.sample_distance[static_cast<std::size_t>(b)] =
            static_cast<std::uint16_t>(std::min<double>(running, past_last_sample - 1));
        before = s;
    }
    // sample_count leaves this closing entry out, so sample_at_distance does not return it.
    track.sample_distance[static_cast<std::size_t>(v < 2 ? 1 : v)] = past_last_sample;
    track.sample_count = v;

    const std::int32_t length = route_held(track.route_length, route_capacity);
    // True when the node lies level with or ahead of sample c, seen along the step to its
    // successor; height plays no part. With samples at (0,0), (10,0), (20,0) and a node at (4,3),
    // the first gives 4 * 10 = 40, ahead, and the second -6 * 10 = -60, behind, so the node
    // belongs to the first.
    const auto ahead_of = [&](double nx, double ny, std::int32_t c) {
        const drone_path_sample s = path.sample(c);
        const drone_path_sample t = path.sample(path.successor(c));
        return (nx - s.x) * (static_cast<double>(t.x) - s.x) + (ny - s.y) * (static_cast<double>(t.y) - s.y) >= 0.0;
    };
    // Carried over from one route entry to the next, so each search goes on from the previous
    // node's sample and follows the route forward.
    std::int32_t c = 0;
    bool placed = false;
    for (std::int32_t r = 0; r < length; ++r) {
        const std::int32_t n = track.route_nodes[static_cast<std::size_t>(r)];
        if (n < range.first || n > range.last) reject_road("a route node lies outside the centre line");
        const road_segment& node = route_node_at(*road, n);
        // Road units are divided by 40 to compare them with the path's samples.
        const double nx = node.origin_units[0] / road_units_per_world;
        const double ny = node.origin_units[1] / road_units_per_world;
        // One round of the path at most: a node it never passes is bad data.
        for (std::int32_t tries = 0;; ++tries) {
            if (tries > last + 1) reject_road("the drone path never passes a node of the race route");
            const bool ahead = ahead_of(nx, ny, c);
            if (ahead && !ahead_of(nx, ny, path.successor(c))) {
                placed = true;
                break;
            }
            // The route starts before the start checkpoint, so its first nodes may lie behind
            // sample 0. Until a node has been placed, such a node takes the current sample;
            // walking on would go round the path to reach it.
            if (!placed && !ahead) break;
            c = path.successor(c);
        }
        track.route_sample[static_cast<std::size_t>(r)] = static_cast<std::int16_t>(c);
    }

    // Index `count` is where the ring has just wrapped, so it names the same checkpoint as
    // wrap_index, one lap on. With three checkpoints and wrap 1 the lap runs from index 1 to index
    // 3. The length is taken along the drone path, the unit of lap_distance below.
    const std::int32_t lap_end = marker_entry(track, route_held(track.checkpoint_count, track_checkpoint_capacity));
    const std::int32_t lap_start = marker_entry(track, track.wrap_index);
    if (lap_end < 0 || lap_start < 0) reject_road("the race route has no full lap");
    const std::int32_t end_distance =
        track.sample_distance[static_cast<std::size_t>(track.route_sample[static_cast<std::size_t>(lap_end)])];
    const std::int32_t start_distance =
        track.sample_distance[static_cast<std::size_t>(track.route_sample[static_cast<std::size_t>(lap_start)])];
    ostrel_lap_length = static_cast<float>(end_distance - start_distance);
}

void update_race_progress(ostrel_track_route& track, float lap_length, std::int64_t now_ms) {
    const std::size_t listed = std::min<std::size_t>(race_globals.race_car_count.load(), race_cars_used);
    for (std::size_t k = 0; k < listed; ++k) {
        // Record k is read only for its slot number; the car itself is the record at that slot.
        const std::int16_t slot = car_states[k].participant_slot;
        if (slot < 0 || slot >= static_cast<std::int16_t>(race_cars_used)) continue;
        const auto s = static_cast<std::size_t>(slot);
        const car_state& car = car_states[s];
        player_race_state& p = player_race_states[s];
        // A skipped car keeps the race_distance it had, and update_race_placings goes on ranking
        // it by that.
        if (p.reset_requested != 0 || car.respawning != 0 || p.crashed != 0 || car.car_status >= 0) continue;

        // A time of 0 means no change is pending. A change first seen at 20000 is still held back
        // at 25000 and taken over at 25001; if the published count returns to the old one before
        // that, the wait starts afresh.
        if (p.published_lap_wrap != p.lap_wrap) {
            if (p.lap_change_time == 0) p.lap_change_time = now_ms;
            if (now_ms - p.lap_change_time > lap_wrap_debounce_ms) p.lap_wrap = p.published_lap_wrap;
        } else {
            p.lap_change_time = 0;
        }
        const float laps_done = static_cast<float>(p.lap_wrap) * lap_length;

        ostrel_track_route::progress_mark& mark = track.marks[s];
        const bool on_marker = (p.published_surface_id & marker_surface_bit) != 0;
        const std::int32_t m = p.published_surface_id & marker_surface_mask;
        bool trust_path = false;
        if (on_marker) {
            // A car with no stored marker that meets a number above 4 did not come in through the
            // low markers. It stays unmarked and uses its path distance, however far off the path
            // it is.
            if (mark.stored_marker < 0 && m > untrusted_marker_limit) {
                trust_path = true;
            } else {
                // The sample is taken once, on the first marker; the position is taken again at
                // each new number, so the straight distance below restarts there.
                if (mark.stored_marker < 0) mark.entry_sample = static_cast<std::int16_t>(p.path_index);
                if (mark.stored_marker != m) {
                    mark.entry_position = p.position;
                    mark.stored_marker = static_cast<std::int16_t>(m);
                }
                // With marker 3, an entry sample at 850 and 20 units covered since this marker
                // began, the lap part is 300 + 850 + 20 = 1170.
                p.race_distance = laps_done + static_cast<float>(m) * marker_spacing +
                                  distance_at_sample(track, mark.entry_sample) +
                                  route_distance3(mark.entry_position, p.position);
                continue;
            }
        } else {
            // Leaving the markers, the car is put on the path sample that matches its marker
            // progress, with the offsets zeroed, so the path branch below carries on from about
            // the same distance. Without this it would fall back to the sample it had on entry.
            if (mark.stored_marker >= 1) {
                const float v = static_cast<float>(mark.stored_marker) * marker_spacing +
                                distance_at_sample(track, mark.entry_sample) +
                                route_distance3(mark.entry_position, p.position);
                const std::int32_t sample = sample_at_distance(track, mark.entry_sample, v);
                p.path_index = sample;
                drone_path_states[s].pending_row = static_cast<std::int16_t>(sample);
                p.path_along = 0.0f;
                p.path_lateral = 0.0f;
            }
            mark.stored_marker = -1;
        }

        float lap_distance = 0.0f;
        if (trust_path || (std::fabs(p.path_along) <= on_path_limit && std::fabs(p.path_lateral) <= on_path_limit))
            lap_distance = distance_at_sample(track, p.path_index) + p.path_along;
        else
            lap_distance = distance_between_checkpoints(track, car, p);
        p.race_distance = laps_done + lap_distance;
    }
}

void update_race_placings() {
    const std::size_t listed = std::min<std::size_t>(race_globals.race_car_count.load(), race_cars_used);
    std::array<std::size_t, race_cars_used> racing{};
    std::size_t n = 0;
    for (std::size_t k = 0; k < listed; ++k) {
        const std::int16_t slot = car_states[k].participant_slot;
        if (slot < 0 || slot >= static_cast<std::int16_t>(race_cars_used)) continue;
        // Finished cars are left out of the sort, so their race_position is not written again.
        if (player_race_states[static_cast<std::size_t>(slot)].finish_state == 1) continue;
        racing[n++] = static_cast<std::size_t>(slot);
    }
    // Selection sort, largest progress first: pass r settles the car in place r of those still
    // racing.
    for (std::size_t r = 0; r < n; ++r) {
        std::size_t best = r;
        for (std::size_t i = r + 1; i < n; ++i) {
            if (player_race_states[racing[i]].race_distance > player_race_states[racing[best]].race_distance)
                best = i;
        }
        std::swap(racing[r], racing[best]);
        // Places count from 0, after the listed cars left out above. With eight listed and three
        // finished, n is 5 and the leader still racing gets 8 - 5 + 0 = 3.
        player_race_states[racing[r]].race_position = static_cast<std::int8_t>(listed - n + r);
    }
}

}  // namespace tvl
