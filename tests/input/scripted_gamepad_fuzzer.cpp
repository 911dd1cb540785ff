// Reads arbitrary bytes as the scripted gamepad's command file, one command a
// line: no crash, only commands within SDL's gamepad numbering are taken, and
// each one taken reads back alike from its plain form.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_joystick.h>

#include "input/scripted_gamepad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using command = tvl::scripted_gamepad_command;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));

        const std::optional<command> got = tvl::parse_scripted_gamepad_line(line);
        if (!got) continue;
        const bool axis = got->what == command::kind::axis;
        const int count = axis ? static_cast<int>(SDL_GAMEPAD_AXIS_COUNT) : static_cast<int>(SDL_GAMEPAD_BUTTON_COUNT);
        if (got->index < 0 || got->index >= count) __builtin_trap();
        if (axis ? got->value < SDL_JOYSTICK_AXIS_MIN || got->value > SDL_JOYSTICK_AXIS_MAX
                 : got->value != 0 && got->value != 1) {
            __builtin_trap();
        }
        const std::string plain =
            std::string(axis ? "axis " : "button ") + std::to_string(got->index) + " " + std::to_string(got->value);
        const std::optional<command> again = tvl::parse_scripted_gamepad_line(plain);
        if (!again || again->what != got->what || again->index != got->index || again->value != got->value) {
            __builtin_trap();
        }
    }
    return 0;
}
