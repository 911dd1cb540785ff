#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/asset_refs.h"

namespace tvl {

// Limits of the catalogue format.
inline constexpr int max_catalog_name_length = 15;  // 16 bytes with the NUL
inline constexpr int max_parts_per_object = 4;
inline constexpr int max_catalog_entries = 4096;    // objects or textures of one folder

// One level-of-detail piece of an object, as stored in its object record.
struct part_descriptor {
    float distance = 0;
    std::int32_t flags = 0;
    std::int32_t vertex_count = 0;
    std::int32_t vertex_offset = 0;
    std::int32_t face_count = 0;
    std::int32_t face_offset = 0;
    std::int32_t vector_count = 0;
    std::int32_t vector_offset = 0;
};

struct object_record {
    model_ref ref;
    std::string name;
    float draw_distance = 0;
    std::uint16_t attachment_count = 0;
    std::int32_t first_attachment = 0;
    float radius = 0;
    std::vector<part_descriptor> parts;
};

struct texture_record {
    texture_ref ref;
    std::string name;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t first_level = 0;
    std::uint8_t last_level = 0;
    std::uint8_t format = 255;  // 255: no record filled the slot
    std::uint8_t extra_byte = 0;
    std::uint32_t texel_offset = 0;
    std::int32_t extra_word = 0;
    std::uint32_t colour_key = 0;
    std::array<std::uint8_t, 48> ncc{};
    std::uint8_t game = 0;
    std::uint8_t aspect = 255;
    float s_scale = 0;
    float t_scale = 0;
};

// Kept as read: bytes 6-7 are the callback number (bit 15 set: none).
struct attachment_record {
    std::array<std::uint8_t, 16> bytes{};

    std::uint16_t callback() const { return static_cast<std::uint16_t>(bytes[6] | (bytes[7] << 8)); }
    std::uint16_t word_at(int offset) const
    {
        return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    }
};

// Callback number of the attachments that mark finish-line faces.
inline constexpr std::uint16_t finish_line_callback = 21;

// Aspect code and coordinate scales of a width and height.
struct texture_aspect {
    std::uint8_t code;
    float s_scale;
    float t_scale;
};
texture_aspect aspect_of(unsigned width, unsigned height);

}  // namespace tvl
