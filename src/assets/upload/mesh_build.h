#pragma once

#include <cstdint>
#include <vector>

#include "assets/asset_refs.h"
#include "render/shader_records.h"

namespace tvl {

class object_loader;
struct model_record;
struct texture_group_plan;

// Where one model part lies in its mesh's vertex and index arrays.
struct part_range {
    std::int64_t first_vertex = 0;
    std::int64_t vertex_count = 0;
    std::int64_t first_index = 0;
    std::int64_t index_count = 0;

    friend bool operator==(const part_range&, const part_range&) = default;
};

// A model turned into the model pipeline's form, on the CPU: every vertex
// carries its own texture coordinates and texture and sampler slots, so a
// vertex shared by faces of different textures is written once per texture.
struct mesh_build_data {
    std::vector<mesh_vertex> vertices;
    std::vector<std::uint16_t> indices;  // relative to their part's first vertex
    std::vector<part_range> parts;
    // Filled only for loaders without a texture plan: the distinct slots the
    // vertices use, ascending; the vertices' slots are positions in them.
    std::vector<std::uint16_t> texture_list;
    std::vector<std::uint16_t> sampler_list;
    model_ref model;
    std::uint64_t vertex_hash = 0;
    std::uint64_t index_hash = 0;
};

// Builds the mesh of one model of `loader`. `anisotropy_mode` 1 sets bit 3 of
// every sampler key. Throws std::runtime_error "Empty bucket index passed to
// model" for an object without a group in a grouped plan, "Unable to correct
// texture coordinates for duplicated vertices" when a duplicate has no
// source, and asset_format_error for a vertex reference outside its part or
// a part too large for 16-bit indices. A face naming a texture outside the
// catalogue (a finish line whose texture is missing) is drawn with texture 0.
void build_model_mesh(mesh_build_data& out, const object_loader& loader, const model_record& model,
                      std::int32_t anisotropy_mode, const texture_group_plan& plan);

// A model colour (0xAARRGGBB) in the model pipeline's vertex packing: red in
// the lowest byte, then green, blue and alpha (0xAABBGGRR).
constexpr std::uint32_t vertex_colour_of(std::uint32_t argb)
{
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

// Whether build_model_mesh is asked for this model at all: every part has at
// least three vertices and there is at least one vertex.
bool has_drawable_mesh(const model_record& model);

// The hash step both mesh hashes are folded with.
inline void hash_combine(std::uint64_t& h, std::uint64_t x)
{
    h ^= x + 0x9e3779b9u + (h << 6) + (h >> 2);
}

}  // namespace tvl
