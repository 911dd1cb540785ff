#pragma once

#include <cstdint>
#include <string_view>

namespace tvl {

// The 64-bit hash of a number typed on the keypad (digits only; any other
// character gives no hash, reported as false).
bool hash_keypad_text(std::string_view digits, std::uint64_t& hash);

// The built-in player name stored for a typed number, or "" when none is.
std::string_view lookup_hashed_text(std::string_view digits);

}  // namespace tvl
