/*
 * Flips the hidden flags of the loaded phantom slots on a button press or a keypad code. The
 * all-ghosts path runs first and returns, so a group code entered in the same call as the button
 * is ignored. Empty slots are passed over in both paths.
 */
#include "games/vennix/race/ghost_visibility.h"

#include <algorithm>
#include <array>

#include "games/vennix/race/phantom_cars.h"

namespace tvl {

namespace {

constexpr std::uint32_t all_ghosts_code = 86;

// The keypad codes that flip one group of ghost kinds each.
struct ghost_group_code {
    std::uint32_t code;
    std::uint8_t first_kind, last_kind;  // a range of kinds
    std::uint8_t extra_kind;             // and one more (0: none)
};

constexpr std::array<ghost_group_code, 4> ghost_group_codes{{
    {87, phantom_best, phantom_best, 0},
    {88, phantom_second, phantom_second, 0},
    {89, phantom_trial_first, phantom_trial_last, phantom_recent},
    {90, phantom_free, phantom_free, phantom_qualify},
}};

bool in_group(const ghost_group_code& g, std::uint8_t kind) {
    return (kind >= g.first_kind && kind <= g.last_kind) || (g.extra_kind != 0 && kind == g.extra_kind);
}

}  // namespace

void apply_ghost_visibility(phantom_state& state, bool button_pressed, std::uint32_t entered_code) {
    const std::size_t count = std::min(state.loaded, state.slots.size());
    if (button_pressed || entered_code == all_ghosts_code) {
        // The shared flag is copied into the slots rather than each slot flipped, so ghosts that
        // group codes left out of step line up again.
        state.ghosts_hidden = state.ghosts_hidden != 0 ? 0 : 1;
        for (std::size_t i = 0; i < count; ++i)
            if (phantom_slot* slot = state.slots[i].get(); slot != nullptr && slot->kind != phantom_clamp)
                slot->hidden = state.ghosts_hidden;
        return;
    }
    const auto group = std::find_if(ghost_group_codes.begin(), ghost_group_codes.end(),
                                    [&](const ghost_group_code& g) { return g.code == entered_code; });
    if (group == ghost_group_codes.end()) return;
    // Here each slot flips by itself and ghosts_hidden stays as it is: in a group with one ghost
    // hidden and one shown, the two swap.
    for (std::size_t i = 0; i < count; ++i)
        if (phantom_slot* slot = state.slots[i].get(); slot != nullptr && in_group(*group, slot->kind))
            slot->hidden = slot->hidden != 0 ? 0 : 1;
}

}  // namespace tvl
