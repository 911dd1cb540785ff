#pragma once

// Builds one data folder's objects.rom / textures.rom pair: textures painted
// from pictures and encoded in a chosen texel format, and objects made of
// simple meshes whose texture coordinates are given across each texture
// (0 to 1) and stored on the file's scale.

#include "fixtures/catalog_writer.h"
#include "synthetic/pictures.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::synthetic {

// Sampler bits of a texture record's extra word: linear filtering, and
// clamping at the edges in u and v.
inline constexpr std::int32_t sampler_linear = 0x02;
inline constexpr std::int32_t sampler_clamp = 0xC0;

struct mesh_vertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{0, 0, 1};
    float u = 0, v = 0;  // 0 to 1 across the texture
};

struct mesh_triangle {
    std::uint16_t a = 0, b = 0, c = 0;
    std::uint16_t texture = 0;  // index in the folder's texture list
};

// One part (one level of detail or piece) of an object.
struct mesh {
    std::vector<mesh_vertex> vertices;
    std::vector<mesh_triangle> triangles;
    float distance = 0;  // level-of-detail distance
    std::uint32_t colour = 0xFFFFFFFF;  // second game's vertex colour (ARGB)

    // Appends another mesh's vertices and triangles.
    void append(const mesh& other);
    float radius() const;  // farthest vertex from the origin
};

class catalogue_builder {
public:
    // A mirrored folder stores every object with the drawing x negated, as
    // the first game's mirrored tracks are.
    explicit catalogue_builder(int game, bool mirrored = false) : mirrored_(mirrored) { description_.game = game; }
    int game() const { return description_.game; }

    // Adds a texture encoded in `format` with `levels` levels; returns its
    // index. Sides are powers of two up to 256.
    std::uint16_t texture(std::string name, const rgba_image& picture, std::uint8_t format = 10, int levels = 1,
                          std::int32_t extra_word = sampler_linear, std::uint32_t colour_key = 0);
    // A labelled checker texture of the name's colour.
    std::uint16_t labelled_texture(std::string name, std::uint16_t width, std::uint16_t height,
                                   std::uint8_t format = 10, int levels = 1, std::string_view label = {});
    // Index of a texture added before; throws when absent.
    std::uint16_t texture_index(std::string_view name) const;
    std::size_t texture_count() const { return description_.textures.size(); }

    // Adds an object of one or more parts (at most four).
    void object(std::string name, const std::vector<mesh>& parts, float draw_distance = 4000.0f,
                std::uint16_t attachment_count = 0, std::int16_t first_attachment = 0);
    std::size_t object_count() const { return description_.objects.size(); }
    void attachment(const std::array<std::uint8_t, 16>& record) { description_.attachments.push_back(record); }
    std::size_t attachment_count() const { return description_.attachments.size(); }

    fixtures::catalog_files build() const { return fixtures::build_catalog(description_); }

private:
    fixtures::fixture_part to_part(const mesh& m) const;

    bool mirrored_ = false;
    fixtures::catalog_description description_;
    std::map<std::string, std::uint16_t, std::less<>> texture_indices_;
};

// Meshes are built in a model frame of x forward, y to the left and z up, in
// world units; catalogues and world files hold the scene's drawing axes
// (x to the right, y up, z forward).
std::array<float, 3> to_drawing_axes(std::array<float, 3> p);
std::array<float, 3> from_drawing_axes(std::array<float, 3> d);

// A box centred at `centre` with the given sizes, one texture on every side.
mesh box_mesh(std::array<float, 3> centre, std::array<float, 3> size, std::uint16_t texture);
// An upright rectangle facing -y (and +y: both sides), centred at `centre`.
mesh panel_mesh(std::array<float, 3> centre, float width, float height, std::uint16_t texture);
// A flat rectangle lying at height z, centred at (x, y).
mesh floor_mesh(float x, float y, float z, float width, float length, std::uint16_t texture);
// A wheel: an eight-sided prism around the y axis.
mesh wheel_mesh(std::array<float, 3> centre, float radius, float width, std::uint16_t texture);

}  // namespace tvl::synthetic
