#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_set>

namespace tvl {

// The second game's cheat codes, typed on the number pad (or, in the
// settings, as the code or the name). Entries 0 to 5 modify the car (the
// handling they select), 6 to 9 the race. Names, descriptions and the
// messages a race shows when a code is typed are this program's own plain
// texts; a name holds only what the settings' code field accepts (A-Z, 0-9),
// at most 10 characters.
struct cheat_code_entry {
    std::uint32_t code;
    std::uint8_t handling;  // car handling it selects, or no_handling
    std::uint8_t digits;
    std::string_view name;
    std::string_view description;
    std::string_view message;
};

inline constexpr std::uint8_t no_handling = 255;
inline constexpr std::size_t car_modifier_count = 6;

inline constexpr std::array<cheat_code_entry, 10> cheat_code_table = {{
    {31415926, 4, 8, "HANDLING1", "Replaces the selected handling with special handling 1.", "SPECIAL HANDLING 1"},
    {27182818, 5, 8, "HANDLING2", "Replaces the selected handling with special handling 2.", "SPECIAL HANDLING 2"},
    {1618033, 6, 7, "HANDLING3", "Replaces the selected handling with special handling 3.", "SPECIAL HANDLING 3"},
    {141421, 7, 6, "HANDLING4", "Replaces the selected handling with special handling 4.", "SPECIAL HANDLING 4"},
    {1732050, 8, 7, "HANDLING5", "Replaces the selected handling with special handling 5.", "SPECIAL HANDLING 5"},
    {2236067, 9, 7, "HANDLING6", "Replaces the selected handling with special handling 6.", "SPECIAL HANDLING 6"},
    {3162277660u, no_handling, 10, "NORESET", "The car is not put back on the road automatically.", "NO AUTOMATIC RESET"},
    {577215664, no_handling, 9, "NOCRASH", "Landings and hits never end in a crash.", "NO CRASHES"},
    {693147, no_handling, 6, "PHYSICS", "Changes how every car in the race moves.", "PHYSICS MODIFIER"},
    {12020569, no_handling, 8, "NOTIMER", "The race clock never runs out.", "UNLIMITED TIME"},
}};

using cheat_code_set = std::unordered_set<std::uint32_t>;

bool is_cheat_code(std::uint32_t code);

// Removes every value that is not one of the table's codes.
void filter_cheat_codes(cheat_code_set& codes);

}  // namespace tvl
