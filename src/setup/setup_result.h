#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace tvl {

// A row state or the name of the file being extracted, posted by a setup job
// to the wizard. Fixed size and trivially copyable, so queueing never allocates.
struct setup_result {
    static constexpr std::uint8_t kind_none = 0;
    static constexpr std::uint8_t kind_invalid = 1;
    static constexpr std::uint8_t kind_verifying = 2;
    static constexpr std::uint8_t kind_valid = 3;
    static constexpr std::uint8_t kind_current_item = 4;
    static constexpr std::size_t inline_capacity = 127;

    struct text_reference {
        std::uint64_t length;
        const char* characters;
    };

    std::int16_t slot = 0;
    std::uint8_t kind = 0;
    // The serial number of the check that posted it (0: none); the wizard
    // drops a row state whose slot was cleared after that check began.
    std::uint64_t job = 0;
    // Length of inline_text; 0 means the text is text_ref.
    std::uint64_t inline_length = 0;
    union {
        char inline_text[inline_capacity + 1];
        text_reference text_ref;
    };

    setup_result() : inline_text{} {}

    // A record holding up to 127 characters of `text` in place.
    static setup_result with_copy(std::int16_t slot, std::uint8_t kind, std::string_view text);
    // A record pointing at text that lives as long as the program.
    static setup_result with_literal(std::int16_t slot, std::uint8_t kind, std::string_view literal);

    std::string_view text() const;
};

static_assert(std::is_trivially_copyable_v<setup_result>);
static_assert(std::is_trivially_destructible_v<setup_result>);

}  // namespace tvl
