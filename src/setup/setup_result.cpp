/*
 * Builds and reads the records that carry text to the wizard, with inline_length telling which
 * union member holds the text.
 */
#include "setup/setup_result.h"

#include <algorithm>

namespace tvl {

setup_result setup_result::with_copy(std::int16_t slot, std::uint8_t kind, std::string_view text) {
    setup_result record;
    record.slot = slot;
    record.kind = kind;
    // Longer text is cut: 200 characters become 127.
    const std::size_t length = std::min(text.size(), inline_capacity);
    if (length == 0) {
        // A zero inline_length sends text() to text_ref, so that member must be set even for empty
        // text.
        record.text_ref = {0, nullptr};
        return record;
    }
    std::copy_n(text.data(), length, record.inline_text);
    record.inline_length = length;
    return record;
}

setup_result setup_result::with_literal(std::int16_t slot, std::uint8_t kind,
                                        std::string_view literal) {
    setup_result record;
    record.slot = slot;
    record.kind = kind;
    // inline_length stays 0 from the constructor, which selects text_ref.
    record.text_ref = {literal.size(), literal.data()};
    return record;
}

std::string_view setup_result::text() const {
    if (inline_length != 0) {
        return {inline_text, std::min<std::uint64_t>(inline_length, inline_capacity)};
    }
    if (text_ref.length == 0 || text_ref.characters == nullptr) {
        return {};
    }
    return {text_ref.characters, static_cast<std::size_t>(text_ref.length)};
}

}  // namespace tvl
