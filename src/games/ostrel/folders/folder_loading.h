#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tvl {

class ostrel_asset_services;
struct ostrel_flow;

// Which overlay texture set is loaded (shared with the second game's screens).
namespace texture_set_kind {
inline constexpr std::uint32_t none = 0;
inline constexpr std::uint32_t attract = 1;
inline constexpr std::uint32_t high_score = 2;
inline constexpr std::uint32_t hud = 3;
}  // namespace texture_set_kind

inline std::uint32_t loaded_texture_set = texture_set_kind::none;

// The race flow's set-up of the loaded track's checkpoints, run once a race's
// folders are in; empty until the race flow connects it.
inline void (*track_checkpoint_setup)() = nullptr;

// The folders a screen needs besides its own: 1 a new scene with the
// language folder "LANG/LANG7", 2 the world object types with it, 4 the
// world object types alone, 5 nothing, 6 a new scene with "ATTRACT" (the
// attract set then counts as loaded); other kinds nothing at all. The
// persistent folders and the first "ATTRACT" (kind 0) are the session
// start's. Kinds 1, 4 and 5 mark the banner pictures as not applied; all
// but 6 leave no overlay set loaded.
void load_front_end_folders(ostrel_asset_services& assets, std::int32_t kind);

// Makes `kind` the loaded overlay set: 1 a new scene with "ATTRACT", 2
// "HISCORE", 3 "HUD"; 4 leaves everything as it is; another kind is only
// recorded. False when the folder did not load (the loaded set stays).
bool load_attract_texture_set(ostrel_asset_services& assets, std::uint32_t kind);

// Texture sets of a race's car folders, one per link slot, as the race's
// load delivers them (at most eight are kept).
void store_loaded_rows(std::span<const std::int32_t> rows);

// A race's data, loaded on the main thread: the track's road and drone
// paths, "HUD" (with `hud`, else "HISCORE"), the colour folder of every link
// slot's car (drones drawn from the race seed), the track folder and
// "REFLECT", then the track's world, the car models and the checkpoints.
// False at the first folder that fails to load. Track files that cannot be
// read throw.
bool load_race_data(ostrel_flow& flow, std::int32_t track, bool hud);

// The track's world data read into the scene (the race code reads the
// road's centre-line range from the current road block).
void load_track_world(ostrel_flow& flow, std::int32_t track, const std::string& track_folder);

}  // namespace tvl
