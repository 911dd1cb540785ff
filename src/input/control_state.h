#pragma once

#include "input/relaxed.h"

#include <array>
#include <cstdint>

namespace tvl {

// Analog slots, in the order of axis targets.
enum analog_slot : std::size_t { analog_accelerator = 0, analog_brake = 1, analog_clutch = 2, analog_steering = 3 };

struct menu_masks {
    relaxed<std::uint16_t> held;
    relaxed<std::uint16_t> pressed;
    relaxed<std::uint16_t> released;

    void clear_edges() {
        pressed = 0;
        released = 0;
    }
    void clear() {
        held = 0;
        clear_edges();
    }
};

// One device's controls as its events left them.
struct control_state {
    relaxed<std::uint8_t> analog_updated; // bit n: analog slot n written since the last clear
    std::array<relaxed<float>, 4> analog{};
    relaxed<std::uint64_t> game_held;
    relaxed<std::uint64_t> game_pressed;
    relaxed<std::uint64_t> game_released;
    menu_masks menu;
    menu_masks menu2; // no device sets it; merged and cleared like the first
    // Force strength in percent of the three levels a game can select.
    std::array<relaxed<float>, 3> force_levels{60.0f, 80.0f, 100.0f};

    // The per-frame clear of everything that reports a change.
    void clear_edges() {
        game_pressed = 0;
        game_released = 0;
        menu.clear_edges();
        menu2.clear_edges();
        analog_updated = 0;
    }
};

// Bit of a menu id 0..6, else 0.
constexpr std::uint16_t menu_bit(std::uint32_t id) { return id <= 6 ? static_cast<std::uint16_t>(1u << id) : 0; }
// Bit of a game id 0..31, else 0.
constexpr std::uint64_t game_bit(std::uint32_t id) { return id <= 31 ? std::uint64_t{1} << id : 0; }

void press_menu(control_state& state, std::uint32_t id);
// Also clears every held bit above 6.
void release_menu(control_state& state, std::uint32_t id);
void press_game(control_state& state, std::uint32_t id);
void release_game(control_state& state, std::uint32_t id);
// Digital pedal rule after a button or key that went through a game binding.
void apply_digital_pedals(control_state& state);

} // namespace tvl
