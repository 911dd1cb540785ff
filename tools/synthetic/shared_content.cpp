#include "synthetic/shared_content.h"


#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tvl::synthetic {

namespace {

constexpr std::uint16_t finish_line_callback = 21;

std::uint16_t pow2_at_least(int n) {
    return static_cast<std::uint16_t>(std::bit_ceil(static_cast<unsigned>(std::max(n, 1))));
}

// Grey asphalt with white edge lines along u and a dashed yellow centre
// line, `columns` texels across: a wide road takes more of them, so its
// lines stay as narrow as a narrow road's (the texture spans the road).
rgba_image road_picture(int columns) {
    const int middle = columns / 2;
    rgba_image image(static_cast<std::uint16_t>(columns), 64, {90, 90, 96, 255});
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < columns; ++x) {
            if (x < 3 || x > columns - 4) image.at(x, y) = {240, 240, 240, 255};
            else if ((x == middle - 1 || x == middle) && (y / 8) % 2 == 0) image.at(x, y) = {230, 200, 40, 255};
            else if ((x * 7 + y * 13) % 11 == 0) image.at(x, y) = {104, 104, 110, 255};
        }
    }
    return image;
}

// A point beside the ring's point: `offset` to the right of its centre line, `up` above it (drawing axes).
std::array<float, 3> beside(const fixtures::synthetic::track_point& p, float offset, float up = 0) {
    // In the drawing axes (x right, y up, z forward) right of a horizontal
    // forward (fx, 0, fz) is (fz, 0, -fx).
    return {p.position[0] + offset * p.forward[2], p.position[1] + up, p.position[2] - offset * p.forward[0]};
}

std::array<float, 3> minus(std::array<float, 3> a, const std::array<float, 3>& b) {
    for (int k = 0; k < 3; ++k) a[static_cast<std::size_t>(k)] -= b[static_cast<std::size_t>(k)];
    return a;
}

// Where a prop of the ring's point `at` stands: `offset` to the right of the
// centre line, else to the left, else beside a later point, the first of
// these farther than `clearance` from every point of the centre line. Where
// the ring bends back on itself a place beside one stretch of road can lie
// on another.
std::array<float, 3> clear_of_road(const std::vector<fixtures::synthetic::track_point>& points, std::size_t at,
                                   float offset, float clearance) {
    const auto clear = [&](const std::array<float, 3>& place) {
        return std::ranges::all_of(points, [&](const fixtures::synthetic::track_point& p) {
            return std::hypot(p.position[0] - place[0], p.position[2] - place[2]) > clearance;
        });
    };
    const std::size_t n = points.size();
    for (std::size_t step = 0; step < n; ++step) {
        const auto& p = points[(at + step) % n];
        for (const float side : {offset, -offset}) {
            if (const auto place = beside(p, side); clear(place)) return place;
        }
    }
    throw std::invalid_argument("a ring without room beside it for a prop");
}

}  // namespace

std::vector<std::string> numbered(std::string_view prefix, int first, int last, int digits, std::string_view suffix) {
    std::vector<std::string> names;
    for (int n = first; n <= last; ++n) names.push_back(fmt::format("{}{:0{}d}{}", prefix, n, digits, suffix));
    return names;
}

std::vector<fixtures::synthetic::placed_object> add_ring_track(catalogue_builder& folder,
                                                               const fixtures::synthetic::ring_track& ring,
                                                               const std::vector<std::string>& prop_names,
                                                               int points_per_piece) {
    std::vector<fixtures::synthetic::placed_object> scenery;
    const auto& points = ring.points;
    if (points.size() < 3) throw std::invalid_argument("a ring of fewer than three points");
    // About 5 world units a texel across, from 64 (a narrow road) to 256.
    const int columns = std::clamp<int>(pow2_at_least(static_cast<int>(ring.width / 5)), 64, 256);
    const std::uint16_t road = folder.texture("ROAD", road_picture(columns), 10, 4);
    const std::uint16_t grass =
        folder.texture("GRASS", checker_picture(64, 64, {60, 140, 50, 255}, {50, 120, 40, 255}, 8), 10, 4);
    // The finish line's picture, which the game puts on the start line's faces.
    folder.texture("FINISH", checker_picture(32, 32, {250, 250, 250, 255}, {10, 10, 10, 255}, 4), 11, 2);
    const float half = ring.width / 2;
    const std::size_t n = points.size();
    const auto step = static_cast<std::size_t>(std::max(points_per_piece, 1));
    for (std::size_t first = 0, piece = 0; first < n; first += step, ++piece) {
        const std::size_t last = std::min(first + step, n);  // the piece runs to point `last` (wrapping)
        const auto& centre_point = points[(first + last) / 2 % n];
        const auto centre = centre_point.position;
        mesh m;
        m.distance = 6000;
        for (std::size_t i = first; i < last; ++i) {
            const auto& p = points[i];
            const auto& q = points[(i + 1) % n];
            // Local to the piece's centre, in the model frame; u across, v along.
            const float v0 = static_cast<float>(i - first) / 4, v1 = static_cast<float>(i + 1 - first) / 4;
            mesh quad;
            quad.vertices = {{from_drawing_axes(minus(beside(p, -half), centre)), {0, 0, 1}, 0, v0},
                             {from_drawing_axes(minus(beside(p, half), centre)), {0, 0, 1}, 1, v0},
                             {from_drawing_axes(minus(beside(q, half), centre)), {0, 0, 1}, 1, v1},
                             {from_drawing_axes(minus(beside(q, -half), centre)), {0, 0, 1}, 0, v1}};
            quad.triangles = {{0, 1, 2, road}, {0, 2, 1, road}, {0, 2, 3, road}, {0, 3, 2, road}};
            m.append(quad);
            // The grass strips beside it, at its height, where the road data
            // gives them a surface.
            for (const float side : {-1.0f, 1.0f}) {
                if (ring.grass <= 0) break;
                const float inner = side * half, outer = side * (half + ring.grass);
                mesh strip;
                strip.vertices = {{from_drawing_axes(minus(beside(p, inner), centre)), {0, 0, 1}, 0, v0},
                                  {from_drawing_axes(minus(beside(p, outer), centre)), {0, 0, 1}, 1, v0},
                                  {from_drawing_axes(minus(beside(q, outer), centre)), {0, 0, 1}, 1, v1},
                                  {from_drawing_axes(minus(beside(q, inner), centre)), {0, 0, 1}, 0, v1}};
                strip.triangles = {{0, 1, 2, grass}, {0, 2, 1, grass}, {0, 2, 3, grass}, {0, 3, 2, grass}};
                m.append(strip);
            }
        }
        std::uint16_t attachments = 0;
        std::int16_t first_attachment = 0;
        if (first == 0 && folder.game() == 1) {
            // The start line's faces, which the game's finish-line copy of
            // this piece shows with the FINISH texture.
            first_attachment = static_cast<std::int16_t>(folder.attachment_count());
            for (std::uint16_t face = 0; face < 4; ++face) {
                folder.attachment(fixtures::make_attachment(finish_line_callback, face));
                ++attachments;
            }
        }
        const std::string name = fmt::format("ROAD{:03d}", piece);
        folder.object(name, {m}, 6000, attachments, first_attachment);
        scenery.push_back({name, centre});
    }
    // The ground: grass tiles under the ring's bounding box and a margin.
    float x0 = points[0].position[0], x1 = x0, z0 = points[0].position[2], z1 = z0, y = points[0].position[1];
    for (const auto& p : points) {
        x0 = std::min(x0, p.position[0]), x1 = std::max(x1, p.position[0]);
        z0 = std::min(z0, p.position[2]), z1 = std::max(z1, p.position[2]);
        y = std::min(y, p.position[1]);
    }
    // The grass reaches well past the road's outer edge.
    const float margin = std::max(200.0f, ring.width), width = x1 - x0 + 2 * margin, length = z1 - z0 + 2 * margin;
    constexpr int tiles = 8;
    mesh ground;
    ground.distance = 20000;
    for (int a = 0; a < tiles; ++a) {
        for (int b = 0; b < tiles; ++b) {
            // floor_mesh takes the model frame: x forward (drawing z), y left (drawing -x).
            ground.append(floor_mesh(-length / 2 + length / tiles * (b + 0.5f), width / 2 - width / tiles * (a + 0.5f),
                                     -0.25f, width / tiles, length / tiles, grass));
        }
    }
    folder.object("GROUND", {ground}, 20000);
    scenery.push_back({"GROUND", {(x0 + x1) / 2, y, (z0 + z1) / 2}});
    // Props along the right-hand side, each with a texture of its own name.
    for (std::size_t i = 0; i < prop_names.size(); ++i) {
        const std::string& name = prop_names[i];
        const std::uint16_t texture = folder.labelled_texture(name, 32, 32, 10, 1);
        const float size = 4.0f + static_cast<float>(i % 3) * 2.0f;
        mesh near_part = box_mesh({0, 0, size / 2}, {size, size, size}, texture);
        near_part.distance = 1500;
        mesh far_part = panel_mesh({0, 0, size / 2}, size, size, texture);
        far_part.distance = 4000;
        folder.object(name, {near_part, far_part}, 4000);
        // Beyond the grass, where nothing is driven on.
        scenery.push_back({name, clear_of_road(points, (2 * i + 1) * n / (2 * prop_names.size()) % n,
                                               half + ring.grass + 8.0f + size, half + ring.grass + size)});
    }
    return scenery;
}

void add_catalogue(drive_contents& drive, const std::string& folder, const catalogue_builder& catalogue) {
    const fixtures::catalog_files files = catalogue.build();
    drive.add(folder + "/objects.rom", files.objects);
    drive.add(folder + "/textures.rom", files.textures);
}

void add_format_gallery(catalogue_builder& folder) {
    for (const std::uint8_t format : fixtures::texel_formats) {
        const std::string name = fmt::format("FMT{:02d}", format);
        rgba_image picture = labelled_picture(64, 32, name, name.substr(3));
        // Some texels clear, so the alpha of the alpha formats shows.
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < 8; ++x) picture.at(x, y).a = static_cast<std::uint8_t>(y * 8);
        }
        folder.texture(name, picture, format, 4);
    }
    // A colour-keyed YIQ texture: its black texels (first game) or the
    // colour of YIQ index 0x0F (second game) become clear.
    const std::uint32_t key = folder.game() == 1 ? 0x000000 : 0xFFFFFFFFu;
    rgba_image keyed = checker_picture(32, 32, {0, 0, 0, 255}, {250, 250, 250, 255}, 4);
    folder.texture("FMT01KEY", keyed, 1, 1, sampler_linear, key);
}

void add_billboards(catalogue_builder& folder, const std::vector<std::string>& names, std::string_view texture,
                    rgba colour, float size) {
    const std::uint16_t index = folder.texture(std::string(texture), spot_picture(32, 32, colour), 12, 3);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Frames grow a little, as a puff or a blast does.
        const float s = size * (1.0f + 0.08f * static_cast<float>(i));
        mesh m = panel_mesh({0, 0, s / 2}, s, s, index);
        m.distance = 3000;
        folder.object(names[i], {m}, 3000);
    }
}

void add_labelled_textures(catalogue_builder& folder, const std::vector<std::string>& names, std::uint16_t width,
                           std::uint16_t height, std::uint8_t format) {
    for (const auto& name : names) folder.labelled_texture(name, width, height, format, 1, name);
}

rgba_image glyph_sheet(std::string_view glyphs, int cell_width, int cell_height, int columns, int offset_x,
                       int offset_y, rgba colour, int glyph_height) {
    const int count = static_cast<int>(glyphs.size());
    const int rows = (count + columns - 1) / std::max(columns, 1);
    const auto width = std::min<std::uint16_t>(256, pow2_at_least(offset_x + columns * cell_width));
    // Textures are at most eight times as wide as high.
    const auto rows_height = pow2_at_least(offset_y + rows * cell_height);
    const auto height = std::min<std::uint16_t>(256, std::max(rows_height, static_cast<std::uint16_t>(width / 8)));
    rgba_image sheet(width, height, {0, 0, 0, 0});
    for (int i = 0; i < count; ++i) {
        const int x = offset_x + (i % columns) * cell_width, y = offset_y + (i / columns) * cell_height;
        // A texel of margin keeps neighbouring glyphs apart when filtered.
        const int h = glyph_height > 0 ? std::min(glyph_height, cell_height - 2) : cell_height - 2;
        draw_glyph(sheet, x + 1, y + (cell_height - h) / 2, cell_width - 2, h, glyphs[static_cast<std::size_t>(i)],
                   colour);
    }
    return sheet;
}

}  // namespace tvl::synthetic
