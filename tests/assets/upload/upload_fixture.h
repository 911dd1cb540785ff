#pragma once

// Data folders for the upload tests and benchmarks, written with the
// catalogue writer: `objects` models of a few parts each over `textures`
// textures, every face of a model naming two of them so vertices get
// duplicated. Header-only so the benchmarks can use it too.

#include <cstdint>
#include <string>

#include "fixtures/catalog_writer.h"

namespace tvl::test {

struct sample_folder_shape {
    int objects = 8;
    int textures = 6;
    std::uint16_t texture_side = 16;
    int parts = 2;
    int grid = 4;  // a part is a grid x grid patch of quads
};

inline fixtures::catalog_description sample_folder(const sample_folder_shape& shape)
{
    fixtures::catalog_description d;
    d.game = 2;
    for (int t = 0; t < shape.textures; ++t) {
        fixtures::fixture_texture tex;
        tex.name = "TEX" + std::to_string(t);
        tex.width = tex.height = shape.texture_side;
        tex.format = 12;  // ARGB 4:4:4:4
        tex.extra_word = (t % 3 == 0) ? 0x42 : 0x2;
        tex.last_level = 1;
        tex.texels.resize(fixtures::texel_bytes(tex));
        for (std::size_t i = 0; i < tex.texels.size(); ++i)
            tex.texels[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(t) * 13);
        d.textures.push_back(std::move(tex));
    }
    const int n = shape.grid + 1;
    for (int o = 0; o < shape.objects; ++o) {
        fixtures::fixture_object object;
        object.name = "OBJ" + std::to_string(o);
        for (int p = 0; p < shape.parts; ++p) {
            fixtures::fixture_part part;
            part.distance = 100.0f * static_cast<float>(p + 1);
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x)
                    part.vertices.push_back({static_cast<float>(x), static_cast<float>(o), static_cast<float>(y),
                                             static_cast<float>(x * 32), static_cast<float>(y * 32), 0, 0,
                                             0xFF102030u + static_cast<std::uint32_t>(x)});
            for (int y = 0; y < shape.grid; ++y)
                for (int x = 0; x < shape.grid; ++x) {
                    const auto at = [n](int cx, int cy) { return static_cast<std::uint16_t>(cy * n + cx); };
                    // Alternate textures per column: shared edge vertices get duplicates.
                    const auto texture = static_cast<std::uint16_t>((o + x) % shape.textures);
                    part.faces.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1), texture});
                    part.faces.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1), texture});
                }
            object.parts.push_back(std::move(part));
        }
        d.objects.push_back(std::move(object));
    }
    return d;
}

}  // namespace tvl::test
