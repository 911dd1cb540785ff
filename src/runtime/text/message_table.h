#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "assets/asset_refs.h"

namespace tvl {

// One fixed text of the second game in one language; a size scale of 0
// counts as 1 (it widens or narrows the glyphs of that text only).
struct message_entry {
    std::string_view text;
    float size_scale = 0.0f;
};

inline constexpr std::size_t message_count = 117;
// The id that draws nothing.
inline constexpr std::uint32_t no_message = 255;
// The text language whose messages are pictures.
inline constexpr std::uint8_t picture_language = 4;

// The table of a text language (0 English, 1 French, 2 German, 3 Italian,
// 5 Spanish); null for the picture language and unknown languages.
const std::array<message_entry, message_count>* message_table_of(std::uint8_t language);

// One message drawn as a picture in the picture language: the picture's
// texture name (empty: none), whether the message has no picture (then it
// shows the English text), the edition it belongs to (1: every edition), the
// count written before it, and its placement.
struct message_picture {
    std::string_view name;
    std::uint8_t no_picture = 0;
    std::uint8_t edition = 1;
    std::int16_t number_prefix = 0;
    float y_offset = 0.0f;
    float scale = 0.0f;
    float x_offset = 0.0f;
};

// What the game found of a picture when it loaded its set: the texture
// ((0, 0) or invalid: not loaded), width over height, half width and half
// height.
struct message_picture_slot {
    texture_ref texture{0, 0};
    float extent = 0.0f;
    float half_width = 0.0f;
    float half_height = 0.0f;
};

// The picture rows (one per message id) and their slots. The built-in rows
// name no pictures, so every message keeps its English text until the game
// installs rows of its own.
struct message_picture_set {
    std::span<const message_picture> rows;
    std::array<message_picture_slot, message_count> slots{};

    // The row of an id, or null.
    const message_picture* row(std::uint32_t id) const {
        return id < rows.size() && id < message_count ? &rows[id] : nullptr;
    }
    // Whether the id is drawn as a picture rather than as text.
    bool has_picture(std::uint32_t id) const {
        const message_picture* r = row(id);
        return r && !r->name.empty() && r->no_picture == 0;
    }
};

std::span<const message_picture> builtin_message_pictures();

inline message_picture_set message_pictures{builtin_message_pictures(), {}};
// The running edition, compared with a picture row's edition.
inline std::uint8_t running_edition = 1;

// The text of a message in the current text language: the English text in
// the picture language for a message without a picture, empty for one with a
// picture and for an unknown id.
message_entry message_text(std::uint32_t id);
message_entry message_text(std::uint32_t id, std::uint8_t language);

}  // namespace tvl
