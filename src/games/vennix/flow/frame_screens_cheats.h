#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tvl {

class overlay_draw_list;
struct race_modifiers;

// The cheats active in the coming race, shown while the countdown runs and
// for 2.5 s after it (the countdown display stamps it each frame).
struct active_cheat_list_state {
    std::array<std::string, 5> names;
    std::uint64_t count = 0;
    std::uint8_t mode = 0;  // 1 once built
    double stamp_ms = 0.0;
    bool present = false;
};
inline active_cheat_list_state active_cheat_list;

// The countdown display's stamp: the list shows from now.
void stamp_active_cheat_list(active_cheat_list_state& list, double now_ms);

// Fills the names in cheat-table order: the handling code of the car's
// handling preset (when one was given), then the race modifiers switched on.
void build_active_cheat_list(active_cheat_list_state& list, bool handling_set, std::uint8_t handling,
                             const race_modifiers& modifiers);

// The list in states 8, 13 and 14 while present; in any other state (or
// once faded) a built list is emptied.
void draw_active_cheat_list(overlay_draw_list& list, active_cheat_list_state& cheats, std::uint16_t state,
                            double now_ms, bool original_font, bool handling_set, std::uint8_t handling,
                            const race_modifiers& modifiers);

}  // namespace tvl
