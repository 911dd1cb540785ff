#include "render/kept_image_sets.h"

#include <stdexcept>

#include <fmt/format.h>

#include "render/descriptor_allocator.h"
#include "render/vulkan_device.h"

namespace tvl {

kept_image_sets::kept_image_sets(const vulkan_device& device, const descriptor_set_layout& layout,
                                 std::uint32_t capacity)
    : device_(device),
      layout_(layout),
      capacity_(capacity),
      // Room for every set of both slots in the first pool; the sets are
      // never freed one by one, so no free flag is needed.
      allocator_(descriptor_allocator_builder(device, 2)
                     .sets_per_pool(capacity * frames_in_flight)
                     .add_ratio(vk::DescriptorType::eUniformBuffer, 1.0f)
                     .add_ratio(vk::DescriptorType::eCombinedImageSampler, 1.0f)
                     .build()) {}

kept_image_sets::~kept_image_sets() = default;

vk::DescriptorSet kept_image_sets::get(std::uint32_t frame_slot, std::uint32_t index,
                                       const vk::DescriptorBufferInfo& uniform, const vk::DescriptorImageInfo& image,
                                       std::uint64_t removal_generation) {
    if (index >= capacity_) {
        throw std::out_of_range(fmt::format("Descriptor set {} asked of {} kept sets", index, capacity_));
    }
    std::vector<entry>& entries = entries_[frame_slot % frames_in_flight];
    if (index >= entries.size()) entries.resize(index + 1);
    entry& e = entries[index];
    if (!e.set) {
        e.set = allocator_->allocate(layout_);
    } else if (e.uniform == uniform && e.image == image && e.generation == removal_generation) {
        return e.set;
    }
    const std::array<vk::WriteDescriptorSet, 2> writes = {
        vk::WriteDescriptorSet(e.set, 0, 0, 1, vk::DescriptorType::eUniformBuffer, nullptr, &uniform, nullptr),
        vk::WriteDescriptorSet(e.set, 1, 0, 1, vk::DescriptorType::eCombinedImageSampler, &image, nullptr, nullptr),
    };
    device_.device.updateDescriptorSets(writes, {});
    e.uniform = uniform;
    e.image = image;
    e.generation = removal_generation;
    ++writes_;
    return e.set;
}

}  // namespace tvl
