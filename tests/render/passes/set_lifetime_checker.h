#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl::test {

// Watches descriptor sets against the command buffers that bind them, from
// inside the program's dispatcher. The validation layer does not follow sets
// whose bindings are all partially bound (the model pass's sets 1 and 2), so
// this checks what it cannot see:
//   - a pool reset while a command buffer still recording or running binds one
//     of its sets;
//   - a set rewritten while such a command buffer binds it;
//   - an image view destroyed while such a command buffer binds a set naming it;
//   - a set written with, or bound while it still names, a destroyed view.
// A command buffer runs from its submission until a wait on its fence, or on
// a fence of a later submission, or an idle wait. Main thread only; one at a
// time, installed for its lifetime after the device exists.
class set_lifetime_checker {
public:
    set_lifetime_checker();
    ~set_lifetime_checker();
    set_lifetime_checker(const set_lifetime_checker&) = delete;
    set_lifetime_checker& operator=(const set_lifetime_checker&) = delete;

    const std::vector<std::string>& faults() const { return faults_; }
    // Descriptor sets allocated since the checker was installed.
    std::uint64_t sets_allocated() const { return sets_allocated_; }

private:
    struct set_state {
        VkDescriptorPool pool = VK_NULL_HANDLE;
        // Image view by (binding << 32 | array element); a destroyed one is kept
        // as stale until the element is written again.
        std::unordered_map<std::uint64_t, VkImageView> views;
        std::unordered_set<std::uint64_t> stale;
    };
    struct buffer_state {
        std::vector<VkDescriptorSet> bound;
        std::uint64_t submitted = 0;  // submission number; 0 while recording
    };

    static set_lifetime_checker* active_;

    // Recording, or submitted and not known to have completed.
    bool live(const buffer_state& buffer) const { return buffer.submitted == 0 || buffer.submitted > completed_; }
    // A live command buffer binding a set for which `match` holds, or null.
    template <typename predicate>
    VkCommandBuffer live_binder(predicate match) const;
    void fault(std::string text) { faults_.push_back(std::move(text)); }

    static VKAPI_ATTR VkResult VKAPI_CALL allocate_sets(VkDevice, const VkDescriptorSetAllocateInfo*, VkDescriptorSet*);
    static VKAPI_ATTR VkResult VKAPI_CALL reset_pool(VkDevice, VkDescriptorPool, VkDescriptorPoolResetFlags);
    static VKAPI_ATTR void VKAPI_CALL destroy_pool(VkDevice, VkDescriptorPool, const VkAllocationCallbacks*);
    static VKAPI_ATTR void VKAPI_CALL update_sets(VkDevice, std::uint32_t, const VkWriteDescriptorSet*, std::uint32_t,
                                                  const VkCopyDescriptorSet*);
    static VKAPI_ATTR VkResult VKAPI_CALL create_view(VkDevice, const VkImageViewCreateInfo*,
                                                      const VkAllocationCallbacks*, VkImageView*);
    static VKAPI_ATTR void VKAPI_CALL destroy_view(VkDevice, VkImageView, const VkAllocationCallbacks*);
    static VKAPI_ATTR VkResult VKAPI_CALL begin_buffer(VkCommandBuffer, const VkCommandBufferBeginInfo*);
    static VKAPI_ATTR VkResult VKAPI_CALL reset_buffer(VkCommandBuffer, VkCommandBufferResetFlags);
    static VKAPI_ATTR void VKAPI_CALL free_buffers(VkDevice, VkCommandPool, std::uint32_t, const VkCommandBuffer*);
    static VKAPI_ATTR void VKAPI_CALL bind_sets(VkCommandBuffer, VkPipelineBindPoint, VkPipelineLayout, std::uint32_t,
                                                std::uint32_t, const VkDescriptorSet*, std::uint32_t,
                                                const std::uint32_t*);
    static VKAPI_ATTR VkResult VKAPI_CALL submit(VkQueue, std::uint32_t, const VkSubmitInfo2*, VkFence);
    static VKAPI_ATTR VkResult VKAPI_CALL wait_fences(VkDevice, std::uint32_t, const VkFence*, VkBool32, std::uint64_t);
    static VKAPI_ATTR VkResult VKAPI_CALL queue_idle(VkQueue);
    static VKAPI_ATTR VkResult VKAPI_CALL device_idle(VkDevice);

    PFN_vkAllocateDescriptorSets real_allocate_;
    PFN_vkResetDescriptorPool real_reset_;
    PFN_vkDestroyDescriptorPool real_destroy_pool_;
    PFN_vkUpdateDescriptorSets real_update_;
    PFN_vkCreateImageView real_create_view_;
    PFN_vkDestroyImageView real_destroy_view_;
    PFN_vkBeginCommandBuffer real_begin_;
    PFN_vkResetCommandBuffer real_reset_buffer_;
    PFN_vkFreeCommandBuffers real_free_buffers_;
    PFN_vkCmdBindDescriptorSets real_bind_;
    PFN_vkQueueSubmit2 real_submit_;
    PFN_vkWaitForFences real_wait_;
    PFN_vkQueueWaitIdle real_queue_idle_;
    PFN_vkDeviceWaitIdle real_device_idle_;

    std::unordered_map<VkDescriptorSet, set_state> sets_;
    std::unordered_map<VkCommandBuffer, buffer_state> buffers_;
    std::unordered_map<VkFence, std::uint64_t> fence_submissions_;
    std::unordered_set<VkImageView> destroyed_views_;  // until the handle comes back
    std::uint64_t submissions_ = 0;
    std::uint64_t completed_ = 0;
    std::uint64_t sets_allocated_ = 0;
    std::vector<std::string> faults_;
};

}  // namespace tvl::test
