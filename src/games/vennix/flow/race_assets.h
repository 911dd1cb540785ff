#pragma once

#include <cstdint>
#include <filesystem>

namespace tvl {

struct vennix_flow;

// Loads everything a race on `track` (0-7) needs, on the main thread: the
// race's screen models, fresh collision instances and road pool, the
// track's road data and drone paths, the overlay set ("HUD" with `use_hud`,
// else the localized "HISCORE"), the cars' and ghost cars' model sets, the
// track and reflection sets, then the worlds, car parts, world dobs, road
// collision binding, draw order and checkpoints. False when a model set
// could not be loaded (what was loaded stays); the file readers' exceptions
// pass through. Marks the cars not ready first: the simulation thread reads
// the road pool this clears.
bool load_race_assets(vennix_flow& flow, std::int32_t track, bool use_hud);

// The track's data folder below the data folder: "TRACKS/TRACK<track + 1>".
std::filesystem::path race_track_folder(vennix_flow& flow, std::int32_t track);

// The first half of a race load, shared with the race start: no overlay set
// loaded, collision instances and road pool fresh, the road data and drone
// paths of the track's folder read.
void load_race_track_files(vennix_flow& flow, std::int32_t track);

}  // namespace tvl
