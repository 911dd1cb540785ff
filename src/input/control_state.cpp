/*
 * Records presses and releases of controls as held masks and edge masks. A press sets held and
 * pressed, a release drops held and sets released, and the edge bits stay until clear_edges, so a
 * tap shorter than a frame still shows. Ids out of range map to bit 0 and set nothing.
 */
#include "input/control_state.h"

#include "input/profiles/control_ids.h"

namespace tvl {

void press_menu(control_state& state, std::uint32_t id) {
    const auto bit = menu_bit(id);
    state.menu.held |= bit;
    state.menu.pressed |= bit;
}

void release_menu(control_state& state, std::uint32_t id) {
    const auto bit = menu_bit(id);
    // Id 2 gives 0x7F ^ 0x04 = 0x7B, which keeps the other six menu bits.
    state.menu.held &= static_cast<std::uint16_t>(0x7F ^ bit);
    state.menu.released |= bit;
}

void press_game(control_state& state, std::uint32_t id) {
    const auto bit = game_bit(id);
    state.game_held |= bit;
    state.game_pressed |= bit;
}

void release_game(control_state& state, std::uint32_t id) {
    const auto bit = game_bit(id);
    state.game_held &= ~bit;
    state.game_released |= bit;
}

void apply_digital_pedals(control_state& state) {
    struct pedal {
        std::uint32_t control;
        analog_slot slot;
    };
    constexpr pedal pedals[] = {{game_control::accelerator, analog_accelerator},
                                {game_control::brake, analog_brake},
                                {game_control::clutch, analog_clutch}};
    for (const auto& p : pedals) {
        const std::uint64_t bit = game_bit(p.control);
        // Edges drive the pedals, so this has to run before clear_edges. Without an edge the slot
        // keeps its value, which leaves an analog pedal alone.
        if (state.game_pressed & bit) {
            state.analog[p.slot] = 1.0f;
        } else if (state.game_released & bit) {
            state.analog[p.slot] = 0.0f;
        } else {
            continue;
        }
        state.analog_updated |= static_cast<std::uint8_t>(1u << p.slot);
    }
}

} // namespace tvl
