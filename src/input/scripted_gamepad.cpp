/*
 * Turns text commands into the state of a virtual SDL gamepad. The constructor opens the command
 * source and attaches the gamepad. On each poll, the bytes read collect in partial_ until a
 * newline, whole lines join the waiting_ queue, and apply parses them one by one and sets the
 * virtual axis or button. A line that must wait stays at the front of the queue and holds back
 * those behind it, so commands never overtake each other.
 */
#include "input/scripted_gamepad.h"

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tvl {

namespace {

// A line longer than this is no command: it is dropped, not kept growing.
constexpr std::size_t longest_command = 256;
// Lines read but not applied yet beyond this are dropped: a writer far ahead
// of the frames does not grow the queue without end.
constexpr std::size_t longest_wait = 4096;

// Cuts the next word off the front of rest and leaves rest at the separator behind it. An empty
// result means no word is left; the parser relies on this both to notice a missing number and to
// refuse extra text.
std::string_view next_command_word(std::string_view& rest) {
    const std::size_t start = rest.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    // The last word has no separator after it, so the search gives npos and the minimum brings
    // that back to the length of rest.
    const std::size_t end = std::min(rest.find_first_of(" \t\r"), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

std::optional<int> command_number(std::string_view word) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The number must fill the whole word: "12x" stops at the x and is refused, as are an empty
    // word and a value too large for int.
    if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<scripted_gamepad_command> parse_scripted_gamepad_line(std::string_view line) {
    std::string_view rest = line;
    const std::string_view verb = next_command_word(rest);
    const std::optional<int> index = command_number(next_command_word(rest));
    const std::optional<int> value = command_number(next_command_word(rest));
    // By now verb, index and value have been taken in that order, so a fourth word means the line
    // has trailing text. The index is checked for being negative here, which leaves only the upper
    // bound to the two cases below.
    if (!index || !value || !next_command_word(rest).empty() || *index < 0) return std::nullopt;
    if (verb == "axis" && *index < SDL_GAMEPAD_AXIS_COUNT && *value >= SDL_JOYSTICK_AXIS_MIN &&
        *value <= SDL_JOYSTICK_AXIS_MAX)
        return scripted_gamepad_command{scripted_gamepad_command::kind::axis, *index, *value};
    if (verb == "button" && *index < SDL_GAMEPAD_BUTTON_COUNT && (*value == 0 || *value == 1))
        return scripted_gamepad_command{scripted_gamepad_command::kind::button, *index, *value};
    return std::nullopt;
}

std::unique_ptr<scripted_gamepad> scripted_gamepad::from_environment() {
    const char* path = std::getenv("TARVOLT_SCRIPTED_GAMEPAD");
    if (path == nullptr || *path == '\0') return nullptr;
    return std::make_unique<scripted_gamepad>(path);
}

scripted_gamepad::scripted_gamepad(const std::filesystem::path& commands) {
    // Non-blocking: a pipe without a writer yet must not hold the program.
    fd_ = ::open(commands.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        throw std::runtime_error("Scripted gamepad: cannot open " + commands.string() + ": " + std::strerror(errno));
    }
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = SDL_GAMEPAD_AXIS_COUNT;
    desc.nbuttons = SDL_GAMEPAD_BUTTON_COUNT;
    desc.name = "Tarvolt Scripted Gamepad";
    id_ = SDL_AttachVirtualJoystick(&desc);
    if (id_ != 0) joystick_ = SDL_OpenJoystick(id_);
    if (joystick_ == nullptr) {
        // The text is copied before the cleanup, since a later SDL call may replace it. The
        // destructor does not run when a constructor throws, so the joystick and the descriptor
        // are released by hand.
        const std::string error = SDL_GetError();
        if (id_ != 0) SDL_DetachVirtualJoystick(id_);
        ::close(fd_);
        throw std::runtime_error("Scripted gamepad: SDL could not attach it: " + error);
    }
    spdlog::info("Scripted gamepad attached ({}), commands from {}", id_, commands.string());
}

scripted_gamepad::~scripted_gamepad() {
    SDL_CloseJoystick(joystick_);
    SDL_DetachVirtualJoystick(id_);
    ::close(fd_);
}

void scripted_gamepad::poll() {
    char buffer[1024];
    while (true) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got <= 0) break;  // nothing more for now (or no writer yet)
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] == '\n') {
                if (waiting_.size() < longest_wait) {
                    waiting_.push_back(std::move(partial_));
                } else {
                    spdlog::warn("Scripted gamepad: more than {} commands wait; a line was dropped", longest_wait);
                }
                // A string that was moved from has an unspecified value, so it is cleared before
                // the next line collects in it.
                partial_.clear();
            } else if (partial_.size() < longest_command) {
                partial_ += buffer[i];
            }
        }
    }
    changed_buttons changed;
    // The axes as they stood before this call's lines; apply compares against this copy while it
    // changes axes_.
    const axis_values found = axes_;
    while (!waiting_.empty() && apply(waiting_.front(), changed, found)) waiting_.pop_front();
}

bool scripted_gamepad::apply(std::string_view line, changed_buttons& changed, const axis_values& found) {
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return true;
    const std::optional<scripted_gamepad_command> command = parse_scripted_gamepad_line(line);
    if (!command) {
        spdlog::warn("Scripted gamepad: ignored the line \"{}\"", line);
        return true;
    }
    const auto index = static_cast<std::size_t>(command->index);
    if (command->what == scripted_gamepad_command::kind::axis) {
        int& axis = axes_[index];
        // With the axis at 0, "axis 4 32767" followed by "axis 4 0" applies the first line and
        // holds the second. At the next poll the found value is 32767, so the 0 goes through.
        if (axis != found[index] && command->value == found[index]) return false;
        axis = command->value;
        SDL_SetJoystickVirtualAxis(joystick_, command->index, static_cast<Sint16>(command->value));
        return true;
    }
    // "button 0 1" and "button 0 0" read together take two polls: the bit set by the press stops
    // the release until the next call starts with an empty set.
    if (changed.test(index)) return false;
    changed.set(index);
    SDL_SetJoystickVirtualButton(joystick_, command->index, command->value != 0);
    return true;
}

}  // namespace tvl
