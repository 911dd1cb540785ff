#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "games/vennix/world/dob_objects.h"

namespace tvl {

// Reads a track's "dobs.rom" from its data folder: each record a static
// object or, with a script, a dob with motion, trigger shape, collision,
// sound and actions, then the trigger zones are bound to their dobs. Into
// the process-wide scene and collision instances. A missing file, or one of
// another version, loads nothing. Throws std::runtime_error "Unknown dob
// token: {}", "dob({}): invalid distance: {:f}", "dob({}): invalid
// acceleration: {:f}", or an "Invalid dob data" error naming the file (cut
// short, not a number, too large); what was made stays until the next reset.
// Main thread; it takes the game mutex itself around what the collision step
// reads (moving dobs, collision instances), so callers must not hold it.
void load_world_dobs(const std::filesystem::path& track_folder);
void load_world_dobs(const std::filesystem::path& track_folder, const dob_scene_context& scene);
// The same from the file's bytes; `file` names it in errors.
void load_world_dobs(std::span<const std::uint8_t> bytes, std::string_view file, const dob_scene_context& scene);

// Whether a dobs file records more bytes than this; larger files are refused.
inline constexpr std::uintmax_t dobs_file_limit = 16u << 20;

}  // namespace tvl
