/*
 * Holds the constant descriptions of the bitmap fonts and builds the runtime list from them. Both
 * lists share one order, so a font's number indexes either. Each runtime font points into the
 * constant table, and one without a usable texture stays in the list as a placeholder instead of
 * being removed.
 */
#include "assets/bitmap_font_table.h"

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"

namespace tvl {

namespace {

using namespace std::string_view_literals;

// Neighbouring edges bound one cell: these 13 values are 12 edges around 11 cells, then the -1,
// matching the 11 glyphs of DIGIT8. Its '1' runs from 24 to 46 and is 22 texels wide.
constexpr float digit8_edges[] = {0, 24, 46, 72, 96, 120, 144, 168, 192, 216, 240, 254, -1};
// 20 edges bound 19 cells, one for each character of sevenseg_glyphs. The first 13 cells, from the
// space to ')', are 16 wide; the last six are 4, 7, 7, 12, 6 and 12.
constexpr float sevenseg_edges[] = {0,   16,  32,  48,  64,  80,  96,  112, 128, 144, 160,
                                    176, 192, 208, 212, 219, 226, 238, 244, 256, -1};
constexpr float smallnums_edges[] = {0, 7, 12, 18, 23, 30, 35, 41, 47, 53, 60, -1};

constexpr auto digits = "0123456789"sv;
constexpr auto sevenseg_glyphs = " 0123456789-)?:'\"`^"sv;

// Glyph strings hold control bytes and Latin-1 bytes that name special glyphs;
// pieces are joined where a hex escape would otherwise run on.
constexpr auto font_8x8_glyphs =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456879\x01\x02\x03\x04\x05\x06\x07#.:;/\\@!?*+%\"$~'&<>_=()"
    "\x07\x08\x09^\x0B\x0C\x0D\x0E\x0F-"sv;
constexpr auto font_12x12_glyphs =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\x01\x03\x04\x06#.:;/\\@!?*+%\"$~'&<>_=()"
    "\xC0\xC1\xC4\xC8\xC9\xCA\xCD\xD1\xD3\xD6\xDC\xA1-"sv;
constexpr auto grayled_glyphs =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz#.:;\"'$<>&@()!?/\\-=_*+%0\x01^123456789 "sv;
// The order follows the sheet, not the alphabet. With FONT_LG's 8 columns the string starts with
// the rows ABCDEFGH, QRSTUVWX and 6789#.:; so 'Q' is cell 8, at row 1, column 0. Moving a
// character would pair it with another glyph's cell.
constexpr auto font_lg_glyphs =
    "ABCDEFGHQRSTUVWX6789#.:;%\"$\xD1'&\xCA\xC9" "IJKLMNOPYZ012345/\\@!?*+-_=()\x01\x02\x03\xA1"sv;
constexpr auto font_med_glyphs =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890#.:;\"'$~<>&@()/\\-=_^*+%\xC0\xC1\xC4!\xA1\xC8\xC9\xCA\xD6\xD3\xD1"
    "\xCD\xDC?\xBF"sv;
constexpr auto font_4x6_glyphs = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#.:;/\\@!?*+-%\"$~'&<>_=()"sv;
constexpr auto verdana_glyphs =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*()_+|-=\\{}[]:;\"'<>?,./~"sv;
constexpr auto verdana2_glyphs =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890`~!@#$%^&*()-_+=|\\/?<>,.'\":;{}[]"sv;

// The edges of GRAYLED, VERDANA and VERDANA2 measure sheets the program has
// never seen: only their counts are known (edges left empty).
constexpr std::array<font_descriptor, bitmap_font_count> descriptors = {{
    {"FN_ZEROHOUR1", "abcdefghijklmnopqrstuvwxyz1234567890", 0, 0, {}, 0, 16, 10, 16},
    {"DIGIT1", digits, 1, 7, {}, 0, 12, 17, 10},
    {"DIGIT2", digits, 0, 0, {}, 0, 8, 16, 10},
    {"DIGIT3", digits, 1, 7, {}, 0, 12, 17, 10},
    {"DIGIT5", digits, 1, 7, {}, 0, 12, 17, 10},
    {"DIGIT8", "0123456789/", 0, 0, digit8_edges, 13, 24, 32, 11},
    {"FN_SEVENSEG", sevenseg_glyphs, 0, 0, sevenseg_edges, 21, 16, 32, 16},
    {"FN_SEVENSGA", sevenseg_glyphs, 0, 0, sevenseg_edges, 21, 16, 32, 16},
    {"FONT_8X8", font_8x8_glyphs, 0, 0, {}, 0, 8, 8, 32},
    {"FONT_12X12", font_12x12_glyphs, 0, 0, {}, 0, 12, 12, 21},
    {"GRAYLED", grayled_glyphs, 3, 2, {}, 90, 20, 28, 8},
    {"FONT_LG", font_lg_glyphs, 0, 1, {}, 0, 32, 32, 8},
    {"FONT_MED", font_med_glyphs, 0, 1, {}, 0, 16, 16, 16},
    {"FONT_4X6", font_4x6_glyphs, 0, 0, {}, 0, 4, 6, 16},
    {"SPEEDO_FONT", digits, 0, 0, {}, 0, 16, 16, 8},
    {"ODOMETER", "0g1h2i3j4k5l6m7n8o9paAbBcCdDeEfF", 0, 0, {}, 0, 12, 12, 2},
    {"BIG_NUMS", "12345678", 0, 0, {}, 0, 16, 16, 8},
    {"TINY_NUMS", "12345678", 0, 0, {}, 0, 8, 8, 8},
    {"FLAG", "01234", 1, 1, {}, 0, 15, 16, 5},
    {"AUTOSHIFT", "012", 1, 1, {}, 0, 40, 64, 3},
    {"SHIFTER", "01234", 1, 0, {}, 0, 51, 64, 5},
    {"BLIPS", " -", 0, 0, {}, 0, 8, 16, 2},
    {"SMALLNUMS", digits, 0, 0, smallnums_edges, 12, 8, 8, 10},
    {"VERDANA", verdana_glyphs, 0, 0, {}, 95, 10, 26, 1},
    {"VERDANA2", verdana2_glyphs, 0, 1, {}, 96, 8, 20, 1},
    {"KEYPADFONT", "123456789*0#", 0, 0, {}, 0, 20, 20, 3},
}};

}  // namespace

// The span views static storage, so it and the descriptor pointers kept in the fonts stay valid
// for the whole run.
std::span<const font_descriptor, bitmap_font_count> font_descriptors() { return descriptors; }

void bitmap_font_table::load(loader_registry& registry, const bitmap_font_builder& build)
{
    fonts_.clear();
    // A font record is over 4 KB, as its three per-glyph tables alone take 4096 bytes; reserving
    // once avoids moving records while the list grows.
    fonts_.reserve(bitmap_font_count);
    for (const font_descriptor& descriptor : descriptors) {
        bitmap_font& font = fonts_.emplace_back();
        // Set before the lookup, so a font whose texture is missing still has its descriptor.
        font.descriptor = &descriptor;
        // A miss leaves the appended record at its defaults, which keeps the later numbers in
        // place: without DIGIT2, DIGIT3 is still font 3.
        if (const decoded_texture* texture = find_texture(registry, descriptor.texture, texture_miss_silent))
            build(font, texture->ref, *texture, descriptor);
    }
}

void bitmap_font_table::forget(std::size_t index)
{
    if (index >= fonts_.size()) return;
    // Saved first because the reset below also clears the descriptor pointer. Resetting in place
    // instead of erasing keeps the other fonts' numbers.
    const font_descriptor* descriptor = fonts_[index].descriptor;
    fonts_[index] = bitmap_font{};
    fonts_[index].descriptor = descriptor;
}

}  // namespace tvl
