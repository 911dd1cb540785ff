#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include <boost/container/small_vector.hpp>
#include <vulkan/vulkan.hpp>

namespace tvl {

class vulkan_device;

inline constexpr std::size_t max_layout_bindings = 4;

// Argument of create_descriptor_set_layout: up to four bindings with a
// binding-flag word each.
struct descriptor_layout_desc {
    std::array<vk::DescriptorSetLayoutBinding, max_layout_bindings> bindings{};
    std::uint64_t binding_count = 0;
    std::array<vk::DescriptorBindingFlags, max_layout_bindings> binding_flags{};
    std::uint32_t binding_flag_count = 0;

    descriptor_layout_desc& add(std::uint32_t binding, vk::DescriptorType type, std::uint32_t count,
                                vk::ShaderStageFlags stages, vk::DescriptorBindingFlags flags = {});
};

// A descriptor set layout with the bindings it was made from; destroys the
// layout with it.
class descriptor_set_layout {
public:
    descriptor_set_layout(const vulkan_device& device) : device_(&device) {}
    ~descriptor_set_layout();
    descriptor_set_layout(const descriptor_set_layout&) = delete;
    descriptor_set_layout& operator=(const descriptor_set_layout&) = delete;

    vk::DescriptorSetLayout handle;
    std::array<vk::DescriptorSetLayoutBinding, max_layout_bindings> bindings{};
    std::uint64_t binding_count = 0;
    // Descriptor count of the (last) variable-count binding, 0 when none.
    std::uint32_t variable_count = 0;

private:
    const vulkan_device* device_;
};

// Throws Vulkan-Hpp's error naming "vk::Device::createDescriptorSetLayout";
// std::invalid_argument for more than four bindings or binding flags.
std::unique_ptr<descriptor_set_layout> create_descriptor_set_layout(const vulkan_device& device,
                                                                    const descriptor_layout_desc& desc);

struct descriptor_ratio {
    vk::DescriptorType type;
    float per_set;
};

class descriptor_allocator;

class descriptor_allocator_builder {
public:
    descriptor_allocator_builder(const vulkan_device& device, std::size_t ratio_capacity);
    descriptor_allocator_builder& add_ratio(vk::DescriptorType type, float ratio);
    descriptor_allocator_builder& sets_per_pool(std::uint32_t sets);
    descriptor_allocator_builder& pool_flags(vk::DescriptorPoolCreateFlags flags);
    std::unique_ptr<descriptor_allocator> build() const;

private:
    const vulkan_device& device_;
    std::vector<descriptor_ratio> ratios_;
    std::uint32_t sets_per_pool_ = 1000;
    vk::DescriptorPoolCreateFlags pool_flags_;
};

// Growable descriptor pools: a pool that runs out goes to the full list and a
// new one, 1.5 times larger (at most 4000 sets), takes over. Clearing resets
// every pool and invalidates every set allocated so far. Main thread only.
class descriptor_allocator {
public:
    static constexpr std::uint32_t max_sets_per_pool = 4000;

    ~descriptor_allocator();
    descriptor_allocator(const descriptor_allocator&) = delete;
    descriptor_allocator& operator=(const descriptor_allocator&) = delete;

    vk::DescriptorPool create_pool(std::uint32_t sets);
    void clear_pools();

    // Allocates one set of `layout` (variable count when it has one); on an
    // exhausted or fragmented pool retries once with another pool. Throws
    // Vulkan-Hpp's error with "Error allocating descriptor sets", and
    // std::invalid_argument for a layout needing a descriptor type this
    // allocator has no ratio for.
    vk::DescriptorSet allocate(const descriptor_set_layout& layout);

    vk::Device device_handle() const;
    std::uint32_t sets_per_next_pool() const { return sets_per_next_pool_; }
    const std::vector<vk::DescriptorPool>& ready_pools() const { return ready_pools_; }
    const std::vector<vk::DescriptorPool>& full_pools() const { return full_pools_; }
    const std::vector<descriptor_ratio>& ratios() const { return ratios_; }
    // Pool sizes of a pool of `sets` sets: truncated ratios, zero counts left out.
    std::vector<vk::DescriptorPoolSize> pool_sizes(std::uint32_t sets) const;

private:
    friend class descriptor_allocator_builder;
    descriptor_allocator(const vulkan_device& device, std::vector<descriptor_ratio> ratios,
                         vk::DescriptorPoolCreateFlags flags);
    vk::DescriptorPool take_pool();

    // Sets and descriptors each pool was made for and has left since its last
    // reset. Drivers may hand out more than a pool holds, even descriptors of
    // a type it has none of; counting makes a pool full at its own size on
    // every driver.
    struct pool_use {
        std::uint32_t capacity = 0;
        std::uint32_t used = 0;
        std::vector<vk::DescriptorPoolSize> sizes;
        std::vector<vk::DescriptorPoolSize> left;
    };
    // Descriptors of each type one set of `layout` takes.
    static std::vector<vk::DescriptorPoolSize> needs_of(const descriptor_set_layout& layout);
    static bool fits(const std::vector<vk::DescriptorPoolSize>& needs, const pool_use& use);

    const vulkan_device& device_;
    std::unordered_map<VkDescriptorPool, pool_use> use_;
    vk::DescriptorPoolCreateFlags flags_;
    std::uint32_t sets_per_next_pool_ = 0;
    std::vector<descriptor_ratio> ratios_;
    std::vector<vk::DescriptorPool> full_pools_;
    std::vector<vk::DescriptorPool> ready_pools_;
};

// One set to allocate and write in a single call: the caller fills the
// writes' binding, type, count and infos; allocate() sets their destination.
// The infos must stay alive until allocate() returns.
struct descriptor_set_request {
    const descriptor_set_layout* layout = nullptr;
    descriptor_allocator* allocator = nullptr;
    boost::container::small_vector<vk::WriteDescriptorSet, max_layout_bindings> writes;

    descriptor_set_request& write_buffer(std::uint32_t binding, vk::DescriptorType type,
                                         const vk::DescriptorBufferInfo* info);
    descriptor_set_request& write_images(std::uint32_t binding, vk::DescriptorType type,
                                         const vk::DescriptorImageInfo* infos, std::uint32_t count = 1);
    // Writes the array elements of a partially bound binding that hold
    // something (a view, or a sampler for SAMPLER bindings), one write per run
    // of filled elements; empty elements stay unwritten. At most
    // `binding_count` elements are taken.
    descriptor_set_request& write_filled_images(std::uint32_t binding, vk::DescriptorType type,
                                                std::span<const vk::DescriptorImageInfo> infos,
                                                std::uint32_t binding_count);
    void allocate(vk::DescriptorSet& out);
};

// Whether a descriptor write of `type` could use this info.
bool image_info_filled(vk::DescriptorType type, const vk::DescriptorImageInfo& info);

}  // namespace tvl
