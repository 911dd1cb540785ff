/*
 * Turns painted pictures and small meshes into catalogue records, which build() then writes out.
 * Data flows one way: texture() checks and encodes a picture and returns its index, mesh triangles
 * carry that index, and object() converts the meshes through to_part(), which looks up each
 * texture's size to scale the coordinates. A texture must therefore be added before an object that
 * uses it. The mesh functions work in the model frame; the builder changes axes and applies
 * mirroring in to_part(). Names, sizes and part counts the format can't hold are cut short or
 * refused with an exception.
 */
#include "synthetic/catalogue_builder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tvl::synthetic {

namespace {

// Every face is written with both windings, so that whichever faces the
// renderer culls, the shape shows from outside and inside alike.
void add_two_sided(mesh& m, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t texture) {
    m.triangles.push_back({a, b, c, texture});
    m.triangles.push_back({a, c, b, texture});
}

// A rectangle of four new vertices (corners in order around it) as two triangles.
void add_rectangle(mesh& m, const std::array<std::array<float, 3>, 4>& corners, std::array<float, 3> normal,
                   std::uint16_t texture) {
    // Taken before the vertices are added, so it is the index of the rectangle's first corner.
    // Rectangles never share vertices, because a vertex holds just one normal and one texture
    // position. The triangles are corners 0-1-2 and 0-2-3, each in both windings, so four are
    // added.
    const auto first = static_cast<std::uint16_t>(m.vertices.size());
    constexpr std::array<std::array<float, 2>, 4> uv = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    for (std::size_t k = 0; k < 4; ++k) m.vertices.push_back({corners[k], normal, uv[k][0], uv[k][1]});
    add_two_sided(m, first, static_cast<std::uint16_t>(first + 1), static_cast<std::uint16_t>(first + 2), texture);
    add_two_sided(m, first, static_cast<std::uint16_t>(first + 2), static_cast<std::uint16_t>(first + 3), texture);
}

// Exact for powers of two: 64 takes 7 bits and gives 6. Zero would give -1, so texture() checks
// the sides before calling this.
int log2_of(std::uint16_t side) { return std::bit_width(static_cast<unsigned>(side)) - 1; }

}  // namespace

// For example (1, 2, 3) becomes (-2, 3, 1), and from_drawing_axes() turns that back into (1, 2,
// 3). Lengths are kept, but the handedness changes, which reverses windings; faces written in both
// windings are unaffected.
std::array<float, 3> to_drawing_axes(std::array<float, 3> p) { return {-p[1], p[2], p[0]}; }

std::array<float, 3> from_drawing_axes(std::array<float, 3> d) { return {d[2], -d[0], d[1]}; }

void mesh::append(const mesh& other) {
    // Must be read before the insert, while it still counts this mesh's own vertices: with 24
    // present, the other mesh's index 3 becomes 27. Indices are 16 bits wide, so the joined mesh
    // has to stay within that range. Distance and colour remain those of this mesh.
    const auto offset = static_cast<std::uint16_t>(vertices.size());
    vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
    for (mesh_triangle t : other.triangles) {
        t.a = static_cast<std::uint16_t>(t.a + offset);
        t.b = static_cast<std::uint16_t>(t.b + offset);
        t.c = static_cast<std::uint16_t>(t.c + offset);
        triangles.push_back(t);
    }
}

float mesh::radius() const {
    float r = 0;
    for (const auto& v : vertices) {
        r = std::max(r, std::hypot(v.position[0], v.position[1], v.position[2]));
    }
    return r;
}

std::uint16_t catalogue_builder::texture(std::string name, const rgba_image& picture, std::uint8_t format, int levels,
                                         std::int32_t extra_word, std::uint32_t colour_key) {
    // Catalogue names hold 15 characters; lookups cut longer names to those.
    if (name.size() > 15) name.resize(15);
    const std::uint16_t w = picture.width, h = picture.height;
    // Zero has no bit set, so it fails here too, which protects the division and the logarithms
    // below.
    if (!std::has_single_bit(w) || !std::has_single_bit(h) || w > 256 || h > 256) {
        throw std::invalid_argument("texture outside the format: " + name);
    }
    if (std::max(w, h) / std::min(w, h) > 8) throw std::invalid_argument("texture aspect beyond 8:1: " + name);
    // No level smaller than one texel on its short side.
    levels = std::clamp(levels, 1, log2_of(std::min(w, h)) + 1);
    // Compared after the cut to 15 characters, so two long names that differ only beyond that
    // point count as the same texture.
    if (texture_indices_.count(name) != 0) throw std::logic_error("texture named twice: " + name);
    fixtures::fixture_texture t;
    t.name = name;
    t.width = w;
    t.height = h;
    // Level numbers as the boards count them: 0 for 256 texels, 8 for one.
    t.first_level = static_cast<std::uint8_t>(8 - log2_of(std::max(w, h)));
    // Both ends are inclusive. A 128 by 32 picture with 3 levels has first level 8 - 7 = 1 and
    // last level 3; its short side would allow at most 6 levels.
    t.last_level = static_cast<std::uint8_t>(t.first_level + levels - 1);
    t.format = format;
    t.extra_word = extra_word;
    t.colour_key = colour_key;
    const fixtures::ncc_table_values ncc = fixtures::default_ncc_table();
    // Just these two formats store the table in their record, and it has to be the one the texels
    // are encoded with below.
    if (format == 1 || format == 9) t.ncc = fixtures::pack_ncc_table(ncc);
    t.texels = fixtures::encode_texture_levels(picture, format, game(), levels, ncc);
    const auto index = static_cast<std::uint16_t>(description_.textures.size());
    description_.textures.push_back(std::move(t));
    texture_indices_.emplace(std::move(name), index);
    return index;
}

std::uint16_t catalogue_builder::labelled_texture(std::string name, std::uint16_t width, std::uint16_t height,
                                                  std::uint8_t format, int levels, std::string_view label) {
    // Painted in a statement of its own, because the next one moves the name away. The picture
    // gets the full name, even where texture() stores a shortened one.
    const rgba_image picture = labelled_picture(width, height, name, label);
    return texture(std::move(name), picture, format, levels);
}

std::uint16_t catalogue_builder::texture_index(std::string_view name) const {
    const auto found = texture_indices_.find(name);
    if (found == texture_indices_.end()) throw std::logic_error("no texture " + std::string(name));
    return found->second;
}

fixtures::fixture_part catalogue_builder::to_part(const mesh& m) const {
    fixtures::fixture_part part;
    part.distance = m.distance;
    // Texture coordinates are stored with 256 spanning the texture's longer side.
    std::vector<int> texture_of(m.vertices.size(), -1);
    // A vertex takes its scale from the first triangle that uses it, so triangles sharing a vertex
    // should have textures of the same proportions. An index past the vertex list makes at()
    // throw. Vertices outside every triangle keep -1 and the full span of 256.
    for (const auto& t : m.triangles) {
        for (const std::uint16_t v : {t.a, t.b, t.c}) {
            if (texture_of.at(v) < 0) texture_of[v] = t.texture;
        }
        part.faces.push_back({t.a, t.b, t.c, t.texture});
    }
    for (std::size_t k = 0; k < m.vertices.size(); ++k) {
        const mesh_vertex& v = m.vertices[k];
        float s_span = 256, t_span = 256;
        if (texture_of[k] >= 0) {
            const auto& tex = description_.textures.at(static_cast<std::size_t>(texture_of[k]));
            const float longer = std::max(tex.width, tex.height);
            // A 128 by 64 texture gives spans of 256 and 128, so the corner u = 1, v = 1 is stored
            // as s = 256, t = 128.
            s_span = 256.0f * tex.width / longer;
            t_span = 256.0f * tex.height / longer;
        }
        fixtures::fixture_vertex out;
        const auto position = to_drawing_axes(v.position);
        const float sign = mirrored_ ? -1.0f : 1.0f;
        out.x = sign * position[0];
        out.y = position[1];
        out.z = position[2];
        out.s = v.u * s_span;
        out.t = v.v * t_span;
        // First game: a shade byte (0 white), darker on faces turned away from above.
        out.shade = static_cast<std::uint8_t>(std::lround((1.0f - (v.normal[2] * 0.5f + 0.5f)) * 96.0f));
        out.colour = m.colour;
        part.vertices.push_back(out);
        auto normal = to_drawing_axes(v.normal);
        // The normal is mirrored along with the position, or lighting would come from the wrong
        // side. Vertices and vectors are pushed in step, so entry k of both belongs to mesh vertex
        // k.
        normal[0] *= sign;
        part.vectors.push_back(normal);
    }
    return part;
}

void catalogue_builder::object(std::string name, const std::vector<mesh>& parts, float draw_distance,
                               std::uint16_t attachment_count, std::int16_t first_attachment) {
    if (name.size() > 15) name.resize(15);
    if (parts.size() > 4) throw std::invalid_argument("object outside the format: " + name);
    fixtures::fixture_object o;
    o.name = std::move(name);
    o.draw_distance = draw_distance;
    o.attachment_count = attachment_count;
    o.first_attachment = first_attachment;
    o.radius = 0;
    for (const mesh& m : parts) {
        if (m.vertices.size() < 3 || m.vertices.size() > 0xFFFF) throw std::invalid_argument("part size: " + o.name);
        // One radius covers the whole object, so it is the largest of all parts. Measuring in the
        // model frame is enough, since neither the axis change nor mirroring alters a vertex's
        // distance from the origin.
        o.radius = std::max(o.radius, m.radius());
        o.parts.push_back(to_part(m));
    }
    description_.objects.push_back(std::move(o));
}

mesh box_mesh(std::array<float, 3> c, std::array<float, 3> s, std::uint16_t texture) {
    mesh m;
    const float x0 = c[0] - s[0] / 2, x1 = c[0] + s[0] / 2;
    const float y0 = c[1] - s[1] / 2, y1 = c[1] + s[1] / 2;
    const float z0 = c[2] - s[2] / 2, z1 = c[2] + s[2] / 2;
    // Six separate rectangles give 24 vertices and 24 triangles, and let each side have its own
    // flat normal and the whole texture.
    add_rectangle(m, {{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}}, {0, 0, 1}, texture);
    add_rectangle(m, {{{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0}}}, {0, 0, -1}, texture);
    add_rectangle(m, {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}}, {0, -1, 0}, texture);
    add_rectangle(m, {{{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}}}, {0, 1, 0}, texture);
    add_rectangle(m, {{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}}, {1, 0, 0}, texture);
    add_rectangle(m, {{{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}}}, {-1, 0, 0}, texture);
    return m;
}

mesh panel_mesh(std::array<float, 3> c, float width, float height, std::uint16_t texture) {
    mesh m;
    const float x0 = c[0] - width / 2, x1 = c[0] + width / 2, z0 = c[2] - height / 2, z1 = c[2] + height / 2;
    // The corners start at the upper edge, so v grows downwards. Seen from -y, u runs left to
    // right; from +y the picture appears reversed.
    add_rectangle(m, {{{x0, c[1], z1}, {x1, c[1], z1}, {x1, c[1], z0}, {x0, c[1], z0}}}, {0, -1, 0}, texture);
    return m;
}

mesh floor_mesh(float x, float y, float z, float width, float length, std::uint16_t texture) {
    mesh m;
    // Length runs along x, the forward axis, and width along y.
    const float x0 = x - length / 2, x1 = x + length / 2, y0 = y - width / 2, y1 = y + width / 2;
    add_rectangle(m, {{{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}}, {0, 0, 1}, texture);
    return m;
}

mesh wheel_mesh(std::array<float, 3> c, float radius, float width, std::uint16_t texture) {
    mesh m;
    constexpr int sides = 8;
    const float y0 = c[1] - width / 2, y1 = c[1] + width / 2;
    // Corner k of the prism, at k times 45 degrees. The corners lie on the given radius, so the
    // flat sides run slightly inside it.
    auto rim = [&](int k) {
        const double a = 2 * std::numbers::pi * k / sides;
        return std::array<float, 2>{c[0] + radius * static_cast<float>(std::cos(a)),
                                    c[2] + radius * static_cast<float>(std::sin(a))};
    };
    for (int k = 0; k < sides; ++k) {
        const auto p = rim(k), q = rim(k + 1);
        // The normal points through the middle of the side, at 22.5 degrees for side 0, which
        // shades each side flat.
        const double mid = 2 * std::numbers::pi * (k + 0.5) / sides;
        add_rectangle(m, {{{p[0], y0, p[1]}, {q[0], y0, q[1]}, {q[0], y1, q[1]}, {p[0], y1, p[1]}}},
                      {static_cast<float>(std::cos(mid)), 0, static_cast<float>(std::sin(mid))}, texture);
    }
    // Hub caps: a fan on each side.
    for (const float y : {y0, y1}) {
        // Each cap has its own nine vertices, the centre and then the rim, because its normal
        // points along the axis rather than outwards.
        const auto centre = static_cast<std::uint16_t>(m.vertices.size());
        m.vertices.push_back({{c[0], y, c[2]}, {0, y < c[1] ? -1.0f : 1.0f, 0}, 0.5f, 0.5f});
        for (int k = 0; k < sides; ++k) {
            const auto p = rim(k);
            const double a = 2 * std::numbers::pi * k / sides;
            m.vertices.push_back({{p[0], y, p[1]}, {0, y < c[1] ? -1.0f : 1.0f, 0},
                                  0.5f + 0.5f * static_cast<float>(std::cos(a)),
                                  0.5f + 0.5f * static_cast<float>(std::sin(a))});
        }
        for (int k = 0; k < sides; ++k) {
            // The remainder closes the fan: for k = 7 the triangle joins rim vertices centre + 8
            // and centre + 1.
            add_two_sided(m, centre, static_cast<std::uint16_t>(centre + 1 + k),
                          static_cast<std::uint16_t>(centre + 1 + (k + 1) % sides), texture);
        }
    }
    return m;
}

}  // namespace tvl::synthetic
