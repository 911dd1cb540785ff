#pragma once

// The ring of ring_route_reference.py: 40 road nodes on a circle of radius
// 500 (node k at 9k degrees; range 0..39 wrapping to `wrap`), drone path
// table 0 one lap and a quarter round the same circle (100 samples, last 99,
// loop 20), and a track of checkpoints at given nodes wrapping to checkpoint
// 0. `y_sign` -1 gives the mirrored road (as a MIRROR folder holds it) or
// the mirrored paths (as the race set-up mirrors them).

#include <cmath>
#include <cstdint>
#include <vector>

#include "fixtures/drone_path_writer.h"
#include "games/ostrel/race/race_track.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/road/road_block.h"

namespace tvl::test {

inline constexpr double ring_radius = 500.0;
inline constexpr double ring_pi = 3.14159265358979323846;

inline std::vector<road_segment> ring_segments(double y_sign = 1.0) {
    std::vector<road_segment> segments;
    for (int k = 0; k < 40; ++k) {
        road_segment s{};
        const double a = 9.0 * k * ring_pi / 180.0;
        s.origin_units = {static_cast<std::int32_t>(std::lround(40 * ring_radius * std::cos(a))),
                          static_cast<std::int32_t>(std::lround(y_sign * 40 * ring_radius * std::sin(a))), 0};
        s.origin = {static_cast<float>(s.origin_units[0]) / 40.0f, static_cast<float>(s.origin_units[1]) / 40.0f, 0.0f};
        s.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        s.road_width = 75;
        segments.push_back(s);
    }
    return segments;
}

inline road_block ring_road(std::uint16_t wrap = 0, double y_sign = 1.0) {
    road_block road;
    road.segments = ring_segments(y_sign);
    road.range_first = 0;
    road.range_end = 39;
    road.wrap_segment = wrap;
    return road;
}

inline void load_ring_path(float y_sign = 1.0f) {
    fixtures::dpath_description d;
    fixtures::dpath_table_description& t = d[0];
    t.count = 100;
    t.in_use = 1;
    t.loop = 20;
    t.last = 99;
    for (int k = 0; k < 100; ++k) {
        const double a = 4.5 * k * ring_pi / 180.0;
        t.points.push_back({static_cast<float>(ring_radius * std::cos(a)),
                            y_sign * static_cast<float>(ring_radius * std::sin(a)), 0.0f, 50.0f, 0, -1, -1});
    }
    load_dpath_image(fixtures::build_dpath_image(d));
}

inline ostrel_track_route ring_track(std::vector<std::int16_t> nodes = {0, 10, 20, 30}) {
    ostrel_track_route track;
    track.checkpoint_count = static_cast<std::int16_t>(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) track.checkpoints[i].road_node = nodes[i];
    track.wrap_index = 0;
    track.finish_index = 0;
    track.direction = 1;
    return track;
}

}  // namespace tvl::test
