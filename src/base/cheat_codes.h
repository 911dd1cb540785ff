#pragma once

#include <array>
#include <cstdint>
#include <unordered_set>

namespace tvl {

// The second game's cheat codes, typed on the number pad. The game's race
// code adds its own handling of them; the settings need only the values.
struct cheat_code_entry {
    std::uint32_t code;
    std::uint8_t handling;  // car handling it selects, or no_handling
    std::uint8_t digits;
};

inline constexpr std::uint8_t no_handling = 255;

inline constexpr std::array<cheat_code_entry, 10> cheat_code_table = {{
    {31415926, 4, 8},
    {27182818, 5, 8},
    {1618033, 6, 7},
    {141421, 7, 6},
    {1732050, 8, 7},
    {2236067, 9, 7},
    {3162277660u, no_handling, 10},  // no automatic reset
    {577215664, no_handling, 9},     // no crash
    {693147, no_handling, 6},        // physics modifier
    {12020569, no_handling, 8},      // unlimited time
}};

using cheat_code_set = std::unordered_set<std::uint32_t>;

bool is_cheat_code(std::uint32_t code);

// Removes every value that is not one of the table's codes.
void filter_cheat_codes(cheat_code_set& codes);

}  // namespace tvl
