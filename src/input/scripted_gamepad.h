#pragma once

#include <SDL3/SDL_gamepad.h>
#include <SDL3/SDL_joystick.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tvl {

// One command of a scripted gamepad: an axis moved or a button changed, in
// SDL's gamepad numbering.
struct scripted_gamepad_command {
    enum class kind : std::uint8_t { axis, button };
    kind what = kind::axis;
    int index = 0;
    int value = 0;
};

// A line "axis N VALUE" (N an SDL gamepad axis, VALUE -32768..32767) or
// "button N 0|1"; nothing for anything else.
std::optional<scripted_gamepad_command> parse_scripted_gamepad_line(std::string_view line);

// A virtual SDL gamepad that a test steers from outside the program: the
// program reads commands, one a line, from a file the test appends to (or a
// pipe it writes into) and sets the gamepad's axes and buttons. SDL then
// reports it as it reports any gamepad (left stick X steers, the triggers are
// the pedals), so the game is driven through the real input path. Only the
// end-to-end tests ask for it, through TARVOLT_SCRIPTED_GAMEPAD.
class scripted_gamepad {
public:
    // The gamepad the environment asks for, or none.
    static std::unique_ptr<scripted_gamepad> from_environment();

    // Attaches the virtual gamepad; throws std::runtime_error when SDL cannot,
    // or the command file cannot be opened.
    explicit scripted_gamepad(const std::filesystem::path& commands);
    ~scripted_gamepad();
    scripted_gamepad(const scripted_gamepad&) = delete;
    scripted_gamepad& operator=(const scripted_gamepad&) = delete;

    // Applies the whole lines written since the last call, in order; never
    // waits. SDL reads the virtual gamepad's buttons and axes as they stand
    // when it next updates its joysticks (once a frame), so a button or pedal
    // pressed and released again in one call would never be seen (a slow
    // frame on a loaded machine gathers a whole tap): the lines from a
    // button's second change on wait for the next call, and so does a line
    // that would put an axis moved in this call back where the call found it.
    // An axis that only moves on (steering following the road) takes its
    // newest value at once, so a writer faster than the frames builds no lag.
    void poll();

    SDL_JoystickID instance_id() const { return id_; }

private:
    using changed_buttons = std::bitset<SDL_GAMEPAD_BUTTON_COUNT>;
    using axis_values = std::array<int, SDL_GAMEPAD_AXIS_COUNT>;

    // Applies the line unless it changes a button that CHANGED already holds,
    // or moves an axis back to its value in FOUND after this call moved it
    // (false: the line waits); marks the button it changes.
    bool apply(std::string_view line, changed_buttons& changed, const axis_values& found);

    int fd_ = -1;
    SDL_JoystickID id_ = 0;
    SDL_Joystick* joystick_ = nullptr;
    std::string partial_;
    // Each axis as the lines last set it (a virtual axis starts at 0).
    axis_values axes_{};
    // Whole lines not applied yet.
    std::deque<std::string> waiting_;
};

}  // namespace tvl
