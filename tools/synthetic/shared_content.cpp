#include "synthetic/shared_content.h"

#include "fixtures/world_data_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace tvl::synthetic {

namespace {

constexpr std::uint16_t finish_line_callback = 21;

std::uint16_t pow2_at_least(int n) {
    return static_cast<std::uint16_t>(std::bit_ceil(static_cast<unsigned>(std::max(n, 1))));
}

// Grey asphalt with white edge lines along u.
rgba_image road_picture() {
    rgba_image image(64, 64, {90, 90, 96, 255});
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (x < 3 || x > 60) image.at(x, y) = {240, 240, 240, 255};
            else if ((x == 31 || x == 32) && (y / 8) % 2 == 0) image.at(x, y) = {230, 200, 40, 255};
            else if ((x * 7 + y * 13) % 11 == 0) image.at(x, y) = {104, 104, 110, 255};
        }
    }
    return image;
}

// A point of the ring at `angle` and `offset` from the centre line (outwards positive).
std::array<float, 3> ring_point(double angle, float offset) {
    const double r = ring_track.radius + offset;
    return {static_cast<float>(r * std::cos(angle)), static_cast<float>(r * std::sin(angle)), 0.0f};
}

}  // namespace

std::vector<std::string> numbered(std::string_view prefix, int first, int last, int digits, std::string_view suffix) {
    std::vector<std::string> names;
    for (int n = first; n <= last; ++n) names.push_back(fmt::format("{}{:0{}d}{}", prefix, n, digits, suffix));
    return names;
}

std::vector<scenery_item> add_ring_track(catalogue_builder& folder, const std::vector<std::string>& prop_names) {
    std::vector<scenery_item> scenery;
    const std::uint16_t road = folder.texture("ROAD", road_picture(), 10, 4);
    const std::uint16_t grass =
        folder.texture("GRASS", checker_picture(64, 64, {60, 140, 50, 255}, {50, 120, 40, 255}, 8), 10, 4);
    // The finish line's picture, which the game puts on the start line's faces.
    folder.texture("FINISH", checker_picture(32, 32, {250, 250, 250, 255}, {10, 10, 10, 255}, 4), 11, 2);
    const float half = ring_track.width / 2;
    const int arcs = ring_track.arcs, steps = ring_track.steps_per_arc;
    for (int k = 0; k < arcs; ++k) {
        const double a0 = 2 * std::numbers::pi * k / arcs;
        const double mid_angle = 2 * std::numbers::pi * (k + 0.5) / arcs;
        const auto centre = ring_point(mid_angle, 0);
        mesh m;
        m.distance = 6000;
        for (int s = 0; s < steps; ++s) {
            const double p = a0 + 2 * std::numbers::pi * s / (arcs * steps);
            const double q = a0 + 2 * std::numbers::pi * (s + 1) / (arcs * steps);
            mesh quad;
            const auto first = static_cast<std::uint16_t>(0);
            auto local = [&](double angle, float offset) {
                auto pt = ring_point(angle, offset);
                return std::array<float, 3>{pt[0] - centre[0], pt[1] - centre[1], pt[2] - centre[2]};
            };
            const std::uint16_t texture = road;
            quad.vertices = {{local(p, -half), {0, 0, 1}, 0, 0},
                             {local(p, half), {0, 0, 1}, 1, 0},
                             {local(q, half), {0, 0, 1}, 1, 1},
                             {local(q, -half), {0, 0, 1}, 0, 1}};
            quad.triangles = {{first, 1, 2, texture}, {first, 2, 1, texture}, {first, 2, 3, texture}, {first, 3, 2, texture}};
            m.append(quad);
        }
        std::uint16_t attachments = 0;
        std::int16_t first_attachment = 0;
        if (k == 0 && folder.game() == 1) {
            // The start line's faces, which the game's finish-line copy of
            // this piece shows with the FINISH texture.
            first_attachment = static_cast<std::int16_t>(folder.attachment_count());
            for (std::uint16_t face = 0; face < 4; ++face) {
                folder.attachment(fixtures::make_attachment(finish_line_callback, face));
                ++attachments;
            }
        }
        const std::string name = fmt::format("ROAD{:02d}", k);
        folder.object(name, {m}, 6000, attachments, first_attachment);
        scenery.push_back({name, centre});
    }
    // The ground: grass tiles under and around the ring.
    mesh ground;
    ground.distance = 8000;
    const int tiles = 8;
    const float extent = 2.6f * ring_track.radius, tile = extent / tiles;
    for (int y = 0; y < tiles; ++y) {
        for (int x = 0; x < tiles; ++x) {
            ground.append(floor_mesh(-extent / 2 + tile * (x + 0.5f), -extent / 2 + tile * (y + 0.5f), -0.25f, tile,
                                     tile, grass));
        }
    }
    folder.object("GROUND", {ground}, 8000);
    scenery.push_back({"GROUND", {0, 0, 0}});
    // Props along the outside edge, each with a texture of its own name.
    for (std::size_t i = 0; i < prop_names.size(); ++i) {
        const std::string& name = prop_names[i];
        const std::uint16_t texture = folder.labelled_texture(name, 32, 32, 10, 1);
        const float size = 4.0f + static_cast<float>(i % 3) * 2.0f;
        mesh near_part = box_mesh({0, 0, size / 2}, {size, size, size}, texture);
        near_part.distance = 1500;
        mesh far_part = panel_mesh({0, 0, size / 2}, size, size, texture);
        far_part.distance = 4000;
        folder.object(name, {near_part, far_part}, 4000);
        const double angle = 2 * std::numbers::pi * (static_cast<double>(i) + 0.5) / static_cast<double>(prop_names.size());
        scenery.push_back({name, ring_point(angle, half + 12.0f + size)});
    }
    return scenery;
}

std::vector<std::uint8_t> scenery_world_file(const std::vector<scenery_item>& scenery) {
    fixtures::world_description world;
    world.name = "TEMP";
    fixtures::world_node_record root;
    root.object = "TRACKROOT";
    root.first_child = scenery.empty() ? std::int16_t{-1} : std::int16_t{1};
    world.nodes.push_back(root);
    for (std::size_t i = 0; i < scenery.size(); ++i) {
        fixtures::world_node_record node;
        node.object = scenery[i].object;
        node.position = to_drawing_axes(scenery[i].position);
        node.next_sibling = i + 1 < scenery.size() ? static_cast<std::int16_t>(i + 2) : std::int16_t{-1};
        world.nodes.push_back(node);
    }
    return fixtures::build_world_file({world});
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
                       int offset_y, rgba colour) {
    const int count = static_cast<int>(glyphs.size());
    const int rows = (count + columns - 1) / std::max(columns, 1);
    const auto width = std::min<std::uint16_t>(256, pow2_at_least(offset_x + columns * cell_width));
    // Textures are at most eight times as wide as high.
    const auto height = std::min<std::uint16_t>(
        256, std::max<std::uint16_t>(pow2_at_least(offset_y + rows * cell_height), static_cast<std::uint16_t>(width / 8)));
    rgba_image sheet(width, height, {0, 0, 0, 0});
    for (int i = 0; i < count; ++i) {
        const int x = offset_x + (i % columns) * cell_width, y = offset_y + (i / columns) * cell_height;
        // A texel of margin keeps neighbouring glyphs apart when filtered.
        draw_glyph(sheet, x + 1, y + 1, cell_width - 2, cell_height - 2, glyphs[static_cast<std::size_t>(i)], colour);
    }
    return sheet;
}

}  // namespace tvl::synthetic
