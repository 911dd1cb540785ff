#pragma once

#include <array>
#include <cstdint>

namespace tvl {

struct vennix_flow;
struct vennix_settings;

// The race's keypad commands besides the cheat table: three direct handling
// codes (handlings 0, 1, 2), two end-race codes and the mirror-track code.
// This program's own values with the digit counts the game expects.
struct race_keypad_codes {
    std::array<std::uint32_t, 3> direct_handling{271828, 14142135, 1732051};  // 6, 8, 7 digits
    std::array<std::uint32_t, 2> end_race{9876, 8675309};                      // 4, 7 digits
    std::uint32_t mirror = 747;                                                // 3 digits
};
inline constexpr race_keypad_codes race_codes{};

// The handling blocks of handlings 0-9 (17 values each).
extern const std::array<std::array<float, 17>, 10> handling_table;

// This frame's entered code during a race: end-race codes, the general
// modifiers (entries 6-9 of the cheat table). Not in a demo race.
void handle_race_codes(vennix_flow& flow, vennix_settings* settings);
// The handling codes (only while the ready mask is 1): direct codes and the
// car-modifier entries 0-5, which unlock and show their message.
void handle_handling_codes(vennix_flow& flow, vennix_settings* settings);
// Handling h given to the player's car; the race no longer counts for records.
void apply_handling(vennix_flow& flow, std::uint8_t handling);
// The cheat message record set for a code, with its cue (4118 for kind 2, else 20).
void show_cheat_message(vennix_flow& flow, std::uint32_t code, std::int32_t kind);
// The mirror-track code in state 8 flips the mirrored track.
void apply_mirror_code(vennix_flow& flow);
// The enabled cheats applied at a race's start (not in a demo race).
void apply_enabled_cheats(vennix_flow& flow, const vennix_settings& settings);

}  // namespace tvl
