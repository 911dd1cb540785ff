#include "games/vennix/players/player_record.h"

#include "games/vennix/players/xor_fold.h"

#include <algorithm>

namespace tvl {

namespace {

std::uint64_t load_u64(const std::uint8_t* bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value |= std::uint64_t{bytes[i]} << (8 * i);
    }
    return value;
}

void zero_fill_after_terminator(std::uint8_t* field, std::size_t length) {
    std::uint8_t* end = field + length;
    std::uint8_t* terminator = std::find(field, end, std::uint8_t{0});
    std::fill(terminator, end, std::uint8_t{0});
}

}  // namespace

std::uint64_t player_record::check() const {
    return load_u64(bytes.data() + check_offset);
}

std::string_view player_record::name() const {
    const auto* first = reinterpret_cast<const char*>(bytes.data() + name_offset);
    const auto* end = std::find(first, first + name_bytes, '\0');
    return {first, static_cast<std::size_t>(end - first)};
}

player_number player_record::number() const {
    player_number number{};
    std::copy_n(bytes.begin() + number_offset, number.size(), number.begin());
    return number;
}

std::uint32_t player_record::last_used() const {
    const std::uint8_t* p = bytes.data() + last_used_offset;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void player_record::zero_fill_texts() {
    zero_fill_after_terminator(bytes.data() + name_offset, name_bytes);
    zero_fill_after_terminator(bytes.data() + number_offset, number_bytes);
}

void player_record::force_terminators() {
    bytes[name_offset + name_bytes - 1] = 0;
    bytes[number_offset + number_bytes - 1] = 0;
}

bool player_record::is_damaged() {
    zero_fill_texts();
    return check() != xor_fold8(std::span(bytes).subspan(8));
}

void player_record::seal() {
    zero_fill_texts();
    const std::uint64_t value = xor_fold8(std::span(bytes).subspan(8));
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[check_offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace tvl
