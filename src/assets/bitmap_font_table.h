#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "assets/asset_refs.h"

namespace tvl {

class loader_registry;
struct decoded_texture;

// One bitmap font of the second game: a texture of glyph cells in reading
// order, either a regular grid (monospaced) or rows of measured glyph edges
// (proportional).
struct font_descriptor {
    std::string_view texture;
    std::string_view glyphs;  // byte values taken literally, in cell order
    float offset_x = 0;       // where the first cell starts, in unscaled texels
    float offset_y = 0;
    // Texel x positions of glyph edges ending with -1 (proportional fonts).
    std::span<const float> edges;
    // How many edge values the font's sheet has; 0 for monospaced fonts. When
    // it differs from edges.size() the edges are not known to the program.
    std::int32_t edge_count = 0;
    std::uint16_t cell_width = 0;
    std::uint16_t cell_height = 0;
    std::int32_t columns = 0;

    bool proportional() const { return edge_count > 0; }
    bool edges_known() const { return static_cast<std::int32_t>(edges.size()) == edge_count; }
};

inline constexpr std::size_t bitmap_font_count = 26;

// The built-in descriptors; a font's number is its position here.
std::span<const font_descriptor, bitmap_font_count> font_descriptors();

// The texture of a font whose texture is in no loaded folder: no texture
// has it, so the font's overlay slot (with zero size and scale) is never the
// slot of a real texture.
inline constexpr texture_ref missing_font_texture{-1, -1};

// A font ready for the text writers. A font whose texture was missing keeps
// only its descriptor (its texture the placeholder, everything else zero).
struct bitmap_font {
    texture_ref texture = missing_font_texture;
    std::array<float, 2> texture_size{};
    std::array<float, 2> texel_scale{};
    const font_descriptor* descriptor = nullptr;
    std::array<float, 2> base_half_cell{};
    std::array<float, 2> half_cell{};
    std::uint8_t proportional = 0;
    std::array<std::array<float, 2>, 256> glyph_centres{};
    std::array<float, 256> unscaled_half_widths{};
    std::array<float, 256> scaled_half_widths{};
};

// Builds one font from its texture; the text code supplies it.
using bitmap_font_builder =
    std::function<void(bitmap_font& font, texture_ref ref, const decoded_texture& texture,
                       const font_descriptor& descriptor)>;

// The 26 fonts, rebuilt by load() after the folders holding their textures
// were loaded. Main thread only.
class bitmap_font_table {
public:
    // Empties the list, then appends one font per descriptor: built from its
    // texture when a registered loader has it (looked up silently), else an
    // empty record pointing at its descriptor.
    void load(loader_registry& registry, const bitmap_font_builder& build);

    const std::vector<bitmap_font>& fonts() const { return fonts_; }

    // Makes one font a placeholder again, its descriptor kept: its texture
    // can no longer be drawn (the set holding it was released, or it never
    // reached the GPU). An index past the list is ignored.
    void forget(std::size_t index);

private:
    std::vector<bitmap_font> fonts_;
};

}  // namespace tvl
