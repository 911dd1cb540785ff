#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "games/vennix/players/player_record.h"
#include "games/vennix/players/race_tag.h"

namespace tvl {

// The verification code of a fast time: a short text a player can copy from
// the score table so that someone outside the game, with the same alphabet,
// can check the result. Nothing in the program compares it.

// The code's 41 digits, least significant first in a code.
inline constexpr std::string_view score_code_alphabet = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ#+-=*<>";
static_assert(score_code_alphabet.size() == 41);

using score_code_message = std::array<std::uint8_t, 36>;
// The zero-terminated code text.
using score_code_text = std::array<char, 32>;

// The 36 bytes the code is a digest of, for an entry of a score column
// (0 race time, 1 best lap, 2 mileage, 3 coins or wins).
score_code_message build_score_code_message(const player_number& number, race_tag tag, std::int32_t value,
                                            unsigned column_kind);

// SHA-1 of the bytes.
std::array<std::uint8_t, 20> sha1_digest(std::span<const std::uint8_t> bytes);

// The digits of the digest's first four bytes (big-endian), base 41, least
// significant first, no leading zero digits; 0 gives the empty text.
score_code_text score_code_of(const score_code_message& message);

}  // namespace tvl
