/*
 * Creates command pools and carries one-time command buffers from allocation to submission.
 * begin_single_time_commands returns a buffer that is already recording; end_single_time_commands
 * submits it, waits and frees it, while submit_upload_commands submits without waiting and leaves
 * the buffer to the caller. Both submit to the graphics queue, so the buffer must come from a pool
 * of the graphics family.
 */
#include <stdexcept>
#include <utility>

#include "render/vulkan_device.h"

namespace tvl {

vk::CommandPool vulkan_device::create_command_pool(vk::QueueFlags queue_flags) const {
    std::uint32_t family = 0;
    // Graphics wins when both bits are given.
    if (queue_flags & vk::QueueFlagBits::eGraphics) {
        family = queue_families.graphics_family;
    } else if (queue_flags & vk::QueueFlagBits::eTransfer) {
        family = queue_families.transfer_family;
    } else {
        throw std::invalid_argument("Unexpected value when creating command pool");
    }
    return device.createCommandPool(vk::CommandPoolCreateInfo(
        vk::CommandPoolCreateFlagBits::eTransient | vk::CommandPoolCreateFlagBits::eResetCommandBuffer, family));
}

namespace {

// Frees one command buffer of `pool` when the scope ends, unless released.
struct command_buffer_owner {
    vk::Device device;
    vk::CommandPool pool;
    vk::CommandBuffer buffer;
    ~command_buffer_owner() {
        if (buffer) device.freeCommandBuffers(pool, buffer);
    }
    // Empties `buffer`, so the destructor frees nothing and the handle belongs to the caller.
    vk::CommandBuffer release() { return std::exchange(buffer, nullptr); }
};

}  // namespace

vk::CommandBuffer begin_single_time_commands(vk::CommandPool pool, vk::Device device) {
    vk::CommandBufferAllocateInfo info(pool, vk::CommandBufferLevel::ePrimary, 1);
    vk::CommandBuffer command_buffer;
    vk::Result result = device.allocateCommandBuffers(&info, &command_buffer);
    vk::detail::resultCheck(result, "Failed to allocate command buffer for single time commands");
    // Covers a throwing begin(): the new buffer goes back to its pool instead of leaking.
    command_buffer_owner owner{device, pool, command_buffer};
    command_buffer.begin(vk::CommandBufferBeginInfo(vk::CommandBufferUsageFlagBits::eOneTimeSubmit));
    return owner.release();
}

// The buffer must have been allocated from command_pool, the pool it is freed to.
void vulkan_device::end_single_time_commands(vk::CommandBuffer command_buffer) const {
    // Freed however this ends. A failed end or submission leaves nothing
    // pending; a failed wait means the device is lost, and its work with it.
    command_buffer_owner owner{device, command_pool, command_buffer};
    command_buffer.end();
    vk::CommandBufferSubmitInfo command(command_buffer, 0);
    graphics_queue->submit2(vk::SubmitInfo2({}, {}, command, {}), nullptr);
    // Comes before the owner's destructor runs, since a buffer still pending on the GPU must not
    // be freed.
    graphics_queue->wait_idle();
}

void vulkan_device::submit_upload_commands(vk::CommandBuffer command_buffer, vk::Fence fence,
                                           vk::Semaphore wait_semaphore, vk::PipelineStageFlags2 wait_stages) const {
    command_buffer.end();
    vk::CommandBufferSubmitInfo command(command_buffer, 0);
    vk::SemaphoreSubmitInfo wait(wait_semaphore, 0, wait_stages, 0);
    vk::SubmitInfo2 submit({}, {}, command, {});
    // A null semaphore leaves the wait count at 0. `wait` lives outside this block because
    // `submit` points to it until submit2 is called.
    if (wait_semaphore) {
        submit.waitSemaphoreInfoCount = 1;
        submit.pWaitSemaphoreInfos = &wait;
    }
    graphics_queue->submit2(submit, fence);
}

}  // namespace tvl
