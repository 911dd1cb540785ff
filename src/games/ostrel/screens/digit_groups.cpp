/*
 * Keeps one shared table of ten sprite sheets and puts single frames of them on screen elements.
 * Textures are looked up by name on a reset, or later when an element needs a sheet that is still
 * missing. What an element shows is remembered in its own two parameters, so repeated requests
 * cost little.
 */
#include "games/ostrel/screens/digit_groups.h"

#include <fmt/format.h>

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "runtime/screen/screen_element.h"

namespace tvl {

namespace {

struct digit_sheet {
    std::int32_t kind;
    std::uint32_t width;
    std::uint32_t height;
};

constexpr std::array<digit_sheet, 10> digit_sheets = {{
    {4, 22, 17},
    {1, 12, 32},
    {1, 8, 16},
    {1, 12, 32},
    {1, 8, 16},
    {1, 12, 32},
    {1, 32, 38},
    {1, 32, 64},
    {1, 24, 32},
    {1, 32, 32},
}};

constexpr std::int32_t digit_sheet_kind = 1;

std::array<digit_group, 10> make_digit_groups() {
    std::array<digit_group, 10> groups;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        digit_group& g = groups[i];
        g.name = fmt::format("DIGIT{:d}", i);
        g.id = static_cast<std::int32_t>(i);
        g.kind = digit_sheets[i].kind;
        g.frame_width = digit_sheets[i].width;
        g.frame_height = digit_sheets[i].height;
    }
    return groups;
}

texture_ref look_up_sheet(const digit_group& group) {
    const decoded_texture* t = find_texture(group.name, texture_miss_silent);
    return t ? t->ref : texture_ref{};
}

}  // namespace

std::array<digit_group, 10>& digit_groups() {
    static std::array<digit_group, 10> groups = make_digit_groups();
    return groups;
}

void reset_digit_groups() {
    for (digit_group& g : digit_groups()) g.texture = look_up_sheet(g);
}

bool select_element_frame(digit_group& group, screen_element& element, std::uint8_t frame) {
    std::int64_t& p1 = element.parameters[0];
    std::int64_t& p2 = element.parameters[1];
    const std::int64_t g = (p1 >> 4) & 0xF;
    if (g != group.id) return false;
    // A new group or an unresolved sheet takes this path; a missing sheet is looked up again on
    // each call.
    if ((p2 & 0xF) != g || !group.texture.valid()) {
        p2 = (p2 & ~std::int64_t{0xF}) | g;
        if (!group.texture.valid()) group.texture = look_up_sheet(group);
        if (!group.texture.valid()) return true;
        element.texture = group.texture;
        element.name = group.name;
    } else if ((p1 & 0xF00) != 0 && ((p2 >> 4) & 0xF) == (frame & 0xF)) {
        return true;
    }
    // Frame 7 of group 6 leaves 0x76 here; a frame above 15 keeps just its low four bits.
    p2 = (p2 & 0xFF0F) | ((std::int64_t{frame} * 16) & 0xFF);
    p1 |= 0x100;
    // On a digit sheet frame 12 shows the digit 2; other sheets use the number as it is.
    const std::int32_t shown = group.kind == digit_sheet_kind ? frame % 10 : frame;
    element.set_frame(shown, static_cast<std::int32_t>(group.frame_width), static_cast<std::int32_t>(group.frame_height));
    return true;
}

}  // namespace tvl
