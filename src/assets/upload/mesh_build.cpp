/*
 * Turns a parsed model into flat vertex and index arrays on the CPU. A first pass over the faces
 * counts the extra vertices a part needs, so ranges and the 16-bit limit are settled before any
 * vertex is written. A part's own vertices are then written, followed by its duplicates, and a
 * second pass redirects face corners to those duplicates. Until the plan's mode picks the lists to
 * remap against, slots hold catalogue indices and raw sampler keys. Hashing comes last, so the
 * vertex hash covers the final slots.
 */
#include "assets/upload/mesh_build.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include <fmt/format.h>

#include "assets/asset_errors.h"
#include "assets/object_loader.h"
#include "assets/texture_group_plan.h"

namespace tvl {

namespace {

constexpr std::int32_t no_texture = -1;
// Indices are 16-bit and relative to the part.
constexpr std::int64_t max_part_vertices = 65536;

// One vertex written again because faces of another texture use it.
struct duplicate_entry {
    std::uint16_t part = 0;
    std::uint16_t source = 0;         // vertex index in the file's part
    std::uint16_t first_texture = 0;  // the texture the vertex had first
    std::uint16_t texture = 0;        // the texture of the duplicate
    std::uint16_t index = 0;          // where the duplicate lies in its part
};

std::uint64_t hash_float(float f) { return f == 0.0f ? 0 : std::hash<float>{}(f); }

std::uint64_t hash_vertex(const mesh_vertex& v)
{
    std::uint64_t h = 0;
    for (float f : v.position)
        hash_combine(h, hash_float(f));
    for (float f : v.normal)
        hash_combine(h, hash_float(f));
    hash_combine(h, hash_float(v.uv[0]));
    hash_combine(h, hash_float(v.uv[1]));
    hash_combine(h, static_cast<std::uint32_t>(v.image));
    hash_combine(h, static_cast<std::uint32_t>(v.sampler));
    hash_combine(h, hash_float(v.reflection));
    hash_combine(h, v.colour);
    return h;
}

// Position of `value` in a sorted list, or -1.
std::int32_t position_in(const std::vector<std::uint16_t>& list, std::int32_t value)
{
    // Checked before the narrowing cast: 65541 would wrap to 5 and could be found as slot 5.
    if (value < 0 || value > 0xFFFF)
        return -1;
    auto it = std::lower_bound(list.begin(), list.end(), static_cast<std::uint16_t>(value));
    return it != list.end() && *it == value ? static_cast<std::int32_t>(it - list.begin()) : -1;
}

// A slot the list lacks keeps its value, so a vertex that no face uses stays at no_texture. The
// list must be sorted ascending for the binary search in position_in.
void remap(std::int32_t& slot, const std::vector<std::uint16_t>& list)
{
    const std::int32_t at = position_in(list, slot);
    if (at >= 0)
        slot = at;
}

// `slot` selects the member to gather, so images and samplers share this code. Images 9, 4, 9 and
// -1 give {4, 9}, and remap then turns them into 1, 0, 1 and -1.
std::vector<std::uint16_t> distinct_slots(const std::vector<mesh_vertex>& vertices, std::int32_t mesh_vertex::*slot)
{
    std::vector<std::uint16_t> list;
    for (const auto& v : vertices)
        if (v.*slot >= 0 && v.*slot <= 0xFFFF)
            list.push_back(static_cast<std::uint16_t>(v.*slot));
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return list;
}

}  // namespace

// A single part with fewer than three vertices rules out the whole model, as does an empty part
// list. Faces are not looked at, so a model that passes may still yield no indices.
bool has_drawable_mesh(const model_record& model)
{
    bool any = false;
    for (const auto& part : model.parts) {
        if (part.vertices.size() < 3)
            return false;
        any = true;
    }
    return any;
}

void build_model_mesh(mesh_build_data& out, const object_loader& loader, const model_record& model,
                      std::int32_t anisotropy_mode, const texture_group_plan& plan)
{
    const auto& records = loader.textures().records();
    const auto texture_count = static_cast<std::int32_t>(records.size());
    auto fail = [&](std::string_view problem) {
        throw asset_format_error(loader.objects_file(), fmt::format("model \"{}\": {}", model.name, problem));
    };
    // Faces may name a texture outside the catalogue (a finish line without
    // its texture): they are drawn with texture 0.
    auto face_texture = [&](std::uint16_t t) -> std::uint16_t { return t < texture_count ? t : 0; };

    // The same object may be passed for model after model. The hashes are folded onto their
    // previous value, so they must restart from 0. A throw after this point leaves `out` partly
    // filled.
    out = mesh_build_data{};
    out.model = model.ref;
    const std::size_t part_count = model.parts.size();

    // Step 1 and 2: ranges, then the duplicates every part needs.
    std::vector<duplicate_entry> duplicates;
    std::vector<std::int64_t> part_vertices(part_count), part_faces(part_count);
    std::vector<std::int32_t> first_texture;
    for (std::size_t k = 0; k < part_count; ++k) {
        const model_part& part = model.parts[k];
        part_vertices[k] = static_cast<std::int64_t>(part.vertices.size());
        part_faces[k] = static_cast<std::int64_t>(part.faces.size());
        first_texture.assign(part.vertices.size(), no_texture);
        for (const model_face& face : part.faces) {
            const std::uint16_t t = face_texture(face.texture);
            for (std::uint16_t v : {face.a, face.b, face.c}) {
                // at() throws std::out_of_range for a face index past the part's vertices. Step 4
                // uses the same corners unchecked and relies on this.
                std::int32_t& first = first_texture.at(v);
                // The first texture to reach a vertex keeps the original. Take four vertices, face
                // (0, 1, 2) on texture 5 and face (0, 2, 3) on texture 7: vertices 0 and 2 each
                // need a duplicate for 7, vertex 3 goes to 7 directly, and the part ends up with 6
                // vertices.
                if (first == no_texture) {
                    first = t;
                } else if (first != t) {
                    const bool known = std::any_of(duplicates.begin(), duplicates.end(), [&](const duplicate_entry& d) {
                        return d.part == k && d.source == v && d.texture == t;
                    });
                    if (!known) {
                        duplicates.push_back({static_cast<std::uint16_t>(k), v, static_cast<std::uint16_t>(first), t, 0});
                        ++part_vertices[k];
                    }
                }
            }
        }
        // Exactly 65536 vertices still fit, since the highest index is then 65535. This has to run
        // before step 3 narrows the duplicates' positions to 16 bits.
        if (part_vertices[k] > max_part_vertices)
            fail(fmt::format("part {} needs {} vertices, more than 16-bit indices reach", k, part_vertices[k]));
    }
    std::int64_t vertex_total = 0, face_total = 0;
    out.parts.reserve(part_count);
    for (std::size_t k = 0; k < part_count; ++k) {
        // Ranges are running totals with three indices per face: parts of 2 faces and 1 face get
        // first_index 0 and 6, and index_count 6 and 3.
        out.parts.push_back({vertex_total, part_vertices[k], 3 * face_total, 3 * part_faces[k]});
        vertex_total += part_vertices[k];
        face_total += part_faces[k];
    }
    out.vertices.reserve(static_cast<std::size_t>(vertex_total));
    out.indices.reserve(static_cast<std::size_t>(3 * face_total));

    std::vector<std::uint16_t> table;
    for (std::size_t k = 0; k < part_count; ++k) {
        const model_part& part = model.parts[k];
        const auto first = static_cast<std::size_t>(out.parts[k].first_vertex);
        const bool game1 = part.game == 1;

        // Step 3: vertices, then the part's duplicates.
        for (std::size_t j = 0; j < part.vertices.size(); ++j) {
            const model_vertex& source = part.vertices[j];
            const std::array<float, 3> normal =
                part.vectors.size() == part.vertices.size() ? part.vectors[j] : std::array<float, 3>{0, 1, 0};
            if (source.reference != 0) {
                // A copy of an earlier vertex of this part, r places back.
                const std::int64_t target = static_cast<std::int64_t>(j) + source.reference;
                // Vertex 5 with reference -2 copies vertex 3. Only backward steps work, because
                // the target must already be written; a target that is itself a copy is therefore
                // fine.
                if (source.reference > 0 || target < 0)
                    fail(fmt::format("vertex {} of part {} refers {} places away, outside its part", j, k,
                                     source.reference));
                mesh_vertex copy = out.vertices[first + static_cast<std::size_t>(target)];
                // The colour is the vertex's own. So are its texture coordinates, because step 5
                // reads s and t from this vertex and not from the target.
                copy.colour = vertex_colour_of(source.colour);
                if (!game1)
                    copy.normal = normal;
                out.vertices.push_back(copy);
            } else {
                mesh_vertex v;
                v.position = {source.x, source.y, source.z};
                v.normal = normal;
                v.image = no_texture;
                v.sampler = no_texture;
                v.colour = vertex_colour_of(source.colour);
                out.vertices.push_back(v);
            }
        }
        for (auto& d : duplicates) {
            if (d.part != k)
                continue;
            // Duplicates follow the part's own vertices in list order, so the two in the
            // four-vertex example above get indices 4 and 5.
            d.index = static_cast<std::uint16_t>(out.vertices.size() - first);
            out.vertices.push_back(out.vertices[first + d.source]);
        }

        // Step 4: indices, with each vertex's texture noted.
        const auto count = static_cast<std::size_t>(out.parts[k].vertex_count);
        // Vertices that no face uses stay at 0 and take their coordinates and sampler key from
        // texture 0.
        table.assign(count, 0);
        for (const model_face& face : part.faces) {
            const std::uint16_t t = face_texture(face.texture);
            std::array<std::uint16_t, 3> corners{face.a, face.b, face.c};
            // A corner without a matching entry keeps the original vertex, whose first texture was
            // this one. In the example, face (0, 2, 3) becomes (4, 5, 3).
            for (auto& corner : corners) {
                for (const auto& d : duplicates)
                    if (d.part == k && d.source == corner && d.texture == t) {
                        corner = d.index;
                        break;
                    }
            }
            float shade = 0;
            for (auto corner : corners) {
                mesh_vertex& v = out.vertices[first + corner];
                v.image = t;
                table[corner] = t;
                shade += v.normal[1];
            }
            // The shade is the sum of the corners' normal y values, so three normals of (0, 1, 0)
            // give 3. A vertex shared by several faces keeps the value of the last one.
            if (game1)
                for (auto corner : corners)
                    out.vertices[first + corner].reflection = shade;
            out.indices.insert(out.indices.end(), corners.begin(), corners.end());
        }

        // Step 5: texture coordinates and sampler keys.
        for (std::size_t j = 0; j < count; ++j) {
            const std::uint16_t t = table[j];
            const model_vertex* source = nullptr;
            if (j < part.vertices.size()) {
                source = &part.vertices[j];
            } else {
                // A duplicate has no model_vertex of its own: s and t come from the vertex it
                // repeats, but are scaled by the duplicate's texture.
                for (const auto& d : duplicates)
                    if (d.part == k && d.index == j) {
                        source = &part.vertices[d.source];
                        break;
                    }
            }
            if (!source)
                throw std::runtime_error("Unable to correct texture coordinates for duplicated vertices");
            mesh_vertex& v = out.vertices[first + j];
            // Table entries are catalogue indices or 0, so the other branch is taken only when the
            // catalogue is empty.
            if (t < texture_count) {
                const texture_record& record = records[t];
                v.uv = {source->s * record.s_scale, source->t * record.t_scale};
                v.sampler = sampler_key_of(record.extra_word, anisotropy_mode);
            } else {
                v.uv = {0, 0};
                v.sampler = sampler_key_of(0, anisotropy_mode);
            }
        }
    }

    // Step 6: slots as positions in the descriptor set the mesh is drawn with.
    switch (plan.mode) {
    // Both slots become positions in the lists of the object's group. A negative object index
    // needs its own test below, because std::max has already turned it into 0 for the cast.
    case texture_plan_mode::groups: {
        const auto object = static_cast<std::size_t>(std::max(model.ref.object, 0));
        if (model.ref.object < 0 || object >= plan.object_groups.size() || !plan.object_groups[object].valid)
            throw std::runtime_error("Empty bucket index passed to model");
        const auto group = static_cast<std::size_t>(plan.object_groups[object].group);
        if (group >= plan.texture_lists.size() || group >= plan.sampler_lists.size())
            throw std::runtime_error("Empty bucket index passed to model");
        for (auto& v : out.vertices) {
            remap(v.image, plan.texture_lists[group]);
            remap(v.sampler, plan.sampler_lists[group]);
        }
        break;
    }
    // Only sampler keys are remapped in this mode; images stay catalogue indices. With no sampler
    // list, the keys stay raw as well.
    case texture_plan_mode::shared_samplers:
        if (!plan.sampler_lists.empty())
            for (auto& v : out.vertices)
                remap(v.sampler, plan.sampler_lists.front());
        break;
    default:
        // Both lists must be gathered before the loop below, since remap overwrites the values
        // they are built from.
        out.texture_list = distinct_slots(out.vertices, &mesh_vertex::image);
        out.sampler_list = distinct_slots(out.vertices, &mesh_vertex::sampler);
        for (auto& v : out.vertices) {
            remap(v.image, out.texture_list);
            remap(v.sampler, out.sampler_list);
        }
        break;
    }

    // Step 7: hashes.
    for (std::uint16_t index : out.indices)
        hash_combine(out.index_hash, index);
    for (const auto& v : out.vertices)
        hash_combine(out.vertex_hash, hash_vertex(v));
}

}  // namespace tvl
