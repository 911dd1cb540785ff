/*
 * Supplies the default picture rows and resolves an id and a language to a message, giving an
 * empty entry for an unknown id or a message shown as a picture.
 */
#include "runtime/text/message_table.h"

#include "runtime/running_game_settings.h"

namespace tvl {

namespace {

constexpr std::array<message_picture, message_count> no_pictures{};

}  // namespace

std::span<const message_picture> builtin_message_pictures() { return no_pictures; }

message_entry message_text(std::uint32_t id, std::uint8_t language) {
    if (id >= message_count) return {};
    if (language == picture_language && message_pictures.has_picture(id)) return {};
    const auto* table = message_table_of(language);
    // Table 0 must exist, as it is the last resort and is dereferenced unchecked.
    if (!table) table = message_table_of(0);
    return (*table)[id];
}

message_entry message_text(std::uint32_t id) {
    return message_text(id, running_game_settings.text_language.load());
}

}  // namespace tvl
