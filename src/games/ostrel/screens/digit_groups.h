#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "assets/asset_refs.h"

namespace tvl {

class screen_element;

// The ten sprite sheets of numbers and small pictures ("DIGIT0" to "DIGIT9")
// that single screen elements show one frame of. Main thread only.
struct digit_group {
    std::string name;
    std::int32_t id = 0;
    // 1: the digits 0..9 (frame numbers taken modulo 10); any other value a
    // plain sheet (frame numbers taken modulo 256).
    std::int32_t kind = 1;
    std::uint32_t frame_width = 0;
    std::uint32_t frame_height = 0;
    // The sheet's texture; invalid (negative) while it is not found.
    texture_ref texture{0, 0};
};

std::array<digit_group, 10>& digit_groups();

// Looks every sheet up again (silently; a missing one stays unresolved).
// Called by the screens that use the sheets once their textures are loaded.
void reset_digit_groups();

// The bits of an element's parameters the sheets use: parameter 1 holds the
// requested frame in bits 0-3, the group in bits 4-7 and, from bit 8 on, that
// a frame has been shown; parameter 2 holds the group shown in bits 0-3 and
// the low four bits of the frame shown in bits 4-7.
//
// Shows `frame` of the group's sheet on the element when the element belongs
// to the group (its parameter 1 names it; false otherwise, nothing changed).
// An element already showing that frame of that group is left alone; with
// the sheet missing, the element's picture stays as it was.
bool select_element_frame(digit_group& group, screen_element& element, std::uint8_t frame);

}  // namespace tvl
