#pragma once

#include <cstdint>

#include "games/ostrel/race/race_track.h"

namespace tvl {

struct road_block;
class drone_path_table;

// Builds the race route along the road's centre line: from two nodes before
// the start checkpoint's node through one lap and on into the next, with the
// distance covered at each entry (world units) and the route entry of each
// checkpoint reached (`checkpoint_route_index`). The walk stops at the route's
// capacity: road data whose checkpoints it cannot reach that way throws
// std::runtime_error "Invalid road data file".
void build_race_route(ostrel_track_route& track, const road_block* road);

// The distances along drone path table 0 at its samples, the sample passing
// each route entry's node and the lap length. The road and the paths must
// lie alike: in a mirrored race the road comes mirrored from its folder and
// the race set-up has mirrored the paths to match it, so nothing is negated
// here. A table without samples, or a route node the search cannot place
// within one round of the path, throws std::runtime_error "Invalid road
// data file".
void build_path_distances(ostrel_track_route& track, const road_block* road, const drone_path_table& path);

// The lap length (in path distance units) the progress counts laps with.
inline float ostrel_lap_length = 0.0f;

// Every frame: each race car's progress (`race_distance`), from its place on
// drone path table 0, or on marker surfaces from where it entered them, or
// far off the path from its distances to its checkpoints; a lap wrap counts
// only once it held 5000 ms.
void update_race_progress(ostrel_track_route& track, float lap_length, std::int64_t now_ms);

// Every frame: the places of the cars still racing by their progress (ties
// keep the race order); finished cars keep theirs.
void update_race_placings();

}  // namespace tvl
