#pragma once

#include <cstdint>

struct ImFont;

namespace tvl {

// The seven fonts of the interface, rebuilt with the style whenever the
// interface scale changes. Pointers into ImGui's font atlas.
struct ui_fonts {
    ImFont* body = nullptr;     // the default font
    ImFont* bold = nullptr;     // window titles
    ImFont* heading = nullptr;  // big buttons and headings
    ImFont* title = nullptr;
    ImFont* mono = nullptr;     // text viewers and numbers
    ImFont* icons = nullptr;    // program icon codes U+E900..U+E979
    ImFont* prompts = nullptr;  // input prompt codes U+E900..U+EBF5
};

// Sizes that screens use, recomputed from the interface scale.
struct ui_metrics {
    float tab_frame_padding[2] = {10, 5};
    float marker_frame_padding[2] = {4, 5};
    float dialog_button_size[2] = {140, 34};
    float action_button_size[2] = {120, 34};
    float logo_size[2] = {256, 256};
};

}  // namespace tvl
