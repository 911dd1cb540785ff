#pragma once

// Content both games' folders share: the ring track's scenery, effect
// billboards, a texture of every texel format, glyph sheets and name lists.

#include "fixtures/synthetic_track.h"
#include "synthetic/catalogue_builder.h"
#include "synthetic/drive_contents.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::synthetic {

// The track folder's road pieces along the ring (about `points_per_piece`
// ring points each, one object apiece), the ground under it and the props of
// `prop_names` spaced along its right-hand edge, each with a texture of its
// own name. In the first game the start line's faces carry finish-line
// attachments (callback 21). Returns where everything stands, for the
// track's world file.
std::vector<fixtures::synthetic::placed_object> add_ring_track(catalogue_builder& folder,
                                                               const fixtures::synthetic::ring_track& ring,
                                                               const std::vector<std::string>& prop_names,
                                                               int points_per_piece = 16);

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
// `columns` to a row, starting at the offset; white glyphs on clear texels,
// as tall as the cell or, given a `glyph_height`, that tall in its middle.
rgba_image glyph_sheet(std::string_view glyphs, int cell_width, int cell_height, int columns, int offset_x = 0,
                       int offset_y = 0, rgba colour = {255, 255, 255, 255}, int glyph_height = 0);

}  // namespace tvl::synthetic
