#pragma once

#include <cstdint>
#include <string>

namespace tvl {

// The data folder of a track: "TRACKS/TRACK<n>" with n = track + 1, or
// "TRACKS/MIRROR<n>" for its mirrored version.
std::string track_folder_name(std::int32_t track, bool mirrored);

// The folder the game loads a track from: mirrored only outside the attract
// mode while the mirror option (bit 0 of the mirrored-track byte) is on.
std::string track_folder_path(std::int32_t track);

}  // namespace tvl
