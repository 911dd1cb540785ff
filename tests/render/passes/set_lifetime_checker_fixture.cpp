/*
 * Puts hooks in place of fourteen entries of the default Vulkan-Hpp dispatcher, and each hook
 * updates the records or checks them before or after forwarding to the saved real function.
 * Allocation, writes and view destruction keep up what each set names, while begin, bind and
 * submit keep up which sets a command buffer holds. Submissions are numbered upwards, and a
 * successful wait raises the completed number, which ends the live span of buffers up to it. The
 * checks ask live_binder for a live user of a set and add text to the fault list, and the call is
 * forwarded even after a fault.
 */
#include "render/passes/set_lifetime_checker.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace tvl::test {

// Vulkan entry points carry no user pointer, so the static hooks reach the installed checker
// through this. Null while none is installed.
set_lifetime_checker* set_lifetime_checker::active_ = nullptr;

namespace {

std::uint64_t element_key(std::uint32_t binding, std::uint32_t element) {
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. Binding
    // 2, element 3 gives 0x200000003.
    return (static_cast<std::uint64_t>(binding) << 32) | element;
}

// The descriptor types whose writes carry an image view. A plain sampler also uses pImageInfo, but
// Vulkan ignores its imageView, so it must not count here.
bool names_images(VkDescriptorType type) {
    return type == VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER || type == VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE ||
           type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE || type == VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT;
}

template <typename handle>
std::string name_of(handle h) {
    return fmt::format("{:#x}", reinterpret_cast<std::uintptr_t>(h));
}

}  // namespace

// Both checks come before the first exchange: a throwing constructor runs no destructor, so
// nothing would put the dispatcher back.
set_lifetime_checker::set_lifetime_checker() {
    if (active_) throw std::logic_error("Only one set lifetime checker at a time");
    auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
    if (!d.vkQueueSubmit2) throw std::logic_error("The set lifetime checker needs vkQueueSubmit2");
    // Set before the first hook goes in, since every hook dereferences it.
    active_ = this;
    // Each exchange stores the hook and hands back the former pointer, which the hook forwards to
    // and the destructor restores. A newly hooked function needs a line in both places.
    real_allocate_ = std::exchange(d.vkAllocateDescriptorSets, &allocate_sets);
    real_reset_ = std::exchange(d.vkResetDescriptorPool, &reset_pool);
    real_destroy_pool_ = std::exchange(d.vkDestroyDescriptorPool, &destroy_pool);
    real_update_ = std::exchange(d.vkUpdateDescriptorSets, &update_sets);
    real_create_view_ = std::exchange(d.vkCreateImageView, &create_view);
    real_destroy_view_ = std::exchange(d.vkDestroyImageView, &destroy_view);
    real_begin_ = std::exchange(d.vkBeginCommandBuffer, &begin_buffer);
    real_reset_buffer_ = std::exchange(d.vkResetCommandBuffer, &reset_buffer);
    real_free_buffers_ = std::exchange(d.vkFreeCommandBuffers, &free_buffers);
    real_bind_ = std::exchange(d.vkCmdBindDescriptorSets, &bind_sets);
    real_submit_ = std::exchange(d.vkQueueSubmit2, &submit);
    real_wait_ = std::exchange(d.vkWaitForFences, &wait_fences);
    real_queue_idle_ = std::exchange(d.vkQueueWaitIdle, &queue_idle);
    real_device_idle_ = std::exchange(d.vkDeviceWaitIdle, &device_idle);
}

set_lifetime_checker::~set_lifetime_checker() {
    auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
    d.vkAllocateDescriptorSets = real_allocate_;
    d.vkResetDescriptorPool = real_reset_;
    d.vkDestroyDescriptorPool = real_destroy_pool_;
    d.vkUpdateDescriptorSets = real_update_;
    d.vkCreateImageView = real_create_view_;
    d.vkDestroyImageView = real_destroy_view_;
    d.vkBeginCommandBuffer = real_begin_;
    d.vkResetCommandBuffer = real_reset_buffer_;
    d.vkFreeCommandBuffers = real_free_buffers_;
    d.vkCmdBindDescriptorSets = real_bind_;
    d.vkQueueSubmit2 = real_submit_;
    d.vkWaitForFences = real_wait_;
    d.vkQueueWaitIdle = real_queue_idle_;
    d.vkDeviceWaitIdle = real_device_idle_;
    // Cleared last, once no dispatcher entry leads to a hook any more.
    active_ = nullptr;
}

// Scans every tracked command buffer and returns the first live match, so with several users only
// one is named in the fault.
template <typename predicate>
VkCommandBuffer set_lifetime_checker::live_binder(predicate match) const {
    for (const auto& [buffer, state] : buffers_) {
        if (!live(state)) continue;
        for (VkDescriptorSet set : state.bound) {
            auto found = sets_.find(set);
            // A buffer's bound list can hold handles whose pool has since been reset or destroyed.
            // Their records are gone, so they are skipped.
            if (found != sets_.end() && match(set, found->second)) return buffer;
        }
    }
    return VK_NULL_HANDLE;
}

VkResult set_lifetime_checker::allocate_sets(VkDevice device, const VkDescriptorSetAllocateInfo* info,
                                             VkDescriptorSet* sets) {
    set_lifetime_checker& self = *active_;
    const VkResult result = self.real_allocate_(device, info, sets);
    if (result == VK_SUCCESS) {
        // The driver may hand out an old handle value again after a pool reset. Assigning a fresh
        // record drops the views and stale marks of its former use.
        for (std::uint32_t i = 0; i < info->descriptorSetCount; ++i) self.sets_[sets[i]] = {info->descriptorPool, {}, {}};
        self.sets_allocated_ += info->descriptorSetCount;
    }
    return result;
}

VkResult set_lifetime_checker::reset_pool(VkDevice device, VkDescriptorPool pool, VkDescriptorPoolResetFlags flags) {
    set_lifetime_checker& self = *active_;
    // Has to run before the records are erased below, because the pool of a bound set is known
    // only from them.
    if (VkCommandBuffer user = self.live_binder([&](VkDescriptorSet, const set_state& s) { return s.pool == pool; })) {
        self.fault(fmt::format("descriptor pool {} reset while command buffer {} still binds one of its sets",
                               name_of(pool), name_of(user)));
    }
    std::erase_if(self.sets_, [&](const auto& entry) { return entry.second.pool == pool; });
    return self.real_reset_(device, pool, flags);
}

void set_lifetime_checker::destroy_pool(VkDevice device, VkDescriptorPool pool, const VkAllocationCallbacks* callbacks) {
    set_lifetime_checker& self = *active_;
    // Destroying a pool frees its sets with it, so their records must not outlive it.
    std::erase_if(self.sets_, [&](const auto& entry) { return entry.second.pool == pool; });
    self.real_destroy_pool_(device, pool, callbacks);
}

void set_lifetime_checker::update_sets(VkDevice device, std::uint32_t write_count, const VkWriteDescriptorSet* writes,
                                       std::uint32_t copy_count, const VkCopyDescriptorSet* copies) {
    set_lifetime_checker& self = *active_;
    for (std::uint32_t w = 0; w < write_count; ++w) {
        const VkWriteDescriptorSet& write = writes[w];
        const VkDescriptorSet target = write.dstSet;
        // Checked for each write, so one call with three writes to a bound set adds three faults.
        if (VkCommandBuffer user = self.live_binder([&](VkDescriptorSet s, const set_state&) { return s == target; })) {
            self.fault(fmt::format("descriptor set {} rewritten while command buffer {} still binds it",
                                   name_of(target), name_of(user)));
        }
        // Also creates a record for a set allocated before the checker was installed. Its pool
        // stays null, so pool resets do not match it.
        set_state& state = self.sets_[target];
        for (std::uint32_t i = 0; i < write.descriptorCount; ++i) {
            // A write covers consecutive array elements: start 4 with count 3 gives the keys of
            // elements 4, 5 and 6.
            const std::uint64_t key = element_key(write.dstBinding, write.dstArrayElement + i);
            // Whatever the element named before is replaced, so its stale mark ends here, whether
            // or not the new content is an image.
            state.stale.erase(key);
            if (names_images(write.descriptorType) && write.pImageInfo) {
                const VkImageView view = write.pImageInfo[i].imageView;
                // A null view names nothing and cannot have been destroyed.
                if (view != VK_NULL_HANDLE && self.destroyed_views_.contains(view)) {
                    self.fault(fmt::format("descriptor set {} written with the destroyed image view {}",
                                           name_of(target), name_of(view)));
                }
                state.views[key] = view;
            } else {
                // The element no longer holds an image, so destroying its former view later must
                // not be blamed on this set.
                state.views.erase(key);
            }
        }
    }
    self.real_update_(device, write_count, writes, copy_count, copies);
}

VkResult set_lifetime_checker::create_view(VkDevice device, const VkImageViewCreateInfo* info,
                                           const VkAllocationCallbacks* callbacks, VkImageView* view) {
    set_lifetime_checker& self = *active_;
    const VkResult result = self.real_create_view_(device, info, callbacks, view);
    // A new view can get the handle value of a destroyed one, and writing it would otherwise be
    // reported. Stale marks stay, as they belong to set elements that still refer to the old view.
    if (result == VK_SUCCESS) self.destroyed_views_.erase(*view);
    return result;
}

void set_lifetime_checker::destroy_view(VkDevice device, VkImageView view, const VkAllocationCallbacks* callbacks) {
    set_lifetime_checker& self = *active_;
    // Vulkan allows destroying a null view, which does nothing. Recording it would also match
    // elements written with null.
    if (view != VK_NULL_HANDLE) {
        auto names_view = [&](VkDescriptorSet, const set_state& s) {
            return std::any_of(s.views.begin(), s.views.end(), [&](const auto& e) { return e.second == view; });
        };
        if (VkCommandBuffer user = self.live_binder(names_view)) {
            self.fault(fmt::format("image view {} destroyed while command buffer {} binds a set naming it",
                                   name_of(view), name_of(user)));
        }
        // Marks every set naming the view, bound or not, so that bind_sets can report a later
        // bind. Destroying the view of an idle set is no fault by itself.
        for (auto& [set, state] : self.sets_) {
            for (const auto& [key, named] : state.views) {
                if (named == view) state.stale.insert(key);
            }
        }
        self.destroyed_views_.insert(view);
    }
    self.real_destroy_view_(device, view, callbacks);
}

VkResult set_lifetime_checker::begin_buffer(VkCommandBuffer buffer, const VkCommandBufferBeginInfo* info) {
    set_lifetime_checker& self = *active_;
    // Beginning discards earlier contents, so the bound list starts empty. The submission number 0
    // makes the buffer live from here until a wait covers its submission.
    self.buffers_[buffer] = buffer_state{};
    return self.real_begin_(buffer, info);
}

// Reset or freed before it ran (a frame given up while recording): it binds nothing any more.
VkResult set_lifetime_checker::reset_buffer(VkCommandBuffer buffer, VkCommandBufferResetFlags flags) {
    set_lifetime_checker& self = *active_;
    // Erased rather than set to a default state, whose submission number 0 would count as
    // recording.
    self.buffers_.erase(buffer);
    return self.real_reset_buffer_(buffer, flags);
}

void set_lifetime_checker::free_buffers(VkDevice device, VkCommandPool pool, std::uint32_t count,
                                        const VkCommandBuffer* buffers) {
    set_lifetime_checker& self = *active_;
    for (std::uint32_t i = 0; i < count; ++i) self.buffers_.erase(buffers[i]);
    self.real_free_buffers_(device, pool, count, buffers);
}

void set_lifetime_checker::bind_sets(VkCommandBuffer buffer, VkPipelineBindPoint point, VkPipelineLayout layout,
                                     std::uint32_t first, std::uint32_t count, const VkDescriptorSet* sets,
                                     std::uint32_t dynamic_count, const std::uint32_t* dynamic_offsets) {
    set_lifetime_checker& self = *active_;
    // Creates a record, counted as recording, if the buffer was begun before the checker was
    // installed.
    buffer_state& state = self.buffers_[buffer];
    for (std::uint32_t i = 0; i < count; ++i) {
        auto found = self.sets_.find(sets[i]);
        // The view may have been destroyed while no live buffer bound the set, so this is where
        // such a set is caught.
        if (found != self.sets_.end() && !found->second.stale.empty()) {
            self.fault(fmt::format("descriptor set {} bound as set {} while it names a destroyed image view",
                                   name_of(sets[i]), first + i));
        }
        // Only ever appended: rebinding a slot does not release the former set, since commands
        // recorded earlier still use it.
        state.bound.push_back(sets[i]);
    }
    self.real_bind_(buffer, point, layout, first, count, sets, dynamic_count, dynamic_offsets);
}

VkResult set_lifetime_checker::submit(VkQueue queue, std::uint32_t count, const VkSubmitInfo2* submits, VkFence fence) {
    set_lifetime_checker& self = *active_;
    // Counting starts at 1, which leaves 0 to mean recording. All buffers of one call share the
    // number.
    const std::uint64_t number = ++self.submissions_;
    for (std::uint32_t s = 0; s < count; ++s) {
        for (std::uint32_t c = 0; c < submits[s].commandBufferInfoCount; ++c) {
            self.buffers_[submits[s].pCommandBufferInfos[c].commandBuffer].submitted = number;
        }
    }
    // A reused fence takes the number of its latest submission, so a wait on it covers that one.
    if (fence != VK_NULL_HANDLE) self.fence_submissions_[fence] = number;
    return self.real_submit_(queue, count, submits, fence);
}

VkResult set_lifetime_checker::wait_fences(VkDevice device, std::uint32_t count, const VkFence* fences, VkBool32 all,
                                           std::uint64_t timeout) {
    set_lifetime_checker& self = *active_;
    const VkResult result = self.real_wait_(device, count, fences, all, timeout);
    // One queue: a fence's signal also covers every earlier submission.
    if (result == VK_SUCCESS && (all || count == 1)) {
        // With several fences and no wait for all, success does not tell which one signalled, so
        // nothing is concluded. A timeout is no proof either.
        for (std::uint32_t i = 0; i < count; ++i) {
            auto found = self.fence_submissions_.find(fences[i]);
            // The maximum keeps the number from falling when fences are waited on out of order:
            // after number 5, a wait on the fence of number 3 leaves 5. A fence without a recorded
            // submission changes nothing.
            if (found != self.fence_submissions_.end()) self.completed_ = std::max(self.completed_, found->second);
        }
    }
    return result;
}

VkResult set_lifetime_checker::queue_idle(VkQueue queue) {
    set_lifetime_checker& self = *active_;
    const VkResult result = self.real_queue_idle_(queue);
    // An idle queue has finished everything numbered so far, with or without a fence: after seven
    // submissions, buffers numbered 1 to 7 stop being live. Those still recording, at 0, stay
    // live.
    if (result == VK_SUCCESS) self.completed_ = self.submissions_;
    return result;
}

VkResult set_lifetime_checker::device_idle(VkDevice device) {
    set_lifetime_checker& self = *active_;
    const VkResult result = self.real_device_idle_(device);
    // As for an idle queue, and only on success: after a failed wait, submissions still count as
    // running.
    if (result == VK_SUCCESS) self.completed_ = self.submissions_;
    return result;
}

}  // namespace tvl::test
