#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "games/vennix/flow/front_end_state.h"

namespace tvl {

struct vennix_flow;

// Which models the game's screens have loaded.
struct screen_model_state {
    // The overlay set loaded: 0 none, 2 the high-score set, 3 the HUD set.
    std::int32_t overlay_set = 0;
    // 1 for the attract, HUD and high-score sets, 2 for the selection set.
    std::int32_t picture_set = 0;
    // How many screen elements there were when the attract set was loaded.
    std::size_t element_mark = 0;
};

// The screen modes load_screen_models prepares the asset library for.
namespace screen_mode {
inline constexpr std::int32_t attract = 0;
inline constexpr std::int32_t hud_loaded = 1;
inline constexpr std::int32_t selection = 2;
inline constexpr std::int32_t race = 3;
inline constexpr std::int32_t race_kept = 4;
inline constexpr std::int32_t attract_step = 5;
inline constexpr std::int32_t attract_race = 6;
}  // namespace screen_mode

// The overlay sets switch_overlay_model_set knows.
inline constexpr std::int32_t overlay_high_scores = 2;
inline constexpr std::int32_t overlay_hud = 3;

// The names of the selection screens' textures, in table order.
extern const std::array<std::string_view, select_screen_texture_count> select_screen_texture_names;
extern const std::array<std::string_view, 4> join_texture_names;

// Loads a set by name; the high-score and selection sets first load their
// language folder ("<name>/LANG<text language + 1>"). The loader index, or
// negative when the set or its language folder could not be loaded.
std::int32_t load_localized_model_set(vennix_flow& flow, std::string_view name);

// Makes the HUD (3) or high-score (2) set the loaded overlay set. True when
// it is loaded (at once when it already was); false, with the old type kept,
// when it could not be loaded. Other types are only taken as loaded.
bool switch_overlay_model_set(vennix_flow& flow, std::int32_t type);

// Prepares the asset library for a screen mode (see screen_mode); the
// selection mode also sets the front end's start values. The attract mode,
// run at every game start, empties the library and loads "STATIC" as the
// session's persistent set. Modes above 6 only clear the race set-up byte.
void load_screen_models(vennix_flow& flow, std::int32_t mode);

// The picture slots of the message pictures of one set looked up again.
void resolve_message_pictures(vennix_flow& flow, std::int32_t set);

}  // namespace tvl
