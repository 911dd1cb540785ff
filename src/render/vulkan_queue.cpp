#include "render/vulkan_queue.h"

namespace tvl {

void vulkan_queue::submit(const vk::SubmitInfo& info, vk::Fence fence) {
    queue_.submit(info, fence);
}

void vulkan_queue::submit2(const vk::SubmitInfo2& info, vk::Fence fence) {
    // The dispatcher falls back to vkQueueSubmit2KHR on an API 1.2 device.
    queue_.submit2(info, fence);
}

void vulkan_queue::wait_idle() {
    queue_.waitIdle();
}

vk::Result vulkan_queue::present(const vk::PresentInfoKHR& info) {
    // Vulkan-Hpp returns eSuccess and eSuboptimalKHR and throws everything
    // else, vk::OutOfDateKHRError included.
    return queue_.presentKHR(info);
}

void locked_vulkan_queue::submit(const vk::SubmitInfo& info, vk::Fence fence) {
    std::lock_guard lock(mutex_);
    vulkan_queue::submit(info, fence);
}

void locked_vulkan_queue::submit2(const vk::SubmitInfo2& info, vk::Fence fence) {
    std::lock_guard lock(mutex_);
    vulkan_queue::submit2(info, fence);
}

void locked_vulkan_queue::wait_idle() {
    std::lock_guard lock(mutex_);
    vulkan_queue::wait_idle();
}

vk::Result locked_vulkan_queue::present(const vk::PresentInfoKHR& info) {
    std::lock_guard lock(mutex_);
    return vulkan_queue::present(info);
}

}  // namespace tvl
