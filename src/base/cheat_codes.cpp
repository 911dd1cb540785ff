/*
 * Checks codes against cheat_code_table by linear scan; filtering a set repeats that scan for each
 * element and erases the misses in place.
 */
#include "base/cheat_codes.h"

#include <algorithm>

namespace tvl {

bool is_cheat_code(std::uint32_t code) {
    return std::any_of(cheat_code_table.begin(), cheat_code_table.end(),
                       [code](const cheat_code_entry& entry) { return entry.code == code; });
}

void filter_cheat_codes(cheat_code_set& codes) { std::erase_if(codes, [](std::uint32_t code) { return !is_cheat_code(code); }); }

}  // namespace tvl
