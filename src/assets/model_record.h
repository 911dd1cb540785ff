/*
 * Plain data for a decoded model: a record owns its parts, and each part owns its vertices, faces
 * and normals.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "assets/asset_refs.h"

namespace tvl {

struct model_vertex {
    float x = 0, y = 0, z = 0;
    float s = 0, t = 0;
    // Not 0 in the first game when the vertex is drawn as a copy of an earlier one.
    std::int16_t reference = 0;
    std::uint32_t colour = 0;  // 0xAARRGGBB
};

struct model_face {
    std::uint16_t a = 0, b = 0, c = 0;
    std::uint16_t texture = 0;
};

struct model_part {
    float distance = 0;  // squared for the first game's parts
    std::uint16_t flags = 0;
    std::uint8_t game = 0;
    std::vector<model_vertex> vertices;
    std::vector<model_face> faces;
    std::vector<std::array<float, 3>> vectors;  // one per vertex, or none
};

struct model_record {
    model_ref ref;  // {-1, -1} while unread
    // Not owned; read_model points it at the loader's string.
    const std::string* folder = nullptr;
    std::string name;
    float draw_distance = 0;
    std::uint8_t game = 0;
    // 1 when bit 0 is set in some part's flags.
    std::uint8_t has_flagged_part = 0;
    std::uint16_t attachment_count = 0;
    std::int32_t first_attachment = 0;
    float radius = 0;
    std::vector<model_part> parts;
};

}  // namespace tvl
