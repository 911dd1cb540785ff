/*
 * Draws the buckets of the model pass, one item per tree node and level. For each item draw_bucket
 * looks up the mesh, checks its ranges, picks descriptor sets 1 to 3 and records only the state
 * that differs from the previous draw. The sets are made on first use and cached per frame slot
 * until reset_slot, which has to accompany the clearing of that slot's texture-set allocator. What
 * has been recorded so far is tracked in `bound_`, valid only while the model pipeline stays
 * bound. Missing textures are mostly replaced by blank ones, while items without a usable mesh or
 * set are counted in `skipped`.
 */
#include "render/passes/model_draw.h"

#include <algorithm>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "assets/object_tree.h"
#include "assets/texture_group_plan.h"
#include "assets/upload/model_mesh.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/texture_set_plans.h"
#include "render/descriptor_allocator.h"
#include "render/gpu_buffer.h"
#include "render/gpu_texture.h"
#include "render/pass_pipelines.h"
#include "render/passes/model_walk.h"
#include "render/texture_registry.h"

namespace tvl {

namespace {

constexpr std::uint32_t set2_samplers = 8;
constexpr std::uint32_t set2_images = 45;

// Bucket 1 depends on the game: the second game draws it in list order, while the others sort it
// by depth. Buckets 4 and 5 are sorted for each game.
bool sorted_bucket(std::size_t bucket, std::uint8_t game) { return bucket == 4 || bucket == 5 || (bucket == 1 && game != 2); }

// `infos` widened to `count` entries, every unwritten one taking `blank`:
// the shader indexes the arrays with slots from the model file, and the
// driver would read a null descriptor where one was left out. Counts the
// entries of `infos` itself that were empty (a texture the set names but
// the GPU lacks).
std::vector<vk::DescriptorImageInfo> filled_infos(vk::DescriptorType type,
                                                  const std::vector<vk::DescriptorImageInfo>& infos,
                                                  std::uint32_t count, const vk::DescriptorImageInfo& blank,
                                                  std::uint32_t& holes) {
    // Starting from all blanks means that only the filled entries need copying. With 3 infos and a
    // count of 45, the last 42 stay blank and are not counted as holes; infos beyond `count` are
    // ignored.
    std::vector<vk::DescriptorImageInfo> out(count, blank);
    const std::size_t n = std::min<std::size_t>(infos.size(), count);
    for (std::size_t i = 0; i < n; ++i) {
        if (image_info_filled(type, infos[i])) {
            out[i] = infos[i];
        } else {
            ++holes;
        }
    }
    return out;
}

// A data size of 0 counts as not recorded, and the buffer's full size is used instead.
std::uint64_t bytes_of(const gpu_buffer& buffer) { return buffer.data_size != 0 ? buffer.data_size : buffer.size; }

}  // namespace

// Checks that a part's vertex range, and its index range if it has one, lies inside the buffers.
// The values come in signed, so negative ones are refused before the conversion to unsigned would
// make them huge. An empty part passes as long as its start is not past the end.
bool part_fits_buffers(const part_range& part, std::uint64_t vertex_bytes, std::uint64_t index_bytes,
                       bool indexed) {
    if (part.first_vertex < 0 || part.vertex_count < 0 || part.first_index < 0 || part.index_count < 0) return false;
    const auto vertices = static_cast<std::uint64_t>(vertex_bytes / sizeof(mesh_vertex));
    const auto first_vertex = static_cast<std::uint64_t>(part.first_vertex);
    const auto vertex_count = static_cast<std::uint64_t>(part.vertex_count);
    // The count is compared with what remains after the start, so no sum can overflow, and the
    // first test keeps the subtraction from wrapping. With 100 vertices and a start of 90, a count
    // of 10 fits and 11 is refused.
    if (first_vertex > vertices || vertex_count > vertices - first_vertex) return false;
    if (!indexed) return vertex_count <= 0xFFFFFFFFu;
    // An index takes two bytes, so a buffer of 600 bytes holds 300 of them; an odd last byte is
    // dropped by the division.
    const std::uint64_t indices = index_bytes / sizeof(std::uint16_t);
    const auto first_index = static_cast<std::uint64_t>(part.first_index);
    const auto index_count = static_cast<std::uint64_t>(part.index_count);
    // Indices are relative to the part's first vertex and 16-bit: a part
    // whose vertices reach past the buffer was refused above.
    return first_index <= indices && index_count <= indices - first_index && index_count <= 0xFFFFFFFFu;
}

// The two solid textures are held for the drawer's lifetime because cached sets refer to their
// views: white fills empty slots in set 2, black stands for a missing reflection in set 1.
model_pass_drawer::model_pass_drawer(model_pass& pass, texture_registry& textures, texture_set_plans& plans,
                                     model_mesh_table& meshes)
    : pass_(pass), textures_(textures), plans_(plans), meshes_(meshes),
      blank_image_(textures.make_solid_texture({255, 255, 255, 255})),
      blank_environment_(textures.make_solid_texture({0, 0, 0, 255})) {
    for (auto& slot : slots_) slot.window_sets.assign(pass_.chunk_count, vk::DescriptorSet());
}

model_pass_drawer::~model_pass_drawer() = default;

void model_pass_drawer::reset_slot(std::uint32_t slot) {
    slot_sets& sets = slots_[slot & 1u];
    sets.set1_cache.fill(set1_entry{});
    sets.set1_overflow.clear();
    sets.default_set1 = nullptr;
    for (auto& list : sets.set2_by_set) list.clear();
    sets.set2_by_mesh.clear();
    sets.descriptor_set_map.clear();
    // The window sets point at a buffer that stays the same, but they come from the same allocator
    // as the texture sets and so have to be made again too.
    sets.window_sets.assign(pass_.chunk_count, vk::DescriptorSet());
    // A new set can get the same handle value as a freed one. If the old handle stayed in
    // `bound_`, the comparison in draw_bucket could skip a bind that is needed.
    bound_ = bound_state{};
}

vk::DescriptorSet model_pass_drawer::default_set1(frame_context& frame) {
    // A reference into the slot's cache, so allocate() below stores the new handle there and later
    // calls in this slot return it at once.
    vk::DescriptorSet& set = sets_of(frame).default_set1;
    if (!set) {
        // No reflection texture: black, so a reflecting model adds nothing.
        descriptor_set_request request{pass_.set1_layout.get(), frame.texture_set_allocator};
        request.write_images(0, vk::DescriptorType::eCombinedImageSampler, &blank_environment_->descriptor_info)
            .allocate(set);
    }
    return set;
}

// Finds or makes set 1 for a node's own reflection texture. Low texture indices use a small array
// and the others a map keyed by the whole reference.
vk::DescriptorSet model_pass_drawer::override_set1(frame_context& frame, texture_ref ref) {
    slot_sets& sets = sets_of(frame);
    const bool small = ref.texture >= 0 && ref.texture < static_cast<std::int32_t>(sets.set1_cache.size());
    if (small) {
        const set1_entry& cached = sets.set1_cache[static_cast<std::size_t>(ref.texture)];
        // Textures of different loaders can share an index, so the entry counts as a hit only when
        // the loader matches as well.
        if (cached.set && cached.ref == ref) return cached.set;
    } else if (auto found = sets.set1_overflow.find(ref); found != sets.set1_overflow.end()) {
        return found->second;
    }
    const gpu_texture* texture = textures_.find(ref);
    // The fallback is not cached under this reference, so a texture that reaches the GPU later is
    // picked up by the next draw that asks for it.
    if (!texture) {
        if (!warned_missing_override_) {
            warned_missing_override_ = true;
            spdlog::warn("Vulkan: override texture ({}, {}) is not on the GPU; models are drawn without it",
                         ref.loader, ref.texture);
        }
        return default_set1(frame);
    }
    vk::DescriptorSet set;
    descriptor_set_request request{pass_.set1_layout.get(), frame.texture_set_allocator};
    request.write_images(0, vk::DescriptorType::eCombinedImageSampler, &texture->descriptor_info).allocate(set);
    // An 8-entry slot taken by another loader's texture of the same index
    // moves that one to the map instead of losing it.
    if (small) {
        set1_entry& slot = sets.set1_cache[static_cast<std::size_t>(ref.texture)];
        if (slot.set) sets.set1_overflow.emplace(slot.ref, slot.set);
        slot = {ref, set};
    } else {
        sets.set1_overflow.emplace(ref, set);
    }
    return set;
}

vk::DescriptorSet model_pass_drawer::allocate_set2(frame_context& frame,
                                                   const std::vector<vk::DescriptorImageInfo>& samplers,
                                                   const std::vector<vk::DescriptorImageInfo>& images) {
    std::uint32_t holes = 0;
    // One info serves both arrays: Vulkan reads only its sampler for a sampler descriptor, and
    // only its view and layout for a sampled image.
    const vk::DescriptorImageInfo& blank = blank_image_->descriptor_info;
    const auto sampler_infos = filled_infos(vk::DescriptorType::eSampler, samplers, set2_samplers, blank, holes);
    const auto image_infos = filled_infos(vk::DescriptorType::eSampledImage, images, set2_images, blank, holes);
    // `holes` sums both arrays but is reported only for the first set that has any, so the log is
    // not filled once per set.
    if (holes != 0 && !warned_missing_texture_) {
        warned_missing_texture_ = true;
        spdlog::warn("Vulkan: a model names {} texture or sampler slots that are not on the GPU; "
                     "they are drawn blank",
                     holes);
    }
    vk::DescriptorSet set;
    descriptor_set_request request{pass_.set2_layout.get(), frame.texture_set_allocator};
    request.write_filled_images(0, vk::DescriptorType::eSampler, sampler_infos, set2_samplers)
        .write_filled_images(1, vk::DescriptorType::eSampledImage, image_infos, set2_images)
        .allocate(set);
    return set;
}

// Picks set 2 from the plan of a texture set. With a `slot` the group is found by that texture and
// its sampler, otherwise by the object's `index`. A null result means that the plan has no
// matching group, and draw_bucket then skips the item.
vk::DescriptorSet model_pass_drawer::texture_set_descriptor(frame_context& frame, std::int32_t set,
                                                            std::int32_t index, std::optional<std::int32_t> slot) {
    if (set < 0 || set >= texture_set_count) return nullptr;
    const texture_set_plans::entry& entry = plans_.at(set);
    const texture_group_plan& plan = plans_.effective_plan(set);
    const texture_set_descriptors& lists = entry.descriptors;
    std::vector<vk::DescriptorSet>& cache = sets_of(frame).set2_by_set[static_cast<std::size_t>(set)];
    switch (plan.mode) {
        case texture_plan_mode::shared_samplers: {
            // In this mode one descriptor set holds the images of the whole texture set, so
            // neither `index` nor `slot` matters and entry 0 is the only one in use.
            if (!cache.empty() && cache[0]) return cache[0];
            static const std::vector<vk::DescriptorImageInfo> none;
            // A plan without groups has no samplers to offer; the empty list makes allocate_set2
            // fill all of them with the blank one.
            const auto& samplers = lists.groups.empty() ? none : lists.groups.front().samplers;
            vk::DescriptorSet s = allocate_set2(frame, samplers, textures_.infos_of(set));
            if (cache.empty()) cache.resize(1);
            cache[0] = s;
            return s;
        }
        case texture_plan_mode::groups: {
            std::int64_t group = -1;
            if (slot) {
                const gpu_texture* texture = textures_.find({set, *slot});
                // Unlike the null results around it, a texture the registry lacks is an error here
                // and leaves draw_bucket as an exception.
                if (!texture) throw std::runtime_error("Texture was not prepared prior to use");
                // The range is checked before the cast to 16 bits, which would otherwise turn
                // 65536 into 0 and match the wrong texture.
                if (*slot < 0 || *slot > 0xFFFF) return nullptr;
                id_pair_group pair;
                find_id_pair_group(pair, plan, static_cast<std::uint16_t>(*slot), texture->sampler_slot);
                if (!pair.found) return nullptr;
                group = pair.group;
            } else {
                if (index < 0 || static_cast<std::size_t>(index) >= plan.object_groups.size()) return nullptr;
                const auto& object = plan.object_groups[static_cast<std::size_t>(index)];
                if (!object.valid) return nullptr;
                group = object.group;
            }
            if (group < 0 || static_cast<std::size_t>(group) >= lists.groups.size()) return nullptr;
            const auto g = static_cast<std::size_t>(group);
            // The cache grows to the highest group used so far, so it can have gaps: if group 3
            // comes first, entries 0 to 2 are null. Both the size and the handle have to be
            // tested.
            if (g < cache.size() && cache[g]) return cache[g];
            vk::DescriptorSet s = allocate_set2(frame, lists.groups[g].samplers, lists.groups[g].textures);
            if (cache.size() <= g) cache.resize(g + 1);
            cache[g] = s;
            return s;
        }
        default:
            return nullptr;
    }
}

// For meshes that carry their own texture and sampler lists: the lists decide what goes into the
// arrays, and the plan of the texture set is not consulted.
vk::DescriptorSet model_pass_drawer::mesh_list_set(frame_context& frame, std::int32_t set, const model_mesh& mesh) {
    auto& cache = sets_of(frame).set2_by_mesh;
    const std::pair<std::int32_t, std::int32_t> key{set, mesh.model.object};
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    vk::DescriptorSet s = allocate_set2(frame, textures_.collect_sampler_infos(mesh.sampler_list),
                                        textures_.collect_texture_infos_or_empty(set, mesh.texture_list));
    cache.emplace(key, s);
    return s;
}

vk::DescriptorSet model_pass_drawer::override_list_set(frame_context& frame, model_ref model, std::int32_t g,
                                                       const model_mesh& mesh) {
    auto& cache = sets_of(frame).descriptor_set_map;
    const std::pair<std::int32_t, std::int32_t> key{model.loader, g};
    if (auto found = cache.find(key); found != cache.end()) return found->second;
    const gpu_texture* texture = textures_.find({model.loader, g});
    // The override becomes image 0 and allocate_set2 fills the other 44 with blanks. A missing
    // texture leaves the entry empty, so the model is drawn blank instead of being skipped.
    std::vector<vk::DescriptorImageInfo> image(1);
    if (texture) image[0] = texture->descriptor_info;
    vk::DescriptorSet s = allocate_set2(frame, textures_.collect_sampler_infos(mesh.sampler_list), image);
    cache.emplace(key, s);
    return s;
}

// Set 3 covers the node buffer in windows of chunk_size bytes, each with its own descriptor set
// whose range is a single record. The dynamic offset given at bind time then selects the node
// inside the window. A window past the last one yields null.
vk::DescriptorSet model_pass_drawer::window_set(frame_context& frame, std::uint32_t window) {
    std::vector<vk::DescriptorSet>& sets = sets_of(frame).window_sets;
    if (window >= sets.size()) return nullptr;
    if (!sets[window]) {
        const std::uint64_t stride = pass_.node_uniform_buffers.stride();
        // The buffer is the one belonging to this slot, which is why the window sets are cached
        // per slot as well.
        vk::DescriptorBufferInfo info(pass_.node_uniform_buffers.buffer(frame.frame_slot & 1u).buffer,
                                      window * pass_.chunk_size, stride);
        descriptor_set_request request{pass_.set3_layout.get(), frame.texture_set_allocator};
        request.write_buffer(0, vk::DescriptorType::eUniformBufferDynamic, &info).allocate(sets[window]);
    }
    return sets[window];
}

// Each frame starts with no pass bound, so its first model draw always comes through here, and
// nothing in `bound_` survives from an earlier command buffer. Set 0 stays the same for the whole
// frame and is bound only here.
void model_pass_drawer::bind_pipeline(frame_context& frame) {
    frame.bound = bound_pass::model;
    frame.commands.bindPipeline(vk::PipelineBindPoint::eGraphics, pass_.pipeline->pipeline);
    frame.commands.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass_.layout->handle, 0, frame.scene_set, {});
    // Another pipeline in between leaves sets 1 to 3 and the dynamic state undefined.
    bound_ = bound_state{};
}

void model_pass_drawer::draw_bucket(frame_context& frame, object_tree& tree, std::size_t bucket) {
    draw_buckets& buckets = pass_.buckets;
    if (bucket >= buckets.items.size()) return;
    // The recorded count is limited to the size of the list, so a count that ran past it cannot
    // lead to reads beyond the end.
    const std::uint32_t count = std::min<std::uint32_t>(buckets.counts[bucket],
                                                       static_cast<std::uint32_t>(buckets.items[bucket].size()));
    // Leaving before the pipeline is bound keeps an empty bucket from disturbing the state of
    // another pass.
    if (count == 0) return;
    auto& items = buckets.items[bucket];
    if (sorted_bucket(bucket, frame.game)) {
        // Larger keys are drawn first. Only the first `count` items take part, because those after
        // them do not belong to this frame. The sort is not stable, so items with equal keys may
        // come out in either order.
        std::sort(items.begin(), items.begin() + count,
                  [](const draw_item& a, const draw_item& b) { return a.depth_key > b.depth_key; });
    }
    if (frame.bound != bound_pass::model) bind_pipeline(frame);
    vk::CommandBuffer cb = frame.commands;
    const std::uint64_t stride = pass_.node_uniform_buffers.stride();
    // Mirroring reverses the winding of the triangles, so the faces to drop are then the ones that
    // count as front.
    const vk::CullModeFlags cull = frame.mirrored ? vk::CullModeFlagBits::eFront : vk::CullModeFlagBits::eBack;

    for (std::uint32_t i = 0; i < count; ++i) {
        const draw_item& item = items[i];
        // A negative node ends the list: nothing after it is drawn or counted. A node number that
        // is too large affects only its own item.
        if (item.node < 0) break;
        if (item.node >= object_tree_capacity) {
            ++skipped;
            continue;
        }
        const object_tree_node& node = tree.node(item.node);
        const model_mesh* mesh = meshes_.find(node.model);
        if (!mesh || !mesh->vertex_buffer || item.level >= mesh->parts.size()) {
            ++skipped;
            continue;
        }
        const part_range& part = mesh->parts[item.level];
        // Both the flag and the buffer are needed; a mesh that lacks either is drawn straight from
        // its vertices.
        const bool indexed = mesh->has_indices && mesh->index_buffer;
        if (!part_fits_buffers(part, bytes_of(*mesh->vertex_buffer), indexed ? bytes_of(*mesh->index_buffer) : 0,
                               indexed)) {
            if (!warned_bad_range_) {
                warned_bad_range_ = true;
                spdlog::warn("Vulkan: part {} of model ({}, {}) reaches past its mesh's buffers; it is not drawn",
                             item.level, node.model.loader, node.model.object);
            }
            ++skipped;
            continue;
        }

        vk::DescriptorSet set1 = node.texture_override.valid() ? override_set1(frame, node.texture_override)
                                                                : default_set1(frame);
        // Texture set 0 is a valid override, so only negative values fall back to the model's own
        // loader.
        const std::int32_t texture_set =
            node.texture_set_override >= 0 ? node.texture_set_override : node.model.loader;
        const std::int32_t g = node.set2_override;
        vk::DescriptorSet set2;
        // A value of -1 means no replacement texture, and set 2 then follows `texture_set`. With
        // any other value, `g` names a texture of the model's own loader and texture_set_override
        // has no effect. In both cases a mesh with its own texture list is served by the list
        // functions, and any other mesh by the plan.
        if (g == -1) {
            if (texture_set < 0 || texture_set >= texture_set_count) {
                set2 = nullptr;
            } else if (mesh->has_texture_list) {
                set2 = mesh_list_set(frame, texture_set, *mesh);
            } else {
                set2 = texture_set_descriptor(frame, texture_set, node.model.object, std::nullopt);
            }
        } else if (mesh->has_texture_list) {
            set2 = override_list_set(frame, node.model, g, *mesh);
        } else {
            set2 = texture_set_descriptor(frame, node.model.loader, node.model.object, g);
        }
        if (!set2) {
            ++skipped;
            continue;
        }
        // The node's record is found by its number, not by its place in the bucket, so sorting
        // does not affect it. With a stride of 256 and a chunk size of 65536, for example, node
        // 300 is at byte 76800: window 1, dynamic offset 11264.
        const std::uint64_t offset = static_cast<std::uint64_t>(item.node) * stride;
        vk::DescriptorSet set3 = window_set(frame, static_cast<std::uint32_t>(offset / pass_.chunk_size));
        if (!set3) {
            ++skipped;
            continue;
        }

        if (set1 != bound_.set1) {
            cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass_.layout->handle, 1, set1, {});
            bound_.set1 = set1;
        }
        if (set2 != bound_.set2) {
            cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass_.layout->handle, 2, set2, {});
            bound_.set2 = set2;
        }
        const auto dynamic_offset = static_cast<std::uint32_t>(offset % pass_.chunk_size);
        // Set 3 is bound for each item without a comparison, because the offset changes with the
        // node even when the set is the same.
        cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass_.layout->handle, 3, set3, dynamic_offset);

        // The flags switch things off, so a node with neither set gets depth test and depth write.
        // The values are kept as ints to be compared with those in `bound_`.
        const int depth_test = (node.flags & walk_flag::depth_test_off) ? 0 : 1;
        const int depth_write = (node.flags & walk_flag::depth_write_off) ? 0 : 1;
        const int cull_mode = frame.mirrored ? 1 : 0;
        if (depth_test != bound_.depth_test) {
            cb.setDepthTestEnableEXT(depth_test != 0);
            bound_.depth_test = depth_test;
        }
        if (depth_write != bound_.depth_write) {
            cb.setDepthWriteEnableEXT(depth_write != 0);
            bound_.depth_write = depth_write;
        }
        if (cull_mode != bound_.cull) {
            cb.setCullModeEXT(cull);
            bound_.cull = cull_mode;
        }

        // Binding at the part's first vertex lets its indices start at 0, so 16 bits suffice even
        // when the whole mesh has more than 65536 vertices. It is also why the draws below pass 0
        // as their first vertex.
        const vk::DeviceSize vertex_offset = static_cast<vk::DeviceSize>(part.first_vertex) * sizeof(mesh_vertex);
        if (mesh->vertex_buffer->buffer != bound_.vertex_buffer || vertex_offset != bound_.vertex_offset) {
            cb.bindVertexBuffers(0, mesh->vertex_buffer->buffer, vertex_offset);
            bound_.vertex_buffer = mesh->vertex_buffer->buffer;
            bound_.vertex_offset = vertex_offset;
        }
        if (indexed) {
            // The offset is in bytes: a first index of 300 gives 600. The part's start is already
            // in the binding, so drawIndexed begins at index 0.
            const vk::DeviceSize index_offset = static_cast<vk::DeviceSize>(part.first_index) * sizeof(std::uint16_t);
            if (mesh->index_buffer->buffer != bound_.index_buffer || index_offset != bound_.index_offset) {
                cb.bindIndexBuffer(mesh->index_buffer->buffer, index_offset, vk::IndexType::eUint16);
                bound_.index_buffer = mesh->index_buffer->buffer;
                bound_.index_offset = index_offset;
            }
            cb.drawIndexed(static_cast<std::uint32_t>(part.index_count), 1, 0, 0, 0);
        } else {
            cb.draw(static_cast<std::uint32_t>(part.vertex_count), 1, 0, 0);
        }
        ++draws;
    }
}

}  // namespace tvl
