#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/asset_refs.h"
#include "assets/texture_sets.h"

namespace tvl {

struct decoded_texture;
class deletion_queue;
class deletion_queues;
class gpu_buffer;
class gpu_texture;
class sampler_cache;
class texture_registry;
class vulkan_device;

// Slots of one set; a texture catalogue holds at most this many textures.
inline constexpr std::int32_t max_set_textures = 4096;

// Throws std::runtime_error unless `ref` names a slot of the 140 sets.
void check_texture_ref(texture_ref ref);

// A movie's double-buffered texture: each new frame is uploaded into one half
// while the other half's texture, the previous frame, stays registered.
// Shared; made by the movie player, which also adds it to the registry's list.
class streamed_texture {
public:
    streamed_texture(const vulkan_device& device, texture_registry& registry);
    ~streamed_texture();
    streamed_texture(const streamed_texture&) = delete;
    streamed_texture& operator=(const streamed_texture&) = delete;

    // Hands the staging buffer, both held textures and the shown frames'
    // registry textures to `queue`.
    void retire(deletion_queue& queue);

    const vulkan_device& device;
    texture_registry& registry;
    std::int32_t current_half = 0;
    std::array<texture_ref, 2> shown{};
    std::unique_ptr<gpu_buffer> staging;
    std::array<std::unique_ptr<gpu_texture>, 2> textures;
};

// Every GPU texture the scene may bind, by texture_ref: 140 texture sets of
// slots, each set with its descriptor infos in slot order. Built by the
// application context after the sampler cache and the deletion queues:
//     texture_registry textures(device, samplers, queues);
// It is reachable process-wide through current_texture_registry() while it
// lives. Main thread only, except where noted.
class texture_registry {
public:
    texture_registry(const vulkan_device& device, sampler_cache& samplers, deletion_queues& queues);
    ~texture_registry();
    texture_registry(const texture_registry&) = delete;
    texture_registry& operator=(const texture_registry&) = delete;

    // The texture of the record's (set, slot), uploaded (blocking) on first use.
    gpu_texture& get_or_create_texture(const decoded_texture& record);
    // The same without waiting: a missing texture's upload is recorded into
    // `commands` (outside a render pass) and the texture installed at once,
    // ready to be sampled by commands recorded after it. The staging buffer
    // is appended to `staging`; the caller keeps it until the command buffer
    // has completed.
    gpu_texture& get_or_record_texture(const decoded_texture& record, vk::CommandBuffer commands,
                                       std::vector<std::unique_ptr<gpu_buffer>>& staging);
    // Uploads many textures with one command buffer and one fence wait, then
    // installs them; slots already holding a texture are replaced.
    void upload_batch(std::span<const decoded_texture* const> records);
    // A 1 x 1 texture of one colour outside every set, uploaded (blocking):
    // what a pass binds where a descriptor would otherwise stay unwritten.
    std::unique_ptr<gpu_texture> make_solid_texture(const std::array<std::uint8_t, 4>& rgba) const;
    // Takes over a whole set; the old textures are retired. No pointer may be null.
    void replace_set(std::int32_t set, std::vector<std::unique_ptr<gpu_texture>> textures);
    // Retires every texture of the set and empties it.
    void release_set(std::int32_t set);
    // Shows a new movie frame (see streamed_texture).
    void upload_streamed_frame(const decoded_texture& record, streamed_texture& streamed);

    // Null for an empty slot or a reference outside the sets.
    gpu_texture* find(texture_ref ref) const;
    // Sampler infos of the given sampler slots (any thread).
    std::vector<vk::DescriptorImageInfo> collect_sampler_infos(std::span<const std::uint16_t> slots) const;
    // Infos of the given texture slots of a set; throws when a slot is empty.
    std::vector<vk::DescriptorImageInfo> collect_texture_infos(std::int32_t set,
                                                               std::span<const std::uint16_t> slots) const;
    // The same, with an all-zero info for an empty slot (left unwritten in
    // a partially bound descriptor array).
    std::vector<vk::DescriptorImageInfo> collect_texture_infos_or_empty(std::int32_t set,
                                                                        std::span<const std::uint16_t> slots) const;

    const std::vector<std::unique_ptr<gpu_texture>>& textures_of(std::int32_t set) const;
    const std::vector<vk::DescriptorImageInfo>& infos_of(std::int32_t set) const;

    std::vector<std::shared_ptr<streamed_texture>> streamed_textures;

    // Counts textures taken out of their slots (replaced, released or moved
    // out): a descriptor written before a change of it may name a destroyed
    // view whose handle a new view has since been given.
    std::uint64_t removal_generation() const { return removal_generation_; }

    vk::Fence upload_fence() const { return upload_fence_; }
    const vulkan_device& device() const { return device_; }
    sampler_cache& samplers() const { return samplers_; }
    deletion_queues& queues() const { return queues_; }

private:
    friend class streamed_texture;
    // Puts `texture` at `ref`, retiring an occupant; grows the set as needed.
    void install(texture_ref ref, std::unique_ptr<gpu_texture> texture);
    // Takes the texture out of a slot (its info zeroed); null when empty.
    std::unique_ptr<gpu_texture> take(texture_ref ref);
    void finish_texture(gpu_texture& texture, const decoded_texture& record) const;
    // The record's texture, uploaded with one command buffer and a wait.
    std::unique_ptr<gpu_texture> upload_now(const decoded_texture& record) const;
    void wait_for_upload_fence() const;

    const vulkan_device& device_;
    sampler_cache& samplers_;
    deletion_queues& queues_;
    vk::Fence upload_fence_;
    std::uint64_t removal_generation_ = 0;
    std::array<std::vector<std::unique_ptr<gpu_texture>>, texture_set_count> sets_;
    std::array<std::vector<vk::DescriptorImageInfo>, texture_set_count> set_infos_;
};

// The live registry, or null.
texture_registry* current_texture_registry();

}  // namespace tvl
