#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/ui_fonts.h"

struct ImFontAtlas;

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

// Fills `atlas` with the interface's fonts at `scale` and builds it, lowering
// the scale while the atlas exceeds `limit`; returns the scale it settled on.
// Touches no ImGui context, so a worker may build an atlas of its own.
// Throws std::runtime_error when even scale 0.5 does not fit.
float build_font_atlas(ImFontAtlas& atlas, ui_fonts& fonts, float scale, atlas_limit limit);

// An atlas's texels as one channel of coverage, rows packed.
struct font_coverage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> texels;
};

// An atlas built apart from any ImGui context, with its texels ready.
struct interface_font_atlas {
    interface_font_atlas();
    interface_font_atlas(interface_font_atlas&&) noexcept;
    interface_font_atlas& operator=(interface_font_atlas&&) noexcept;
    ~interface_font_atlas();

    std::unique_ptr<ImFontAtlas> atlas;
    ui_fonts fonts;  // pointers into `atlas`
    float scale = 1.0f;
    // What it was asked for: the scale, and the limit it was turned down
    // under when it did not fit at that scale.
    float requested_scale = 1.0f;
    atlas_limit limit;
    // A copy of the atlas's texels, so that its texture may be uploaded on
    // another thread while the atlas itself is in an ImGui context's hands.
    font_coverage coverage;
};
// Builds the interface's fonts into a new atlas; start-up runs it on a worker
// while the window and the device come up.
interface_font_atlas build_interface_font_atlas(float scale, atlas_limit limit = {});

// Style, metrics and colours for `scale` and `theme` (needs the current
// ImGui context).
void apply_ui_style(ui_metrics& metrics, float scale, std::uint8_t theme);

// Fonts are sized floor(k x scale).
float scaled_font_size(float unscaled, float scale);

}  // namespace tvl
