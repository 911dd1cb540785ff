#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/track_settings.h"

namespace tvl {

struct ui_shared;

// Names of the difficulty levels 0 to 7.
inline constexpr std::array<std::string_view, 8> difficulty_names = {
    "Easiest (0)", "Easier (1)", "Easy (2)", "Medium (3)", "Medium-Hard (4)", "Hard (5)", "Harder (6)", "Hardest (7)"};

// The stored lap count of a typed value: 1 to 99 (0 becomes 1).
std::uint8_t clamp_laps(int typed);

// "Tracks": one row per track with its difficulty and lap count, shared by
// both games' Gameplay pages. True when a value changed.
bool draw_tracks_section(const ui_shared& ui, track_settings& tracks);

}  // namespace tvl
