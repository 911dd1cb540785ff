#pragma once

#include <cstdint>

#include <toml.hpp>

#include "base/settings_document.h"
#include "base/style_presets.h"

namespace tvl {

// [style.qrunvx] while loading. With a string game_style, sets the style and
// either the preset's flags or, for "custom", each flag the table holds as a
// bool. Whenever `table` is a table, the flags are then made active.
void read_style_settings(std::uint8_t& game_style, style_flag_set& flags, const settings_value& table);

// [style.qrunvx] while saving: game_style, and the 16 flags only for custom.
void write_style_settings(std::uint8_t game_style, const style_flag_set& flags, settings_value& table);

}  // namespace tvl
