/*
 * Builds what the race cars need when a race loads, and moves the objects hung on them each frame.
 * set_up_race_cars drives the load: coins, checkpoint times and route first, then the
 * participants, then scene nodes for joined cars and ghosts, then view, fog and presets.
 * load_car_dobs turns a car's dob file into nodes and dob lists, which update_car_attached_objects
 * later shows, hides and poses. The steps share globals such as car_states, player_race_states,
 * car_dobs and vennix_route, some of which are wiped on the way, so their order matters.
 */
#include "games/vennix/race/race_car_setup.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "assets/asset_lookup.h"
#include "assets/object_tree.h"
#include "games/vennix/cars/vennix_car_data.h"
#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/car_placement.h"
#include "games/vennix/race/ghost_car_nodes.h"
#include "games/vennix/race/particle_emitters.h"
#include "games/vennix/race/race_lock.h"
#include "games/vennix/race/race_view.h"
#include "games/vennix/race/track_paths.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/race_start_values.h"
#include "games/vennix/world/dob_actions.h"
#include "games/vennix/world/dob_frame.h"
#include "games/vennix/world/dob_motion.h"
#include "games/vennix/world/dob_objects.h"
#include "games/vennix/world/dob_pools.h"
#include "games/vennix/world/dob_script.h"
#include "games/vennix/world/dob_transform.h"
#include "games/vennix/world/field_stream.h"
#include "games/vennix/world/race_dob_services.h"
#include "games/vennix/players/player_record.h"
#include "runtime/camera/camera_views.h"
#include "runtime/car_damage_bits.h"
#include "runtime/drone_schedule.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/fog_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/drones/drone_pacing.h"
#include "runtime/drones/drone_path_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_car_lists.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::size_t passed_mark_capacity = 20;
constexpr std::size_t coin_count_per_track = 100;
constexpr std::size_t car_transform_bytes = 48;

// fog_of_track picks the row: tracks 0 to 3 have their own, and the last row serves tracks 4 to 7.
constexpr std::array<track_fog, 5> fog_rows{{
    {0xFFCE9193u, 212.0f, 2011.0f, 0.288f},
    {0xFF73D2FFu, 200.0f, 2000.0f, 0.286f},
    {0xFFFFE6DEu, 281.0f, 2432.0f, 0.592f},
    {0xFF320000u, 0.0f, 920.0f, 0.0f},
    {0x00000000u, 200.0f, 2000.0f, 0.0f},
}};

constexpr std::array<std::array<float, 4>, 8> map_rows{{
    {0.025684932f, -0.021776019f, 354.22772f, 157.93806f},
    {0.019787986f, -0.020253165f, 415.03003f, 56.791138f},
    {0.019624945f, -0.019638404f, 390.95856f, 146.52806f},
    {0.029620253f, -0.029025359f, 444.21671f, 143.68256f},
    {0.028124999f, -0.028174765f, 275.24689f, 106.93201f},
    {0.025146594f, -0.024768725f, 411.16586f, 149.14742f},
    {0.019462280f, -0.019123441f, 429.66693f, 140.13132f},
    {0.012801280f, 0.012801280f, 500.0f, 210.0f},
}};

// Draw flags of a car dob's alpha modes.
constexpr std::uint32_t car_dob_default_flags = 0x8000;
constexpr std::uint32_t flame_node_flag = 0x800000;

// The record after the last one is ring.wrap, which need not be 0: a ring may have records at its
// head that are passed once and are not part of the later laps.
std::int32_t next_record(const checkpoint_ring& ring, std::int32_t i) {
    return i + 1 < static_cast<std::int32_t>(ring.records.size()) ? i + 1 : ring.wrap;
}

bool valid_record(const checkpoint_ring& ring, std::int32_t i) {
    return i >= 0 && static_cast<std::size_t>(i) < ring.records.size();
}

// The sum of one time of the records met from after `from` up to (not
// including) `to`; false when `to` is not met within one pass of the ring.
bool walk_times(const checkpoint_ring& ring, std::int32_t from, std::int32_t to, bool later, float& sum) {
    // Starting at the successor lets `from` equal `to`, which then means one full lap. With five
    // records and wrap 1, walking from 3 to 3 adds records 4, 1 and 2. The step limit ends a walk
    // that circles without meeting `to`; `sum` then keeps what was added so far.
    std::int32_t i = next_record(ring, from);
    for (std::size_t steps = 0; steps <= ring.records.size(); ++steps) {
        if (!valid_record(ring, i)) return false;
        if (i == to) return true;
        const checkpoint_record& r = ring.records[static_cast<std::size_t>(i)];
        sum += later ? r.later_lap_time : r.first_lap_time;
        i = next_record(ring, i);
    }
    return false;
}

}  // namespace

// Adds up the checkpoint times of the whole race, derives a time budget from them and scales the
// ring's times so that those granted before the last finish passing add up to that budget. With 30
// s to the finish, 10 s at it, 36 s and 12 s on later laps and 3 laps, before_last_finish is 30 +
// 10 + 48 + 36 = 124 and total is 136. The ring is changed in place, so a second call would start
// from scaled times.
race_times compute_race_times(checkpoint_ring& ring, std::int32_t laps) {
    race_times times;
    const std::int32_t f = ring.finish;
    if (ring.records.empty() || !valid_record(ring, f)) {
        times.finish_found = false;
        spdlog::warn("Vennix: the race's finish checkpoint {} is not a checkpoint record", f);
        return times;
    }
    float s1 = 0.0f;
    float sl = 0.0f;
    times.finish_found = walk_times(ring, 0, f, false, s1);
    const float f1 = ring.records[static_cast<std::size_t>(f)].first_lap_time;
    if (laps < 2) {
        times.before_last_finish = s1;
        times.total = s1 + f1;
    } else {
        // The walk stands left of the && so that it runs and fills sl even when the first walk has
        // failed.
        times.finish_found = walk_times(ring, f, f, true, sl) && times.finish_found;
        const float fl = ring.records[static_cast<std::size_t>(f)].later_lap_time;
        times.before_last_finish = s1 + f1 + static_cast<float>(laps - 2) * (sl + fl) + sl;
        times.total = times.before_last_finish + fl;
    }
    if (!times.finish_found) spdlog::warn("Vennix: the race's finish checkpoint {} is not on the checkpoint ring", f);
    const double budget = static_cast<double>(times.total) - ring.initial_time + ring.allowance_time;
    // Clamped while still a double, because converting a value outside the int32 range is
    // undefined; a budget that is not finite becomes 0.
    times.budget = std::isfinite(budget) ? static_cast<std::int32_t>(std::clamp(budget, -2e9, 2e9)) : 0;
    // Continuing the example, an initial time of 20 and an allowance of 15 give a budget of 131
    // and a scale of 131 / 124, about 1.056. A sum of zero leaves the times as they are instead of
    // dividing by it.
    const float scale =
        times.before_last_finish > 0.0f ? static_cast<float>(times.budget) / times.before_last_finish : 1.0f;
    for (checkpoint_record& r : ring.records) {
        r.first_lap_time *= scale;
        r.later_lap_time *= scale;
    }
    return times;
}

namespace {

// One node on in the driving direction. Driving up, the last node leads to road.wrap. Driving
// down, the first node leads to the last one when the road closes on its first node, else to
// road.wrap: with nodes 0 to 99 and wrap 0, 99 goes to 0 upwards and 0 goes to 99 downwards.
std::int32_t step_forward(const route_road& road, std::int32_t node, std::int32_t direction) {
    if (direction >= 0) return node >= road.last ? road.wrap : node + 1;
    if (node <= road.first) return road.wrap == road.first ? road.last : road.wrap;
    return node - 1;
}

// One node against the driving direction. It goes round between first and last without looking at
// road.wrap, so it undoes step_forward at the seam just for roads that wrap to their first node.
std::int32_t step_back(const route_road& road, std::int32_t node, std::int32_t direction) {
    if (direction >= 0) return node <= road.first ? road.last : node - 1;
    return node >= road.last ? road.first : node + 1;
}

// A node outside the road yields the origin, so callers can measure without checking the index
// themselves.
vector3 node_position(const route_road& road, std::int32_t node) {
    return node >= 0 && static_cast<std::size_t>(node) < road.positions.size() ? road.positions[static_cast<std::size_t>(node)]
                                                                               : vector3{};
}

std::int32_t record_node(const checkpoint_ring& ring, std::int32_t record) {
    if (!valid_record(ring, record)) return -1;
    return ring.records[static_cast<std::size_t>(record)].road_node;
}

}  // namespace

// Lists the road nodes from two before the first checkpoint record onwards, with the running
// distance, and notes in checkpoint_index at which route entry each checkpoint arrival falls. It
// goes on past one lap, so that the distance between two arrivals at the same record can be taken
// from it. An empty ring or road gives an empty route.
race_route build_race_route(const checkpoint_ring& ring, const route_road& road) {
    race_route route;
    if (ring.records.empty() || road.positions.empty() || road.last < road.first) return route;
    const std::int32_t direction = ring.direction < 0 ? -1 : 1;
    std::int32_t node = ring.records[0].road_node;
    if ((node & 0x8000) != 0) node = 0;
    node = std::clamp(node, road.first, road.last);
    // Two nodes back, so that two steps later the route is at the first record's node again. That
    // is why the first checkpoint entry is already set to 2 below.
    node = step_back(road, step_back(road, node, direction), direction);
    route.nodes.push_back(static_cast<std::int16_t>(node));
    route.distance.push_back(0);
    route.checkpoint_index.push_back(2);

    std::array<bool, passed_mark_capacity> passed{};
    bool noted = false;
    std::int32_t sought = ring.records.size() >= 2 ? 1 : ring.wrap;
    std::int32_t previous = 0;
    std::int16_t distance = 0;
    // The capacity also ends the loop when the sought record's node is not on the road and no
    // arrival can be noted.
    while (route.nodes.size() < route_capacity) {
        const vector3 from = node_position(road, node);
        node = step_forward(road, node, direction);
        const vector3 to = node_position(road, node);
        double sum = 0.0;
        for (std::size_t a = 0; a < 3; ++a) {
            // Each coordinate is cut to a whole number before subtracting, and the length is cut
            // again when added. From 10.9 to 13.2 along one axis counts as 13 - 10 = 3, not 2.3.
            const double d = std::trunc(static_cast<double>(to[a])) - std::trunc(static_cast<double>(from[a]));
            sum += d * d;
        }
        distance = static_cast<std::int16_t>(distance + static_cast<std::int32_t>(std::sqrt(sum)));
        route.nodes.push_back(static_cast<std::int16_t>(node));
        route.distance.push_back(distance);
        if (node != record_node(ring, sought)) continue;
        route.checkpoint_index.push_back(static_cast<std::int16_t>(route.nodes.size() - 1));
        const bool in_table = previous >= 0 && static_cast<std::size_t>(previous) < passed.size();
        // Stops at the second arrival whose previous record had been passed before. With five
        // records and wrap 1, the arrivals after record 0 are 1, 2, 3, 4, 1, 2, 3: the second 2
        // follows a passed 1 and sets noted, and the second 3 follows a passed 2 and ends the
        // route. The arrival itself is already in checkpoint_index by then. Records from 20 up are
        // not marked, which does not matter as long as two lower ones come round again.
        if (in_table && passed[static_cast<std::size_t>(previous)]) {
            if (noted) break;
            noted = true;
        }
        if (in_table) passed[static_cast<std::size_t>(previous)] = true;
        previous = sought;
        sought = next_record(ring, sought);
    }
    return route;
}

// Assigns each route node the path sample it lies behind or on, and derives the lap distance from
// the samples' running distances. Lengths and comparisons use the first two coordinates and ignore
// the third. The distance table has one entry more than there are samples, and that last entry is
// the fixed 32767.
void measure_route_on_path(race_route& route, const route_road& road, std::span<const vector3> samples,
                           std::int32_t loop_index, const checkpoint_ring& ring) {
    const std::size_t count = std::min(samples.size(), sample_distance_capacity);
    route.sample_distance.assign(count + 1, 0);
    route.sample.assign(route.nodes.size(), 0);
    // Has to come before `last` is formed: with no samples it would be -1 and the clamp of the
    // loop index would have its bounds the wrong way round.
    if (count == 0) return;
    for (std::size_t i = 1; i < count; ++i) {
        const float dx = samples[i][0] - samples[i - 1][0];
        const float dy = samples[i][1] - samples[i - 1][1];
        // The sum is cut to a whole number at every sample, so fractions do not add up: three
        // steps of 2.7 give 2, 4 and 6, not 8.
        route.sample_distance[i] = static_cast<std::uint16_t>(
            static_cast<std::int32_t>(static_cast<float>(route.sample_distance[i - 1]) + std::sqrt(dx * dx + dy * dy)));
    }
    route.sample_distance[count] = 32767;
    const auto last = static_cast<std::int32_t>(count) - 1;
    const std::int32_t loop = std::clamp(loop_index, 0, last);
    const auto successor = [&](std::int32_t i) { return i < last ? i + 1 : loop; };
    const auto side = [&](std::int32_t i, const vector3& p) {
        const vector3& a = samples[static_cast<std::size_t>(i)];
        const vector3& b = samples[static_cast<std::size_t>(successor(i))];
        // The dot product of the path's direction at sample i with the way from that sample to p.
        // It is negative while p lies behind the sample and zero or more once p is level with it
        // or past it.
        return (b[0] - a[0]) * (p[0] - a[0]) + (b[1] - a[1]) * (p[1] - a[1]);
    };
    std::int32_t i = 0;
    bool matched = false;
    // The sample index carries over from node to node, so the search moves forward along the path
    // together with the route and goes round through the loop sample.
    for (std::size_t r = 0; r < route.nodes.size(); ++r) {
        const vector3 p = node_position(road, route.nodes[r]);
        // Nodes behind the current sample before anything has matched, as the two ahead of the
        // first record can be, keep that sample. Searching for them would take the index once
        // round the whole path.
        if (!matched && side(i, p) < 0.0f) {
            route.sample[r] = static_cast<std::int16_t>(i);
            continue;
        }
        // At most one pass round the path.
        for (std::int32_t steps = 0; steps <= last; ++steps) {
            // Matches when p is past sample i but not yet past the next one. With samples at 0,
            // 10, 20 and 30 on a straight line and p at 14, sample 0 fails because p is also past
            // 10, and sample 1 fits.
            if (side(i, p) >= 0.0f && side(successor(i), p) < 0.0f) {
                matched = true;
                break;
            }
            i = successor(i);
        }
        route.sample[r] = static_cast<std::int16_t>(i);
    }
    // The path distance at the n-th checkpoint arrival of the route, or 0 when the route ended
    // before that arrival.
    const auto at = [&](std::int32_t arrival) -> float {
        if (arrival < 0 || static_cast<std::size_t>(arrival) >= route.checkpoint_index.size()) return 0.0f;
        const std::int16_t entry = route.checkpoint_index[static_cast<std::size_t>(arrival)];
        if (entry < 0 || static_cast<std::size_t>(entry) >= route.sample.size()) return 0.0f;
        return route.sample_distance[static_cast<std::size_t>(route.sample[static_cast<std::size_t>(entry)])];
    };
    // The arrival numbered records.size() is the second one at the wrap record, so the difference
    // is one lap. With five records and wrap 1 it is arrival 5 minus arrival 1.
    route.lap_distance = at(static_cast<std::int32_t>(ring.records.size())) - at(ring.wrap);
}

// --- Car dobs ---

std::string car_folder(std::int32_t model, std::int32_t colour) {
    // Folder numbers start at 1 while the choices start at 0: model 0 in colour 2 is
    // CARS/CAR1/COL3.
    return fmt::format("CARS/CAR{:d}/COL{:d}", model + 1, colour + 1);
}

// Grows linearly with speed from 0.25 at standstill to the cap of 3.5 at a speed of 170; a speed
// of 100 gives about 2.16.
float flame_scale(float speed) { return std::clamp(speed * 0.019117648f + 0.25f, 0.25f, 3.5f); }

namespace {

// What the script says about the dob's nodes and its place in the car's lists. Its motion words go
// straight into the dob instead.
struct car_dob_script {
    std::uint32_t draw_flags = car_dob_default_flags;
    bool alpha_mark = false;
    bool reflect = false;
    bool view = false;
    bool flame = false;
};

car_dob_script read_car_script(std::string_view script, dob& d, std::string_view name) {
    car_dob_script s;
    script_tokens tokens(script);
    while (const auto token = tokens.next()) {
        const std::string_view t = *token;
        // Motion words are tried first and take their own arguments from the tokens. What neither
        // they nor the branches below know throws, which ends the loading of the car's file.
        if (read_motion_keyword(t, tokens, d, name)) continue;
        if (t == "parent") {
            // The parent's name is read and dropped, since the dob hangs on the car's own parent
            // node anyway.
            tokens.next();
        } else if (t == "alpha") {
            // A missing number counts as mode 0. Modes other than 0 to 2 add to the flags set so
            // far, so the default 0x8000 becomes 0x4008000, the same as mode 0.
            const auto mode = static_cast<std::int32_t>(tokens.next_as_number().value_or(0.0f));
            s.alpha_mark = mode == 2;
            s.draw_flags = mode == 2   ? 0x4008800u
                           : mode == 1 ? 0x4020000u
                           : mode == 0 ? 0x4008000u
                                       : s.draw_flags + 0x4000000u;
        } else if (t == "reflect") {
            s.reflect = true;
            // A bare "reflect" switches it on; a number after it decides instead, so "reflect 0"
            // leaves it off.
            if (const auto on = tokens.next_number()) s.reflect = *on != 0.0f;
        } else if (t == "view2") {
            s.view = true;
        } else if (t == "rocketflame") {
            s.flame = true;
        } else {
            throw std::runtime_error(fmt::format("DOB: Unknown car dob token: {}", t));
        }
    }
    return s;
}

// Flags the direct children of the node, not the node itself or anything deeper. The guard counts
// up to the tree's capacity, so a sibling chain that loops back cannot hang the load.
void mark_flame_chain(object_tree& tree, std::int32_t node) {
    if (node < 0 || node >= object_tree_capacity) return;
    std::int32_t child = tree.node(node).first_child;
    for (int guard = 0; child > 0 && child < object_tree_capacity && guard < object_tree_capacity; ++guard) {
        tree.node(child).flags |= flame_node_flag;
        child = tree.node(child).next_sibling;
    }
}

// A dob beyond the list's capacity is left out, and update_car_attached_objects then neither moves
// nor hides it.
void add_to(std::array<dob*, car_dob_list_capacity>& list, std::size_t& count, dob* d) {
    if (count < list.size()) list[count++] = d;
}

// Takes a dob from the pool, lets the script set its motion, creates its nodes under the car's
// parent node and files it in the view or body list. When the pool has no dob left, the record is
// skipped without creating nodes.
void make_car_dob(int car, std::string_view name, std::string_view script, const std::array<float, 12>& values,
                  const dob_scene_context& scene) {
    dob_world_state& w = dob_world();
    if (!w.pools_ready) reset_dob_pools();
    dob* d = w.dobs.take();
    if (d == nullptr) return;
    car_dob_lists& lists = car_dobs[static_cast<std::size_t>(car)];
    // Set before the script is read, so that a motion word can still switch the dob off.
    d->active = 1;
    d->end_sound = -20;
    d->node = -1;
    d->transform = normalise_file_transform(values);
    convert_axes(d->transform, dob_axes::world);
    const car_dob_script s = read_car_script(script, *d, name);
    d->node = create_dob_objects(scene, name, values, d->motion == dob_motion::flipbook ? &d->flipbook : nullptr,
                                 lists.parent_node, s.draw_flags, 0);
    if (d->node >= 0) {
        object_tree_node& n = scene.tree.node(d->node);
        // The shift binds before the or, so the mark of alpha mode 2 is 0xBF800000 | 0x20000 =
        // 0xBF820000. Other modes get the integer -1.
        n.user_value = s.alpha_mark ? static_cast<std::int32_t>(0xBF800000u | 0x2u << 16) : -1;
        if (s.reflect) n.set2_override = reflection_mark;
        // The dob takes over the transform its node really got, so that its motion starts from
        // where the node stands. The converted file transform stays in use when no node was made.
        for (std::size_t r = 0; r < 3; ++r) d->transform.set_row(r, {n.transform[r][0], n.transform[r][1], n.transform[r][2]});
        d->transform.position = {n.transform[3][0], n.transform[3][1], n.transform[3][2]};
    }
    // Dobs without motion stay out of the lists: their nodes keep the pose they were created with.
    if (d->motion != dob_motion::none) {
        if (s.view)
            add_to(lists.view, lists.view_count, d);
        else
            add_to(lists.body, lists.body_count, d);
        // The frame update runs the motion of active dobs only, so an inactive one gets a single
        // run here to bring it into its starting pose.
        if (d->active == 0) run_dob_motion(*d);
        if (d->node >= 0) pose_dob_node(*d, scene.tree);
    }
    // Either the script word or the name makes a flame. The list holds one flame per car, so a
    // later one in the file replaces it, and its children are the nodes scaled by speed each
    // frame.
    if (s.flame || name.starts_with(flame_prefix)) {
        mark_flame_chain(scene.tree, d->node);
        lists.flame = d;
    }
}

[[noreturn]] void cut_short(std::string_view file) {
    throw std::runtime_error(fmt::format("{}: a car dob record is cut short", file));
}

}  // namespace

// Reads a version byte of 1 and then records of name length, name, 16-bit script length, script
// and 48 bytes of transform. A wrong car number, four bytes or fewer, or another version loads
// nothing. A record that ends too early throws, but the records before it have already made their
// nodes.
void load_car_dobs(int car, std::span<const std::uint8_t> bytes, std::string_view file,
                   const dob_scene_context& scene) {
    if (car < 0 || static_cast<std::size_t>(car) >= car_dobs.size() || bytes.size() <= 4) return;
    field_stream_lease lease(bytes);
    field_stream& s = lease.stream();
    std::uint8_t version = 0;
    const field_descriptor head[] = {field_of(field_type::u8, &version)};
    if (!unpack_dob_fields(s, head, 1) || version != 1) return;
    std::array<char, 256> name{};
    std::array<char, 1024> script{};
    while (!s.at_end()) {
        std::uint8_t name_length = 0;
        const field_descriptor length[] = {field_of(field_type::u8, &name_length)};
        if (!unpack_dob_fields(s, length, 1)) break;
        // A zero length is followed by one more byte: 1 means that records go on, and anything
        // else, like the end of the data, finishes the file.
        if (name_length == 0) {
            if (s.at_end() || !unpack_dob_fields(s, length, 1) || name_length != 1) break;
            continue;
        }
        std::uint16_t script_length = 0;
        const field_descriptor record[] = {field_of(field_type::bytes, name.data(), name_length),
                                           field_of(field_type::u16, &script_length)};
        if (!unpack_dob_fields(s, record, 2)) cut_short(file);
        // The buffer keeps 1023 bytes of script. The rest is skipped, not ignored, because the
        // transform follows directly: of 1500 bytes, 1023 are kept and 477 passed over.
        const std::size_t kept = std::min<std::size_t>(script_length, script.size() - 1);
        const field_descriptor text[] = {field_of(field_type::bytes, script.data(), static_cast<std::uint32_t>(kept))};
        if (!unpack_dob_fields(s, text, 1) || !s.skip(script_length - kept)) cut_short(file);
        std::array<float, 12> values{};
        const field_descriptor place[] = {field_of(field_type::bytes, values.data(), car_transform_bytes)};
        if (!unpack_dob_fields(s, place, 1)) cut_short(file);
        for (float v : values)
            if (!std::isfinite(v)) throw std::runtime_error(fmt::format("{}: a car dob transform is not finite", file));
        // Both buffers are reused from record to record, so the views end at this record's length
        // or at an earlier NUL and do not run into older text.
        const std::string_view record_name(name.data(), std::find(name.begin(), name.begin() + name_length, '\0') - name.begin());
        const std::string_view record_script(script.data(), std::find(script.begin(), script.begin() + kept, '\0') - script.begin());
        // A record without a script is a fixed part: it gets nodes and a reflection mark but no
        // dob, so no motion runs for it.
        if (record_script.empty()) {
            const std::int32_t node =
                create_dob_objects(scene, record_name, values, nullptr, car_dobs[static_cast<std::size_t>(car)].parent_node, 0, 0);
            if (node >= 0) scene.tree.node(node).set2_override = reflection_mark;
            if (record_name.starts_with(flame_prefix)) mark_flame_chain(scene.tree, node);
        } else {
            make_car_dob(car, record_name, record_script, values, scene);
        }
    }
}

// Shows or hides the listed dobs of each joined car by its damage state and the current view, and
// runs and poses those that are shown. Does nothing until the dob world has a tree.
void update_car_attached_objects() {
    dob_world_state& w = dob_world();
    if (w.tree == nullptr) return;
    object_tree& tree = *w.tree;
    const std::int16_t viewed = race_globals.viewed_car.load();
    const auto show_dob = [&](dob* d, std::uint8_t opacity, bool shown) {
        if (d == nullptr || d->node < 0 || d->node >= object_tree_capacity) return;
        // Returns before the motion runs, so a hidden dob's motion stands still and goes on from
        // there when it is shown again.
        if (!shown) {
            tree.hide(d->node, 1);
            return;
        }
        tree.show(d->node, 0);
        tree.node(d->node).opacity = opacity;
        if (d->active != 0) run_dob_motion(*d);
        pose_dob_node(*d, tree);
    };
    for (std::size_t car = 0; car < car_dobs.size(); ++car) {
        if (car_states[car].joined == 0) continue;
        const player_race_state& record = player_race_states[car];
        const bool is_viewed = static_cast<std::int16_t>(car) == viewed;
        std::uint8_t opacity = 255;
        // Wrecked wins over hidden. A hidden car's dobs are drawn at 80 when the car is the viewed
        // one or its sound mode is 0, and not at all otherwise.
        if ((record.damage & car_damage::wrecked) != 0)
            opacity = 0;
        else if ((record.damage & car_damage::hidden) != 0)
            opacity = is_viewed || record.sound_mode == 0 ? 80 : 0;
        car_dob_lists& lists = car_dobs[car];
        for (std::size_t i = 0; i < lists.view_count; ++i)
            show_dob(lists.view[i], opacity, view_mode == 2 && is_viewed && opacity != 0);
        if (lists.flame != nullptr && lists.flame->node >= 0 && lists.flame->node < object_tree_capacity) {
            const float scale = flame_scale(record.speedometer);
            std::int32_t child = tree.node(lists.flame->node).first_child;
            for (int guard = 0; child > 0 && child < object_tree_capacity && guard < object_tree_capacity; ++guard) {
                tree.node(child).scale = {scale, scale, scale};
                child = tree.node(child).next_sibling;
            }
        }
        // View modes 1 and 2 take away the viewed car's body dobs; in mode 2 its view dobs, shown
        // above, stand in for them. Other cars keep their body dobs in these modes.
        const bool body_hidden = opacity == 0 || (is_viewed && (view_mode == 1 || view_mode == 2));
        for (std::size_t i = 0; i < lists.body_count; ++i) show_dob(lists.body[i], opacity, !body_hidden);
    }
}

// --- Participants ---

void set_up_race_participants(std::mutex& game_mutex, std::int64_t now_ms) {
    // Wipes the eight car and player records and fills them again from the grid table, then builds
    // the car lists, the drone schedule and the drone paths under one lock, so that no other
    // holder of the mutex sees them half filled. Anything stored in these records earlier is lost,
    // so presets and scene nodes have to be set afterwards.
    const vennix_race_setup_state& setup = vennix_race_setup;
    const std::uint32_t mask = race_globals.race_station_mask.load();
    const std::int16_t local = vennix_flags.local_player_slot.load();
    const bool demo = race_globals.demo_race_active.load() != 0;
    {
        const std::lock_guard lock(game_mutex);
        car_states = {};
        player_race_states = {};
        std::uint8_t count = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const std::uint8_t source = setup.link_grid_table[k].car_source;
            car_state& car = car_states[k];
            player_race_state& record = player_race_states[k];
            car.vennix_factors = vennix_default_factors;
            car.drone_flag = source == 0 ? 1 : 0;
            car.collisions_on = 1;
            car.time_scale = 1.0f;
            car.pace_factor = 1.0f;
            car.time_factor = 1.0f;
            car.car_status = -1;
            record.pose_published = 1;
            record.blink_counter = -1;
            record.scene_node = -1;
            // Drones and other sources below car_source_own_cabinet join regardless of the station
            // mask; the rest need their station's bit. The defaults above are set before this
            // check, so empty slots have them too.
            if (((mask >> k) & 1u) == 0 && source >= car_source_own_cabinet) continue;
            car.joined = 1;
            // Indexed by the running count, not by k: this packs the joined slots into the front
            // entries. With slots 0, 2 and 5 joined, entries 0 to 2 hold 0, 2 and 5 and the car
            // count is 3.
            car_states[count++].participant_slot = static_cast<std::int16_t>(k);
            record.race_position = static_cast<std::int8_t>(setup.link_grid_table[k].grid_position);
            car.participant_kind = source < car_source_own_cabinet ? 1 : 2;
            car.player_slot = static_cast<std::int16_t>(k);
            if (car.drone_flag != 0) {
                car.car_variant = 1;
                car.car_type = static_cast<std::int16_t>(setup.car_type_choice[k]);
                car.transmission_mode = 1;
                car.transmission_request = 1;
                car.run_here = 1;
            }
            if (static_cast<std::int16_t>(k) == local) {
                const std::int32_t choice = setup.car_type_choice[k];
                // The variant is the choice within a group of four: car type 6 has variant 2.
                car.car_variant = static_cast<std::int16_t>(choice % 4);
                car.car_type = static_cast<std::int16_t>(choice);
                car.run_here = 1;
            }
            if (k >= 1 && car.drone_flag == 0) {
                // Another cabinet's car: the shared wheel geometry and body box.
                car.wheel_offset = vennix_car_parameters.wheel_offset;
                car.axle = {vennix_car_parameters.front_axle, vennix_car_parameters.front_axle,
                            vennix_car_parameters.rear_axle, vennix_car_parameters.rear_axle};
                car.body_corner = {{{6.2f, 3.0f, -2.0f}, {6.2f, -3.0f, -2.0f}, {-5.9f, 3.0f, -2.0f},
                                    {-5.9f, -3.0f, -2.0f}}};
                car.bounding_radius = remote_car_radius;
            }
        }
        race_globals.race_car_count = count;
        fill_race_car_lists(count);
        last_lap_marker_flag.store(0);
        set_up_drone_schedule(drone_steps, drone_car_list.slots.data(), drone_car_list.count);
        prepare_drone_paths(now_ms, false);
        clear_race_end_flags();
    }
    (void)demo;
    // Outside the locked block, because place_car_on_track is handed the mutex itself and a
    // std::mutex cannot be locked twice by one thread.
    const std::size_t count = race_globals.race_car_count.load();
    for (std::size_t i = 0; i < count; ++i) {
        const std::int16_t slot = car_states[i].participant_slot;
        if (slot < 0 || slot >= 8) continue;
        // The car in slot 0 and the drones are placed; cars of other cabinets are not placed here.
        if (slot == 0 || car_states[static_cast<std::size_t>(slot)].drone_flag != 0)
            place_car_on_track(game_mutex, 0, slot, now_ms);
    }
}

// --- Coins ---

std::int32_t set_up_coins(const coin_bits* collected, bool show) {
    // Counts the collected coins and switches the zone, target dob and node of each coin on or off
    // to match. A null set means that nothing has been collected, so all coins with a valid number
    // appear.
    dob_world_state& w = dob_world();
    std::int32_t count = 0;
    if (show && collected != nullptr) {
        for (std::size_t n = 0; n < coin_count_per_track; ++n) count += ((*collected)[n / 8] >> (n % 8)) & 1;
        // The 100 coin bits end in the lower half of byte 12, and its upper half counts further
        // hundreds. A byte 12 of 0x2F stands for coins 96 to 99 plus 200, so 204.
        count += 100 * ((*collected)[12] >> 4);
    }
    for (trigger_zone* z = w.trigger_zones; z != nullptr; z = z->next) {
        std::int32_t coin = -1;
        for (const trigger_action* a = z->actions; a != nullptr; a = a->next)
            if (a->code == dob_action::coin) coin = a->argument;
        // Zones without a coin action keep their state. Where a zone has several, the last one in
        // the list counts.
        if (coin == -1) continue;
        bool visible = false;
        if (show && coin >= 0 && static_cast<std::size_t>(coin) < coin_count_per_track)
            visible = collected == nullptr ||
                      (((*collected)[static_cast<std::size_t>(coin) / 8] >> (coin % 8)) & 1) == 0;
        // Both switches are set in either case, so a coin hidden in an earlier race comes back if
        // it is to be seen now.
        z->enabled = visible ? 1 : 0;
        if (z->target != nullptr) {
            z->target->active = visible ? 1 : 0;
            if (w.tree != nullptr && z->target->node >= 0 && z->target->node < object_tree_capacity) {
                if (visible)
                    w.tree->show(z->target->node, 0);
                else
                    w.tree->hide(z->target->node, 1);
            }
        }
    }
    return show ? count : 0;
}

// Takes the track's coin set out of the player's record, applies it through set_up_coins and
// starts race_coins afresh for the race. Without a player no coins are shown. An unknown track
// passes no set, which shows the coins for a signed-in player but counts none.
std::int32_t set_up_race_coins(player_record* player, int track, bool shown, bool timed_race) {
    const bool known_track = track >= 0 && track < static_cast<int>(player_record::tracks);
    coin_bits collected{};
    if (player != nullptr && known_track)
        std::copy_n(player->bytes.begin() + static_cast<std::ptrdiff_t>(player_record::coin_sets_offset +
                                                                        player_record::coin_set_bytes * static_cast<std::size_t>(track)),
                    collected.size(), collected.begin());
    const bool show = shown && player != nullptr;
    std::int32_t count = set_up_coins(known_track ? &collected : nullptr, show);
    if (!known_track) count = 0;
    race_coins = race_coin_state{};
    race_coins.count = count;
    race_coins.player = player;
    race_coins.track = track;
    race_coins.timed = timed_race;
    return count;
}

// Numbers outside 0 to 7 use track 0's fog. Track 6 takes row 4, track 9 row 0.
track_fog fog_of_track(int track) {
    if (track < 0 || track > 7) track = 0;
    return fog_rows[static_cast<std::size_t>(std::min(track, 4))];
}

// Unlike the fog, a number beyond the table takes the nearest row: 9 gives row 7.
std::array<float, 4> map_of_track(int track) {
    return map_rows[static_cast<std::size_t>(std::clamp(track, 0, 7))];
}

}  // namespace tvl

// --- The whole set-up ---

namespace tvl {

namespace {

constexpr std::uint32_t car_part_flags = 0x4008000;
constexpr std::uint32_t body_flags = 0x200000;
constexpr std::uint32_t dob_parent_flags = 0x400000;
constexpr std::uint32_t ghost_flags = 0x8000;
constexpr std::uint32_t blast_flags = 0x8800;
constexpr std::uint32_t blast_hidden = 0x900;
constexpr float sky_reflection_scale = 0.6f;

constexpr std::array<vector3, 4> ghost_wheel_positions{
    {{-2.75f, 0.8f, -3.925f}, {-2.75f, 0.8f, 3.925f}, {2.75f, 0.8f, -3.925f}, {2.75f, 0.8f, 3.925f}}};

// A node is made even when the model was not found, so callers can use the index and hang children
// on it; it just gets no draw slot.
std::int32_t make_node(object_tree& tree, model_ref model, std::int32_t parent, std::uint32_t flags) {
    const std::int32_t n = tree.create_node_at_origin(model, parent, flags);
    if (model.valid()) tree.assign_draw_slot(n);
    return n;
}

// The car's nodes, its effect timers and its own dobs.
void build_car(const race_car_setup_inputs& in, int car, car_effects_state& effects) {
    // The root carries no model. Body and dob parent hang on it side by side, and the wheels,
    // brake light, sparks and explosion hang on the body, so they follow it.
    object_tree& tree = in.scene->tree;
    const auto c = static_cast<std::size_t>(car);
    const car_part_models& models = effects.models[c];
    auto& parts = effects.parts[c];
    const std::int32_t root = tree.create_node_at_origin({-1, -1}, -1, 0);
    player_race_states[c].scene_node = root;
    parts[car_part::body] = make_node(tree, models.body, root, car_part_flags | body_flags);
    tree.node(parts[car_part::body]).set2_override = reflection_mark;
    for (std::size_t w = 0; w < 4; ++w)
        parts[car_part::wheel0 + w] = make_node(tree, models.wheel, parts[car_part::body], car_part_flags);
    parts[car_part::brake] = make_node(tree, models.brake, parts[car_part::body], car_part_flags);
    tree.node(parts[car_part::brake]).user_value = static_cast<std::int32_t>(0xBF800000u);  // -1.0
    parts[car_part::view0] = make_node(tree, effects.effect_models[effect_model::spark], parts[car_part::body], car_part_flags);
    parts[car_part::view0 + 1] =
        make_node(tree, effects.effect_models[effect_model::spark], parts[car_part::body], car_part_flags);
    parts[car_part::view0 + 2] =
        make_node(tree, effects.effect_models[effect_model::back_spark], parts[car_part::body], car_part_flags);
    parts[car_part::explosion] =
        make_node(tree, effects.effect_models[effect_model::blast1], parts[car_part::body], blast_flags);
    tree.node(parts[car_part::explosion]).flags |= blast_hidden;

    // The effect slots are fixed: 0 body, 1 brake light, 2 to 4 sparks, 5 to 8 wheels, 9 shadow.
    // In a demo race slots 2 to 4 stay empty.
    install_car_effect(car, 0, body_effect, parts[car_part::body], 0, in.now_ms);
    install_car_effect(car, 1, brake_light_effect, parts[car_part::brake], 0, in.now_ms);
    if (race_globals.demo_race_active.load() == 0)
        for (std::size_t k = 0; k < 3; ++k)
        {
            install_car_effect(car, 2 + k, spark_effect, parts[car_part::view0 + k], static_cast<std::int64_t>(k),
                               in.now_ms);
            player_race_states[c].effect_slot[2 + k].counter = -1;  // idle
        }
    attach_car_shadow(effects, car, 9, in.now_ms);
    for (std::size_t w = 0; w < 4; ++w)
        install_car_effect(car, 5 + w, wheel_effect, parts[car_part::wheel0 + w], static_cast<std::int64_t>(w),
                           in.now_ms);

    car_dob_lists& lists = car_dobs[c];
    // Cleared before the early return below, so a car without a dob file does not keep pointers to
    // the last race's dobs.
    lists = car_dob_lists{};
    lists.parent_node = tree.create_node_at_origin({-1, -1}, root, dob_parent_flags);
    if (in.read_data == nullptr || in.car_model[c] < 0) return;
    const std::string file = car_folder(in.car_model[c], in.car_colour[c]) + "/dobs.rom";
    const std::vector<std::uint8_t> bytes = in.read_data(file);
    load_car_dobs(car, bytes, file, *in.scene);
    for (const std::int32_t node : {parts[car_part::body], lists.parent_node}) {
        tree.node(node).texture_override = effects.cloud_reflection;
        tree.node(node).reflection_scale = sky_reflection_scale;
    }
}

void build_ghost_cars(object_tree& tree, const race_car_setup_inputs& in, model_ref body, model_ref blur) {
    race_ghost_cars = ghost_car_list{};
    // More ghosts than the list can hold are left out.
    race_ghost_cars.count = std::min(in.ghost_count, race_ghost_cars.cars.size());
    for (std::size_t g = 0; g < race_ghost_cars.count; ++g) {
        // Each ghost drives its own car when its model set is loaded.
        const std::int32_t loader = in.ghost_loader[g];
        // Passing the same loader as first and last limits the search to that one set; a negative
        // loader means car 0's models.
        const model_ref own_body =
            loader >= 0 ? find_object_in_loaders("CARBODY", loader, loader, object_miss_placeholder) : body;
        const model_ref own_blur =
            loader >= 0 ? find_object_in_loaders("WBLUR", loader, loader, object_miss_placeholder) : blur;
        ghost_car_nodes& nodes = race_ghost_cars.cars[g];
        nodes.body = make_node(tree, own_body, -1, ghost_flags);
        for (std::size_t w = 0; w < 4; ++w) {
            nodes.wheels[w] = make_node(tree, own_blur, nodes.body, ghost_flags);
            const vector3& p = ghost_wheel_positions[w];
            // Row 3 of a node's transform is its position, here relative to the ghost's body.
            tree.node(nodes.wheels[w]).transform[3] = {p[0], p[1], p[2], 1.0f};
        }
    }
    set_ghost_car_opacity(tree, race_ghost_cars, in.ghost_opacity);
}

}  // namespace

// Replaces the marks left by build_car and the dob loader with the sky texture. It walks the whole
// tree, so it has to run after the cars have been built.
void convert_reflection_marks(const dob_scene_context& scene) {
    const decoded_texture* sky = find_texture(scene.registry, "REF_BCLOUD", texture_miss_silent);
    for (std::size_t i = 0; i < scene.tree.nodes().size(); ++i) {
        object_tree_node& n = scene.tree.node(static_cast<std::int32_t>(i));
        if (n.set2_override != reflection_mark) continue;
        // Cleared even when the texture is missing, so that the mark does not remain in the node
        // as an override.
        n.set2_override = -1;
        if (sky == nullptr) continue;
        n.texture_override = sky->ref;
        n.reflection_scale = sky_reflection_scale;
    }
}

void publish_route_markers(const race_route& route) {
    // Emptied first, so that a shorter or empty route leaves no markers of the race before.
    road_markers = {};
    const std::size_t n = std::min(route.checkpoint_index.size(), road_markers.size());
    std::copy_n(route.checkpoint_index.begin(), n, road_markers.begin());
}

race_car_setup_result set_up_race_cars(const race_car_setup_inputs& in) {
    race_car_setup_result result;
    // Stands in when neither the caller nor the race has a mutex, so the steps below can lock in
    // every case.
    std::mutex own_mutex;
    std::mutex& game_mutex = in.game_mutex != nullptr     ? *in.game_mutex
                             : vennix_race_mutex != nullptr ? *vennix_race_mutex
                                                            : own_mutex;
    const bool demo = race_globals.demo_race_active.load() != 0;
    // Clamped for use as a table index. The coins get the number as it is, because
    // set_up_race_coins has its own handling for unknown tracks.
    const int track = std::clamp<int>(race_globals.selected_track.load(), 0, 7);

    const int coin_track = race_globals.selected_track.load();
    // A coin set given by the caller takes the place of the one in the player's record.
    if (in.collected_coins != nullptr) {
        result.coin_count = set_up_coins(in.collected_coins, in.coins_shown);
        race_coins = race_coin_state{result.coin_count, in.player, coin_track, in.timed_race, {}};
    } else {
        result.coin_count = set_up_race_coins(in.player, coin_track, in.coins_shown, in.timed_race);
    }
    init_particles(race_particles());
    reset_emitters(race_emitters());

    const std::int32_t laps =
        race_globals.explorer_race.load() != 0 ? 99 : vennix_race_setup.race_laps[static_cast<std::size_t>(track)];
    // Without a road the last race's route and road markers must not place
    // this race's cars.
    vennix_route = race_route{};
    if (in.checkpoints != nullptr) {
        result.times = compute_race_times(*in.checkpoints, laps);
        if (in.road != nullptr) {
            vennix_route = build_race_route(*in.checkpoints, *in.road);
            const drone_path_table table0 = drone_path(0);
            // The route is measured on drone path 0; its count is held to what the distance table
            // can take.
            const std::int32_t count = std::clamp<std::int32_t>(table0.count_word(), 0, sample_distance_capacity);
            std::vector<vector3> samples(static_cast<std::size_t>(count));
            for (std::int32_t i = 0; i < count; ++i) {
                const drone_path_sample s = table0.sample(i);
                samples[static_cast<std::size_t>(i)] = {s.x, s.y, s.z};
            }
            measure_route_on_path(vennix_route, *in.road, samples, table0.loop_index(), *in.checkpoints);
        }
    }
    publish_route_markers(vennix_route);

    {
        const std::lock_guard lock(game_mutex);
        prime_race_steering();
    }
    // Locks the mutex itself, which is why the locked blocks before and after it are kept apart
    // from this call.
    set_up_race_participants(game_mutex, in.now_ms);
    {
        const std::lock_guard lock(game_mutex);
        add_car_engine_sources();
    }

    car_effects_state& effects = car_effects();
    bind_car_part_objects(effects, in.scene != nullptr);
    if (in.scene != nullptr) {
        // The joined flags and the reset scene_node come from the participants' set-up, so the
        // nodes can be built only after it.
        for (int car = 0; car < static_cast<int>(race_cars_used); ++car)
            if (car_states[static_cast<std::size_t>(car)].joined != 0) build_car(in, car, effects);
        build_ghost_cars(in.scene->tree, in, effects.models[0].body, effects.models[0].blur);
        convert_reflection_marks(*in.scene);
    }

    reset_race_view(vennix_race_view, in.view_mode, in.now_ms, demo);
    race_chase.distance = demo ? 30.0f : 14.0f;
    race_chase.height = demo ? 18.0f : 5.0f;
    build_camera_path_from_drone_path();
    aim_start_camera();

    // Stays at the origin when there is no ring or its finish is not a record.
    vector3 finish{};
    if (in.checkpoints != nullptr && in.checkpoints->finish >= 0 &&
        static_cast<std::size_t>(in.checkpoints->finish) < in.checkpoints->records.size())
        finish = in.checkpoints->records[static_cast<std::size_t>(in.checkpoints->finish)].position;
    vennix_race_hud = hud_start_of(race_globals.selected_track.load(), laps, demo, finish);

    const track_fog f = fog_of_track(track);
    set_fog_table({f.colour, f.start, f.end, 0.0f, f.far_density});

    {
        const std::lock_guard lock(game_mutex);
        // Follows the participants' set-up, which clears car_states and would wipe the preset. The
        // chosen preset goes to car 0, and the other cars get preset 0.
        apply_car_preset(car_states[0], in.preset);
        for (std::size_t car = 1; car < race_cars_used; ++car) apply_car_preset(car_states[car], 0);
    }
    return result;
}

}  // namespace tvl
