/*
 * Hands out descriptor sets by frame slot and index, and writes to Vulkan only when the wanted
 * contents differ from those last written. Both public get overloads check that they match the
 * layout and then share get_set, which finds the entry, allocates its set on first use, compares
 * and rewrites. Each entry remembers what its set holds, so the comparison never has to ask the
 * driver.
 */
#include "render/kept_image_sets.h"

#include <stdexcept>

#include <fmt/format.h>

#include "render/descriptor_allocator.h"
#include "render/vulkan_device.h"

namespace tvl {

namespace {

// Only the first binding decides between the two forms; a layout without bindings counts as having
// no uniform.
bool starts_with_uniform(const descriptor_set_layout& layout) {
    return layout.binding_count > 0 && layout.bindings[0].descriptorType == vk::DescriptorType::eUniformBuffer;
}

}  // namespace

// The allocator's ratios read has_uniform_, so that member has to stay declared before allocator_.
// The layout is kept by reference and must outlive this object.
kept_image_sets::kept_image_sets(const vulkan_device& device, const descriptor_set_layout& layout,
                                 std::uint32_t capacity)
    : device_(device),
      layout_(layout),
      has_uniform_(starts_with_uniform(layout)),
      capacity_(capacity),
      // Room for every set of both slots in the first pool; the sets are
      // never freed one by one, so no free flag is needed.
      allocator_(descriptor_allocator_builder(device, 2)
                     .sets_per_pool(capacity * frames_in_flight)
                     .add_ratio(vk::DescriptorType::eUniformBuffer, has_uniform_ ? 1.0f : 0.0f)
                     .add_ratio(vk::DescriptorType::eCombinedImageSampler, 1.0f)
                     .build()) {}

// Defined here, where descriptor_allocator is a complete type, as the unique_ptr needs to delete
// it.
kept_image_sets::~kept_image_sets() = default;

vk::DescriptorSet kept_image_sets::get(std::uint32_t frame_slot, std::uint32_t index,
                                       const vk::DescriptorBufferInfo& uniform, const vk::DescriptorImageInfo& image,
                                       std::uint64_t removal_generation) {
    if (!has_uniform_) throw std::logic_error("These kept descriptor sets have no uniform binding");
    return get_set(frame_slot, index, &uniform, image, removal_generation);
}

vk::DescriptorSet kept_image_sets::get(std::uint32_t frame_slot, std::uint32_t index,
                                       const vk::DescriptorImageInfo& image, std::uint64_t removal_generation) {
    if (has_uniform_) throw std::logic_error("These kept descriptor sets need a uniform record");
    return get_set(frame_slot, index, nullptr, image, removal_generation);
}

vk::DescriptorSet kept_image_sets::get_set(std::uint32_t frame_slot, std::uint32_t index,
                                           const vk::DescriptorBufferInfo* uniform,
                                           const vk::DescriptorImageInfo& image, std::uint64_t removal_generation) {
    // The pool was sized from the capacity, so a larger index is refused before any entry or set
    // is made for it.
    if (index >= capacity_) {
        throw std::out_of_range(fmt::format("Descriptor set {} asked of {} kept sets", index, capacity_));
    }
    std::vector<entry>& entries = entries_[frame_slot % frames_in_flight];
    // Growing may move the entries, so the reference is taken afterwards. Sets already handed out
    // are plain handles and stay valid.
    if (index >= entries.size()) entries.resize(index + 1);
    entry& e = entries[index];
    // Image-only sets compare and store this empty record, so their uniform part always matches
    // and the image and generation decide.
    const vk::DescriptorBufferInfo no_uniform;
    const vk::DescriptorBufferInfo& wanted = uniform ? *uniform : no_uniform;
    if (!e.set) {
        e.set = allocator_->allocate(layout_);
    } else if (e.uniform == wanted && e.image == image && e.generation == removal_generation) {
        return e.set;
    }
    // Vulkan forbids this update while pending work uses the set. An index should also serve one
    // image per frame, since a second call with another image rewrites the set an earlier draw was
    // recorded with.
    if (uniform) {
        const std::array<vk::WriteDescriptorSet, 2> writes = {
            vk::WriteDescriptorSet(e.set, 0, 0, 1, vk::DescriptorType::eUniformBuffer, nullptr, uniform, nullptr),
            vk::WriteDescriptorSet(e.set, 1, 0, 1, vk::DescriptorType::eCombinedImageSampler, &image, nullptr,
                                   nullptr),
        };
        device_.device.updateDescriptorSets(writes, {});
    } else {
        const vk::WriteDescriptorSet write(e.set, 0, 0, 1, vk::DescriptorType::eCombinedImageSampler, &image, nullptr,
                                           nullptr);
        device_.device.updateDescriptorSets(write, {});
    }
    e.uniform = wanted;
    e.image = image;
    e.generation = removal_generation;
    ++writes_;
    return e.set;
}

}  // namespace tvl
