#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "render/swap_chain.h"

namespace tvl {

class descriptor_allocator;
class descriptor_set_layout;
class vulkan_device;

// Descriptor sets of one uniform record (binding 0) and one sampled image
// (binding 1), or of the image alone (binding 0), kept for the owner's life: one array per frame slot, so a
// slot's sets are only rewritten once its previous frame has completed. A
// set is allocated on first use and rewritten only when its buffer, image or
// sampler changed, or when the texture registry removed a texture since it
// was written (a destroyed view's handle may come back for a new view).
// Allocating and resetting a set per draw each frame costs far more than the
// draws on some drivers. Main thread only.
class kept_image_sets {
public:
    kept_image_sets(const vulkan_device& device, const descriptor_set_layout& layout, std::uint32_t capacity);
    ~kept_image_sets();
    kept_image_sets(const kept_image_sets&) = delete;
    kept_image_sets& operator=(const kept_image_sets&) = delete;

    // The set of `index` in `frame_slot`, written with `uniform` and `image`
    // unless it already holds them from the same `removal_generation`.
    // Throws std::out_of_range for an index past the capacity, and
    // std::logic_error when the layout has no uniform binding.
    vk::DescriptorSet get(std::uint32_t frame_slot, std::uint32_t index, const vk::DescriptorBufferInfo& uniform,
                          const vk::DescriptorImageInfo& image, std::uint64_t removal_generation);
    // The same for a layout of the image alone; std::logic_error when the
    // layout has a uniform binding.
    vk::DescriptorSet get(std::uint32_t frame_slot, std::uint32_t index, const vk::DescriptorImageInfo& image,
                          std::uint64_t removal_generation);

    std::uint32_t capacity() const { return capacity_; }
    // Descriptor writes made so far, for tests and the benchmark.
    std::uint64_t writes() const { return writes_; }

private:
    struct entry {
        vk::DescriptorSet set;
        vk::DescriptorBufferInfo uniform;
        vk::DescriptorImageInfo image;
        std::uint64_t generation = 0;
    };

    vk::DescriptorSet get_set(std::uint32_t frame_slot, std::uint32_t index, const vk::DescriptorBufferInfo* uniform,
                              const vk::DescriptorImageInfo& image, std::uint64_t removal_generation);

    const vulkan_device& device_;
    const descriptor_set_layout& layout_;
    bool has_uniform_;
    std::uint32_t capacity_;
    std::unique_ptr<descriptor_allocator> allocator_;
    std::array<std::vector<entry>, frames_in_flight> entries_;
    std::uint64_t writes_ = 0;
};

}  // namespace tvl
