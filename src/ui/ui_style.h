#pragma once

#include <cstdint>
#include <functional>

#include "ui/ui_fonts.h"

namespace tvl {

// The largest font-atlas texture the graphics device takes.
struct atlas_limit {
    std::uint32_t width = 16384;
    std::uint32_t height = 16384;
};

// The next lower multiple of 0.25 below `scale` (never under 0.5): how the
// interface shrinks when its font atlas does not fit the device.
float next_lower_interface_scale(float scale);

// Rebuilds fonts, metrics, style and colours for `scale` and `theme`, lowering
// the scale while the font atlas exceeds `limit`; returns the scale it
// settled on. `recreate_font_texture` runs when an atlas that had been built
// before is rebuilt (the renderer re-uploads it); may be empty. Throws
// std::runtime_error when even scale 0.5 does not fit.
float rebuild_ui_style(ui_fonts& fonts, ui_metrics& metrics, float scale, std::uint8_t theme, atlas_limit limit,
                       const std::function<void()>& recreate_font_texture);

// Fonts are sized floor(k x scale).
float scaled_font_size(float unscaled, float scale);

}  // namespace tvl
