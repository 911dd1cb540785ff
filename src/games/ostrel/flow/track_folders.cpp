/*
 * Names the folder of a track, such as TRACKS/TRACK1 for track 0, and when choosing the one to
 * load also records in the race globals whether it is the mirrored version.
 */
#include "games/ostrel/flow/track_folders.h"

#include <fmt/format.h>

#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/ostrel_modes.h"
#include "runtime/race_globals.h"

namespace tvl {

std::string track_folder_name(std::int32_t track, bool mirrored) {
    return fmt::format("TRACKS/{}{:d}", mirrored ? "MIRROR" : "TRACK", track + 1);
}

std::string track_folder_path(std::int32_t track) {
    const bool mirrored = current_ostrel_mode() != ostrel_mode::attract && (ostrel_choices.mirror_mode & 1) != 0;
    race_globals.mirrored_track = mirrored ? 1 : 0;
    return track_folder_name(track, mirrored);
}

}  // namespace tvl
