#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/asset_refs.h"
#include "assets/texture_sets.h"
#include "render/passes/frame_context.h"
#include "render/shader_records.h"

namespace tvl {

class gpu_texture;
class model_mesh;
struct part_range;
class model_mesh_table;
class model_pass;
class object_tree;
class texture_registry;
class texture_set_plans;

// Whether a part's vertex range (and index range, for an indexed mesh) lies
// inside buffers of the given byte sizes: a part reaching past them is never
// drawn, since the GPU would read outside the buffer.
bool part_fits_buffers(const part_range& part, std::uint64_t vertex_bytes, std::uint64_t index_bytes, bool indexed);

// The descriptor sets the model pass keeps between frames and draws with,
// each frame slot its own: the set-1 sets of single-texture overrides (an
// 8-entry cache by texture index, larger indices and other loaders in a map)
// and the default set-1 set; per texture set the set-2 sets of its
// materials, the set-2 sets of meshes with their own texture lists and of
// overrides; the set-3 sets of the node-buffer windows. A slot's sets come
// from that slot's texture-set allocator, so clearing it (after a scene
// change, or once textures were taken out of the registry) frees only sets
// of frames that have completed, while the other slot's frame still runs
// with its own. Main thread only.
class model_pass_drawer {
public:
    model_pass_drawer(model_pass& pass, texture_registry& textures, texture_set_plans& plans,
                      model_mesh_table& meshes);
    // Destroys the blank textures at once: the device must be idle.
    ~model_pass_drawer();
    model_pass_drawer(const model_pass_drawer&) = delete;
    model_pass_drawer& operator=(const model_pass_drawer&) = delete;

    // After the slot's texture-set allocator was cleared: the slot's sets
    // are dropped.
    void reset_slot(std::uint32_t slot);

    // Draws one bucket (sorting the translucent ones far to near first).
    void draw_bucket(frame_context& frame, object_tree& tree, std::size_t bucket);

    // The set-2 set for a texture set: one for the whole set (shared
    // samplers), or the material of object `index` (or of the texture in
    // `slot`) in a grouped set; null when there is nothing to bind. Throws
    // "Texture was not prepared prior to use" when `slot` names a texture of
    // a grouped set that the registry lacks.
    vk::DescriptorSet texture_set_descriptor(frame_context& frame, std::int32_t set, std::int32_t index,
                                             std::optional<std::int32_t> slot);

    // Draw calls recorded and items skipped (no mesh, no set) since creation.
    std::uint64_t draws = 0;
    std::uint64_t skipped = 0;

private:
    struct set1_entry {
        texture_ref ref{-1, -1};
        vk::DescriptorSet set;
    };
    struct pair_hash {
        std::size_t operator()(const std::pair<std::int32_t, std::int32_t>& p) const noexcept {
            return static_cast<std::size_t>(static_cast<std::uint32_t>(p.first) ^
                                            (static_cast<std::uint32_t>(p.second) * 2u));
        }
    };
    struct texture_ref_key_hash {
        std::size_t operator()(const texture_ref& r) const noexcept {
            return static_cast<std::size_t>(static_cast<std::uint32_t>(r.loader) ^
                                            (static_cast<std::uint32_t>(r.texture) * 2u));
        }
    };
    // What the bound model pipeline has recorded so far in this frame.
    struct bound_state {
        vk::DescriptorSet set1, set2;
        int depth_test = -1, depth_write = -1, cull = -1;
        vk::Buffer vertex_buffer;
        vk::DeviceSize vertex_offset = ~vk::DeviceSize{0};
        vk::Buffer index_buffer;
        vk::DeviceSize index_offset = ~vk::DeviceSize{0};
    };

    vk::DescriptorSet default_set1(frame_context& frame);
    vk::DescriptorSet override_set1(frame_context& frame, texture_ref ref);
    vk::DescriptorSet mesh_list_set(frame_context& frame, std::int32_t set, const model_mesh& mesh);
    vk::DescriptorSet override_list_set(frame_context& frame, model_ref model, std::int32_t g,
                                        const model_mesh& mesh);
    vk::DescriptorSet window_set(frame_context& frame, std::uint32_t window);
    vk::DescriptorSet allocate_set2(frame_context& frame, const std::vector<vk::DescriptorImageInfo>& samplers,
                                    const std::vector<vk::DescriptorImageInfo>& images);
    void bind_pipeline(frame_context& frame);

    model_pass& pass_;
    texture_registry& textures_;
    texture_set_plans& plans_;
    model_mesh_table& meshes_;

    struct slot_sets {
        std::array<set1_entry, 8> set1_cache{};
        std::unordered_map<texture_ref, vk::DescriptorSet, texture_ref_key_hash> set1_overflow;
        vk::DescriptorSet default_set1;
        std::array<std::vector<vk::DescriptorSet>, texture_set_count> set2_by_set;
        std::unordered_map<std::pair<std::int32_t, std::int32_t>, vk::DescriptorSet, pair_hash> set2_by_mesh;
        std::unordered_map<std::pair<std::int32_t, std::int32_t>, vk::DescriptorSet, pair_hash> descriptor_set_map;
        std::vector<vk::DescriptorSet> window_sets;
    };
    std::array<slot_sets, 2> slots_;
    slot_sets& sets_of(const frame_context& frame) { return slots_[frame.frame_slot & 1u]; }
    bound_state bound_;
    bool warned_missing_override_ = false;
    bool warned_missing_texture_ = false;
    bool warned_bad_range_ = false;
    // Bound wherever a descriptor the shaders may read would stay unwritten:
    // white for model textures (the vertex colours show), black for the
    // reflection texture.
    std::unique_ptr<gpu_texture> blank_image_;
    std::unique_ptr<gpu_texture> blank_environment_;
};

}  // namespace tvl
