/*
 * Holds the glyph tables of the text fonts as constants and hands out references that stay valid
 * for the whole run. The three FONT1 records share one table and differ only in texture name, so a
 * glyph's rectangle fits each colour and a text can be recoloured by exchanging its texture alone.
 */
#include "games/ostrel/screens/glyph_fonts.h"

#include <array>

namespace tvl::ostrel {

namespace {

// {character, width, left column, top row} of each glyph.
constexpr std::array<glyph_entry, 73> font1_glyphs{{
    {'!', 9, 101, 32}, {'(', 5, 214, 32}, {')', 5, 230, 32}, {'+', 11, 195, 32}, {'-', 16, 80, 32},
    {'.', 9, 69, 32}, {'0', 16, 0, 0}, {'1', 16, 16, 0}, {'2', 16, 32, 0}, {'3', 16, 48, 0}, {'4', 16, 64, 0},
    {'5', 16, 80, 0}, {'6', 16, 96, 0}, {'7', 16, 112, 0}, {'8', 16, 128, 0}, {'9', 15, 144, 0},
    {':', 9, 164, 32}, {'?', 15, 112, 32}, {'@', 16, 176, 32}, {'A', 15, 160, 0}, {'B', 16, 176, 0},
    {'C', 15, 192, 0}, {'D', 16, 208, 0}, {'E', 16, 224, 0}, {'F', 16, 240, 0}, {'G', 16, 0, 16},
    {'H', 16, 16, 16}, {'I', 9, 36, 16}, {'J', 15, 48, 16}, {'K', 16, 64, 16}, {'L', 15, 80, 16},
    {'M', 16, 96, 16}, {'N', 16, 112, 16}, {'O', 15, 128, 16}, {'P', 15, 144, 16}, {'Q', 15, 160, 16},
    {'R', 15, 176, 16}, {'S', 16, 192, 16}, {'T', 15, 208, 16}, {'U', 15, 224, 16}, {'V', 15, 240, 16},
    {'W', 16, 0, 32}, {'X', 15, 17, 32}, {'Y', 16, 32, 32}, {'Z', 16, 48, 32}, {'a', 16, 160, 0},
    {'b', 16, 176, 0}, {'c', 15, 192, 0}, {'d', 16, 208, 0}, {'e', 16, 224, 0}, {'f', 16, 240, 0},
    {'g', 16, 0, 16}, {'h', 16, 16, 16}, {'i', 9, 36, 16}, {'j', 16, 48, 16}, {'k', 16, 64, 16},
    {'l', 15, 80, 16}, {'m', 16, 96, 16}, {'n', 16, 112, 16}, {'o', 16, 128, 16}, {'p', 15, 144, 16},
    {'q', 15, 160, 16}, {'r', 15, 176, 16}, {'s', 16, 192, 16}, {'t', 15, 208, 16}, {'u', 16, 224, 16},
    {'v', 15, 240, 16}, {'w', 16, 0, 32}, {'x', 16, 16, 32}, {'y', 16, 32, 32}, {'z', 16, 48, 32},
    {'{', 16, 128, 32}, {'}', 47, 0, 48},
}};

// Capitals only, without D, K, L, Q, X, Y and Z, and without digits or punctuation. Text for this
// font has to make do with these 19.
constexpr std::array<glyph_entry, 19> font3_glyphs{{
    {'A', 33, 1, 0}, {'B', 26, 34, 0}, {'C', 25, 60, 0}, {'E', 22, 85, 0}, {'F', 23, 107, 0},
    {'G', 27, 130, 0}, {'H', 28, 157, 0}, {'I', 13, 185, 0}, {'J', 17, 198, 0}, {'M', 37, 215, 0},
    {'N', 27, 0, 34}, {'O', 31, 27, 34}, {'P', 26, 58, 34}, {'R', 26, 84, 34}, {'S', 23, 110, 34},
    {'T', 24, 135, 34}, {'U', 26, 159, 34}, {'V', 29, 186, 34}, {'W', 40, 215, 34},
}};

// In the shared table small letters reuse the capitals' pictures: 'A' and 'a' both start at column
// 160, row 0, but are 15 and 16 wide.
constexpr glyph_font font1_record{"FONT1", 256, 64, 16, 16, font1_glyphs};
constexpr glyph_font font1_yellow_record{"FONT1YEL", 256, 64, 16, 16, font1_glyphs};
constexpr glyph_font font1_red_record{"FONT1RED", 256, 64, 16, 16, font1_glyphs};
constexpr glyph_font font3_record{"FONT3", 256, 64, 32, 20, font3_glyphs};

}  // namespace

const glyph_font& font1() { return font1_record; }
const glyph_font& font1_yellow() { return font1_yellow_record; }
const glyph_font& font1_red() { return font1_red_record; }
const glyph_font& font3() { return font3_record; }

// Searches the table from the front. The cast matters where char is signed: a byte above 127 would
// otherwise be negative and match no entry. A space has no entry and gives false.
bool font1_has_glyph(char character) {
    for (const glyph_entry& g : font1_glyphs)
        if (g.character == static_cast<std::uint8_t>(character)) return true;
    return false;
}

}  // namespace tvl::ostrel
