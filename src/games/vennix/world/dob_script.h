#pragma once

#include <optional>
#include <string_view>

#include "games/vennix/world/dob_records.h"

// The words dob scripts share: the tokenizer, the number rule and the motion
// keywords (the track's dobs file and the cars' own files use them alike).

namespace tvl {

// Splits a script at any of ":=# \t\r\n"; runs of them count as one.
class script_tokens {
public:
    explicit script_tokens(std::string_view text) : text_(text) {}

    // The next token; none at the end.
    std::optional<std::string_view> next();
    // The next token when it counts as a number (looks_like_number), taken;
    // otherwise nothing is taken.
    std::optional<float> next_number();
    // The next token read as a number whatever it is (a word reads 0);
    // none at the end.
    std::optional<float> next_as_number();
    // Gives back the token just taken, to be read again.
    void put_back() { at_ = last_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t last_ = 0;
};

// A token counts as a number when its first character's code is at most
// that of '9' (digits, '-', '+', '.').
bool looks_like_number(std::string_view token);
// The decimal floating-point number a token starts with; 0 when it starts
// with none or reads as infinite or not a number.
float read_number(std::string_view token);

// A float as a whole count, saturated (NaN gives 0).
std::int32_t whole_number(double value);

// Reads a motion keyword ("spinx", "spiny", "spinz", "followx", "followy",
// "followz", "follow-z", "segment", "flipbook") with its numbers into the
// dob; false when the token is none of them. Invalid numbers throw
// std::runtime_error "dob({}): invalid distance: {:f}" or "dob({}): invalid
// acceleration: {:f}" with `name`.
bool read_motion_keyword(std::string_view keyword, script_tokens& tokens, dob& d, std::string_view name);

// A coin's turn: about row 1, twice a second, looping.
void make_coin_spin(dob& d);

}  // namespace tvl
