#pragma once

#include <cstdint>
#include <string>

namespace tvl {

// The data folder of a track: "TRACKS/TRACK<n>" with n = track + 1, or
// "TRACKS/MIRROR<n>" for its mirrored version.
std::string track_folder_name(std::int32_t track, bool mirrored);

// The folder the game loads a track from: mirrored only outside the attract
// mode while the player's mirror choice (bit 0 of `mirror_mode`) is on. It
// also sets the race's mirrored state (`race_globals.mirrored_track`) to the
// folder it chose, mirrored or not: every race, a demo race after a
// mirrored game included, then reads what was actually loaded.
std::string track_folder_path(std::int32_t track);

}  // namespace tvl
