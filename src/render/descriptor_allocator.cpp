/*
 * Hands out Vulkan descriptor sets from a growing collection of pools and points them at buffers
 * and images. The builder turns descriptor ratios into an allocator with a first pool. allocate()
 * takes a pool off the ready list, checks its counters, asks the driver for a set and returns the
 * pool to the ready list, or to the full list once it has run out. clear_pools() makes full pools
 * ready again. A request gathers its writes first, then allocates a set and updates it. The device
 * is held by reference or pointer, so it must outlive layouts and allocators.
 */
#include "render/descriptor_allocator.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "render/vulkan_device.h"

namespace tvl {

descriptor_layout_desc& descriptor_layout_desc::add(std::uint32_t binding, vk::DescriptorType type,
                                                    std::uint32_t count, vk::ShaderStageFlags stages,
                                                    vk::DescriptorBindingFlags flags) {
    if (binding_count >= max_layout_bindings) throw std::invalid_argument("A descriptor set layout holds at most four bindings");
    bindings[binding_count++] = vk::DescriptorSetLayoutBinding(binding, type, count, stages, nullptr);
    // Both counters advance together, so flag word i belongs to binding i, which the flags
    // structure in create_descriptor_set_layout relies on. A binding without special flags still
    // takes a slot with an empty word.
    binding_flags[binding_flag_count++] = flags;
    return *this;
}

descriptor_set_layout::~descriptor_set_layout() {
    if (handle) device_->device.destroyDescriptorSetLayout(handle);
}

std::unique_ptr<descriptor_set_layout> create_descriptor_set_layout(const vulkan_device& device,
                                                                    const descriptor_layout_desc& desc) {
    // The counts are public fields and can be set without add(), so they are checked again before
    // they index the fixed arrays.
    if (desc.binding_count > max_layout_bindings || desc.binding_flag_count > max_layout_bindings) {
        throw std::invalid_argument("A descriptor set layout holds at most four bindings");
    }
    // The owner exists before the Vulkan handle does. If creating the handle throws, the
    // destructor finds a null handle and destroys nothing.
    auto layout = std::make_unique<descriptor_set_layout>(device);
    layout->binding_count = desc.binding_count;
    for (std::size_t i = 0; i < desc.binding_count; ++i) layout->bindings[i] = desc.bindings[i];
    for (std::size_t i = 0; i < desc.binding_flag_count && i < desc.binding_count; ++i) {
        // The declared count of a variable-count binding is kept as the count that allocate()
        // later requests, so every set gets the full declared size. A binding declared with 64
        // descriptors is allocated with 64.
        if (desc.binding_flags[i] & vk::DescriptorBindingFlagBits::eVariableDescriptorCount) {
            layout->variable_count = desc.bindings[i].descriptorCount;
        }
    }
    vk::DescriptorSetLayoutBindingFlagsCreateInfo flags_info(desc.binding_flag_count, desc.binding_flags.data());
    vk::DescriptorSetLayoutCreateInfo info({}, static_cast<std::uint32_t>(desc.binding_count), desc.bindings.data(),
                                           &flags_info);
    layout->handle = device.device.createDescriptorSetLayout(info);
    return layout;
}

descriptor_allocator_builder::descriptor_allocator_builder(const vulkan_device& device, std::size_t ratio_capacity)
    : device_(device) {
    ratios_.reserve(ratio_capacity);
}

descriptor_allocator_builder& descriptor_allocator_builder::add_ratio(vk::DescriptorType type, float ratio) {
    ratios_.push_back({type, ratio});
    return *this;
}

descriptor_allocator_builder& descriptor_allocator_builder::sets_per_pool(std::uint32_t sets) {
    sets_per_pool_ = sets;
    return *this;
}

descriptor_allocator_builder& descriptor_allocator_builder::pool_flags(vk::DescriptorPoolCreateFlags flags) {
    pool_flags_ = flags;
    return *this;
}

std::unique_ptr<descriptor_allocator> descriptor_allocator_builder::build() const {
    // The constructor is private and open only to this friend class, so std::make_unique could not
    // call it. The ratios are copied, which leaves the builder usable for another build().
    std::unique_ptr<descriptor_allocator> allocator(new descriptor_allocator(device_, ratios_, pool_flags_));
    // A pool of no sets is invalid; one set is the least a pool can hold.
    std::uint32_t first = std::max<std::uint32_t>(sets_per_pool_, 1);
    allocator->ready_pools_.push_back(allocator->create_pool(first));
    // The next pool is planned at one and a half times the first: the default of 1000 sets gives
    // 1500.
    allocator->sets_per_next_pool_ = static_cast<std::uint32_t>(static_cast<double>(first) * 1.5);
    if (allocator->sets_per_next_pool_ == 0) allocator->sets_per_next_pool_ = 1;
    return allocator;
}

descriptor_allocator::descriptor_allocator(const vulkan_device& device, std::vector<descriptor_ratio> ratios,
                                           vk::DescriptorPoolCreateFlags flags)
    : device_(device), flags_(flags), ratios_(std::move(ratios)) {}

// Destroying a pool also frees the sets allocated from it. Only pools on one of the two lists are
// destroyed, so whoever takes a pool off a list has to put it back on one.
descriptor_allocator::~descriptor_allocator() {
    for (vk::DescriptorPool pool : ready_pools_) device_.device.destroyDescriptorPool(pool);
    for (vk::DescriptorPool pool : full_pools_) device_.device.destroyDescriptorPool(pool);
}

vk::Device descriptor_allocator::device_handle() const { return device_.device; }

std::vector<vk::DescriptorPoolSize> descriptor_allocator::pool_sizes(std::uint32_t sets) const {
    std::vector<vk::DescriptorPoolSize> sizes;
    sizes.reserve(ratios_.size());
    for (const auto& ratio : ratios_) {
        // The product is truncated, not rounded: a ratio of 0.5 gives 500 descriptors for 1000
        // sets, while 0.3 for 3 sets gives 0.9, which becomes zero and is left out.
        auto count = static_cast<std::uint32_t>(ratio.per_set * static_cast<float>(sets));
        // A pool size of zero descriptors is invalid Vulkan usage.
        if (count > 0) sizes.push_back(vk::DescriptorPoolSize(ratio.type, count));
    }
    return sizes;
}

// Creates a pool and its counters but puts it on neither list; that is left to the caller. A new
// pool starts with everything it was sized for still available.
vk::DescriptorPool descriptor_allocator::create_pool(std::uint32_t sets) {
    std::vector<vk::DescriptorPoolSize> sizes = pool_sizes(sets);
    vk::DescriptorPool pool = device_.device.createDescriptorPool(vk::DescriptorPoolCreateInfo(flags_, sets, sizes));
    use_[pool] = pool_use{sets, 0, sizes, sizes};
    return pool;
}

std::vector<vk::DescriptorPoolSize> descriptor_allocator::needs_of(const descriptor_set_layout& layout) {
    std::vector<vk::DescriptorPoolSize> needs;
    for (std::size_t i = 0; i < layout.binding_count && i < max_layout_bindings; ++i) {
        const vk::DescriptorSetLayoutBinding& binding = layout.bindings[i];
        // Bindings of the same type are added up, because fits() compares each entry with the
        // pool's remainder on its own. Two image bindings of 10 and 8 must count as 18, or a pool
        // with 12 left would seem large enough.
        auto same = std::find_if(needs.begin(), needs.end(), [&](const auto& n) { return n.type == binding.descriptorType; });
        if (same == needs.end()) {
            needs.push_back(vk::DescriptorPoolSize(binding.descriptorType, binding.descriptorCount));
        } else {
            same->descriptorCount += binding.descriptorCount;
        }
    }
    return needs;
}

bool descriptor_allocator::fits(const std::vector<vk::DescriptorPoolSize>& needs, const pool_use& use) {
    if (use.used >= use.capacity) return false;
    for (const auto& need : needs) {
        auto left = std::find_if(use.left.begin(), use.left.end(), [&](const auto& l) { return l.type == need.type; });
        // A type the pool was not sized for counts as zero available, so only a need of zero
        // passes for it.
        std::uint32_t available = left == use.left.end() ? 0 : left->descriptorCount;
        if (need.descriptorCount > available) return false;
    }
    return true;
}

void descriptor_allocator::clear_pools() {
    // A pool that handed out nothing since its last reset is skipped: some
    // drivers take long to reset even an unused pool, and frames that
    // allocate nothing clear their allocator all the same.
    for (vk::DescriptorPool pool : ready_pools_) {
        // This reads the counters, so it has to run before the loop below sets them to zero;
        // otherwise no ready pool would ever be reset.
        if (use_[pool].used > 0) device_.device.resetDescriptorPool(pool);
    }
    for (auto& [pool, use] : use_) {
        use.used = 0;
        use.left = use.sizes;
    }
    // Full pools are reset without looking at their counter, since a pool can also land here
    // because the driver refused it. They join the end of the ready list, where take_pool() picks
    // first.
    for (vk::DescriptorPool pool : full_pools_) {
        device_.device.resetDescriptorPool(pool);
        ready_pools_.push_back(pool);
    }
    full_pools_.clear();
}

// Removes the pool from the ready list, so the caller owns the duty to file it again. Taking from
// the back means the pool returned last is used up before others are touched.
vk::DescriptorPool descriptor_allocator::take_pool() {
    if (!ready_pools_.empty()) {
        vk::DescriptorPool pool = ready_pools_.back();
        ready_pools_.pop_back();
        return pool;
    }
    vk::DescriptorPool pool = create_pool(sets_per_next_pool_);
    // The planned size grows only after the pool was created, so a throwing creation leaves it as
    // it was. Starting from 1500, the following sizes are 2250, 3375 and then 4000, because 5062
    // is cut to the maximum.
    sets_per_next_pool_ = std::min<std::uint32_t>(
        static_cast<std::uint32_t>(static_cast<double>(sets_per_next_pool_) * 1.5), max_sets_per_pool);
    return pool;
}

vk::DescriptorSet descriptor_allocator::allocate(const descriptor_set_layout& layout) {
    const std::vector<vk::DescriptorPoolSize> needs = needs_of(layout);
    // A missing type is rejected before any pool is taken, since no retry could provide it and an
    // exhausted pool would hide the real cause.
    for (const auto& need : needs) {
        bool provided = std::any_of(ratios_.begin(), ratios_.end(),
                                    [&](const descriptor_ratio& r) { return r.type == need.type && r.per_set > 0.0f; });
        // Some drivers would hand such a set out anyway; none has to.
        if (need.descriptorCount > 0 && !provided) {
            throw std::invalid_argument(fmt::format("This descriptor allocator has no {} descriptors for the set",
                                                    vk::to_string(need.type)));
        }
    }
    vk::DescriptorPool pool = take_pool();
    vk::DescriptorSetVariableDescriptorCountAllocateInfo variable(1, &layout.variable_count);
    vk::DescriptorSetAllocateInfo info(pool, 1, &layout.handle);
    if (layout.variable_count != 0) info.pNext = &variable;

    VkDescriptorSet set = VK_NULL_HANDLE;
    // Captures by reference, so the second call sees the replacement pool and writes it into the
    // allocation info.
    auto attempt = [&] {
        info.descriptorPool = pool;
        pool_use& use = use_[pool];
        // Reports a pool that is full by our own count with the same code a driver would use, so
        // both cases take the retry path below.
        if (!fits(needs, use)) return vk::Result::eErrorOutOfPoolMemory;
        // The raw entry point returns its result code, where the Vulkan-Hpp wrapper would normally
        // throw and make the retry awkward.
        auto result = static_cast<vk::Result>(VULKAN_HPP_DEFAULT_DISPATCHER.vkAllocateDescriptorSets(
            device_.device, reinterpret_cast<const VkDescriptorSetAllocateInfo*>(&info), &set));
        if (result == vk::Result::eSuccess) {
            ++use.used;
            for (const auto& need : needs) {
                for (auto& left : use.left) {
                    // Cannot wrap below zero: fits() has already shown that at least this many are
                    // left.
                    if (left.type == need.type) left.descriptorCount -= need.descriptorCount;
                }
            }
        }
        return result;
    };
    vk::Result result = attempt();
    // Only these two results say something about the pool itself. Other errors, such as running
    // out of device memory, are not retried. The replacement may be another ready pool and need
    // not be a new one.
    if (result == vk::Result::eErrorFragmentedPool || result == vk::Result::eErrorOutOfPoolMemory) {
        full_pools_.push_back(pool);
        pool = take_pool();
        result = attempt();
    }
    if (result != vk::Result::eSuccess) {
        // The pool is kept so it is destroyed with the allocator.
        full_pools_.push_back(pool);
        vk::detail::resultCheck(result, "Error allocating descriptor sets");
    }
    ready_pools_.push_back(pool);
    return set;
}

descriptor_set_request& descriptor_set_request::write_buffer(std::uint32_t binding, vk::DescriptorType type,
                                                             const vk::DescriptorBufferInfo* info) {
    // The destination set stays null until allocate() fills it in. Only the pointer to the info is
    // stored.
    writes.push_back(vk::WriteDescriptorSet(nullptr, binding, 0, 1, type, nullptr, info, nullptr));
    return *this;
}

descriptor_set_request& descriptor_set_request::write_images(std::uint32_t binding, vk::DescriptorType type,
                                                             const vk::DescriptorImageInfo* infos,
                                                             std::uint32_t count) {
    writes.push_back(vk::WriteDescriptorSet(nullptr, binding, 0, count, type, infos, nullptr, nullptr));
    return *this;
}

bool image_info_filled(vk::DescriptorType type, const vk::DescriptorImageInfo& info) {
    if (type == vk::DescriptorType::eSampler) return static_cast<bool>(info.sampler);
    // A combined descriptor needs both halves; other types apart from plain samplers are judged by
    // their view alone.
    if (type == vk::DescriptorType::eCombinedImageSampler) return info.sampler && info.imageView;
    return static_cast<bool>(info.imageView);
}

descriptor_set_request& descriptor_set_request::write_filled_images(std::uint32_t binding, vk::DescriptorType type,
                                                                    std::span<const vk::DescriptorImageInfo> infos,
                                                                    std::uint32_t binding_count) {
    // Elements beyond the size of the binding are dropped, so no run can write past its end.
    const std::size_t n = std::min<std::size_t>(infos.size(), binding_count);
    std::size_t i = 0;
    while (i < n) {
        if (!image_info_filled(type, infos[i])) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < n && image_info_filled(type, infos[end])) ++end;
        // The run starts at array element i and reads the infos from the same offset. With
        // elements 0, 1 and 3 filled out of four, this yields one write of two elements at 0 and
        // one of a single element at 3.
        writes.push_back(vk::WriteDescriptorSet(nullptr, binding, static_cast<std::uint32_t>(i),
                                                static_cast<std::uint32_t>(end - i), type, infos.data() + i, nullptr,
                                                nullptr));
        i = end;
    }
    return *this;
}

void descriptor_set_request::allocate(vk::DescriptorSet& out) {
    // If this throws, the caller's handle is left unchanged and nothing is written.
    out = allocator->allocate(*layout);
    // Writes with no descriptors are skipped: Vulkan forbids a count of zero.
    boost::container::small_vector<vk::WriteDescriptorSet, max_layout_bindings> used;
    for (vk::WriteDescriptorSet& write : writes) {
        // The destination is set before the write is copied. Every call overwrites it, so a
        // request can be used again to fill another set.
        write.dstSet = out;
        if (write.descriptorCount > 0) used.push_back(write);
    }
    if (!used.empty()) {
        allocator->device_handle().updateDescriptorSets(static_cast<std::uint32_t>(used.size()), used.data(), 0,
                                                        nullptr);
    }
}

}  // namespace tvl
