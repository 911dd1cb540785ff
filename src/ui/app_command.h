#pragma once

#include <bit>
#include <cstdint>
#include <deque>
#include <optional>

namespace tvl {

// What a UI button asks the main loop to do. The numbers are stored in the
// command words, so they never change.
enum class app_command_code : std::uint8_t {
    quit = 0,
    set_theme = 1,
    select_game = 2,
    open_screen = 3,
    close_screen = 4,
    request_close_screen = 5,
    set_interface_scale = 6,
    abort_race = 7,
};

inline constexpr std::uint8_t last_app_command = 7;

// One 8-byte command word: byte 0 the command, byte 1 always 1, bytes 2-3
// zero, bytes 4-7 the argument.
using app_command = std::uint64_t;

constexpr app_command make_app_command(app_command_code code, std::uint32_t argument = 0) {
    return static_cast<std::uint64_t>(code) | (std::uint64_t{1} << 8) | (static_cast<std::uint64_t>(argument) << 32);
}

constexpr app_command make_scale_command(float scale) {
    return make_app_command(app_command_code::set_interface_scale, std::bit_cast<std::uint32_t>(scale));
}

constexpr std::uint8_t app_command_byte(app_command word) { return static_cast<std::uint8_t>(word & 0xFF); }
constexpr std::uint32_t app_command_argument(app_command word) { return static_cast<std::uint32_t>(word >> 32); }
constexpr float app_command_float(app_command word) { return std::bit_cast<float>(app_command_argument(word)); }

// First in, first out; filled by screens while they draw, emptied by the main loop.
class app_command_queue {
public:
    void push(app_command word) { words_.push_back(word); }
    void push(app_command_code code, std::uint32_t argument = 0) { push(make_app_command(code, argument)); }
    std::optional<app_command> pop() {
        if (words_.empty()) return std::nullopt;
        app_command word = words_.front();
        words_.pop_front();
        return word;
    }
    bool empty() const { return words_.empty(); }
    std::size_t size() const { return words_.size(); }

private:
    std::deque<app_command> words_;
};

}  // namespace tvl
