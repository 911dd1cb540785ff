#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/app_command.h"
#include "ui/ui_fonts.h"

namespace tvl {

class ui_host;

// The block every screen and settings page keeps a pointer to.
struct ui_shared {
    app_command_queue* commands = nullptr;
    const std::vector<std::uint8_t>* stack = nullptr;  // open screens, bottom first
    ui_host* host = nullptr;
    ui_fonts fonts;
    ui_metrics metrics;
    // The back-end's texture handles of the two logos (null without a renderer).
    void* images[2] = {nullptr, nullptr};
    float scale = 1.0f;
    // Colour theme whose table is in the style (0 launcher, 1 and 2 the games).
    std::uint8_t theme = 0;
    // UI time of the last pointer motion or game selection, in seconds.
    double last_pointer_time = 0.0;
    // The colour (RGB, 0 to 1) a screen covering the whole window asks the
    // frame to be cleared to, in place of a full-window background of its own
    // (the main menu's): a clear costs a software renderer far less than a
    // window-sized blended quad. Emptied as each frame begins.
    std::optional<std::array<float, 3>> backdrop;

    void push(app_command_code code, std::uint32_t argument = 0) const { commands->push(code, argument); }
    // Top of the open-screen stack, or 255 when it is empty.
    std::uint8_t top_screen_id() const { return stack->empty() ? 255 : stack->back(); }
};

}  // namespace tvl
