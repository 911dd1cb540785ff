#pragma once

// Content both games' folders share: the ring track's scenery, effect
// billboards, a texture of every texel format, glyph sheets and name lists.

#include "synthetic/catalogue_builder.h"
#include "synthetic/drive_contents.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::synthetic {

// The one track of every synthetic game: a flat ring around the origin,
// driven anticlockwise (seen from above) from the start line at (radius, 0).
struct ring_track_shape {
    float radius = 500.0f;  // of the centre line, in world units
    float width = 40.0f;    // of the road
    int arcs = 16;          // road pieces, one object each
    int steps_per_arc = 4;  // quads along each piece
};
inline constexpr ring_track_shape ring_track{};

// Where a track object stands: its name and position in the simulation's
// axes (rotation identity).
struct scenery_item {
    std::string object;
    std::array<float, 3> position{};
};

// The track folder's road pieces, ground and finish line, plus the props of
// `prop_names` spaced along the outside of the ring. The finish line's faces
// carry finish-line attachments (callback 21) in the first game. Returns
// where everything stands, for the track's world file.
std::vector<scenery_item> add_ring_track(catalogue_builder& folder, const std::vector<std::string>& prop_names);

// The track's world file: a world "TEMP" whose root (no model) holds every
// scenery item as a child, unrotated.
std::vector<std::uint8_t> scenery_world_file(const std::vector<scenery_item>& scenery);

// Puts the folder's objects.rom and textures.rom on the drive.
void add_catalogue(drive_contents& drive, const std::string& folder, const catalogue_builder& catalogue);

// One texture of every texel format, a few levels each, named "FMT" and the
// format number ("FMT01" ... "FMT13"), with a colour-keyed YIQ texture too.
void add_format_gallery(catalogue_builder& folder);

// Flat billboards (both sides) of a soft spot texture: one object per name.
void add_billboards(catalogue_builder& folder, const std::vector<std::string>& names, std::string_view texture,
                    rgba colour, float size);

// Labelled textures, one per name, of one size and format.
void add_labelled_textures(catalogue_builder& folder, const std::vector<std::string>& names, std::uint16_t width,
                           std::uint16_t height, std::uint8_t format = 10);

// "PREFIX" followed by the numbers first..last, zero-padded to `digits`.
std::vector<std::string> numbered(std::string_view prefix, int first, int last, int digits = 1,
                                  std::string_view suffix = {});

// A glyph sheet: the characters in reading order in cells of the given size,
// `columns` to a row, starting at the offset; white glyphs on clear texels.
rgba_image glyph_sheet(std::string_view glyphs, int cell_width, int cell_height, int columns, int offset_x = 0,
                       int offset_y = 0, rgba colour = {255, 255, 255, 255});

}  // namespace tvl::synthetic
