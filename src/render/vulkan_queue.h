#pragma once

#include <mutex>

#include <vulkan/vulkan.hpp>

namespace tvl {

// A device queue whose calls throw Vulkan-Hpp's exception of the failing
// result. Used by one thread only; see locked_vulkan_queue for shared queues.
class vulkan_queue {
public:
    explicit vulkan_queue(vk::Queue queue) : queue_(queue) {}
    virtual ~vulkan_queue() = default;
    vulkan_queue(const vulkan_queue&) = delete;
    vulkan_queue& operator=(const vulkan_queue&) = delete;

    virtual void submit(const vk::SubmitInfo& info, vk::Fence fence);
    virtual void submit2(const vk::SubmitInfo2& info, vk::Fence fence);
    virtual void wait_idle();
    // eSuccess or eSuboptimalKHR; anything else (out-of-date included) throws.
    virtual vk::Result present(const vk::PresentInfoKHR& info);

    vk::Queue handle() const { return queue_; }

private:
    vk::Queue queue_;
};

// A queue that more than one thread submits to: every call holds the mutex
// for exactly the one Vulkan call, since calls on a VkQueue must not overlap.
class locked_vulkan_queue final : public vulkan_queue {
public:
    using vulkan_queue::vulkan_queue;

    void submit(const vk::SubmitInfo& info, vk::Fence fence) override;
    void submit2(const vk::SubmitInfo2& info, vk::Fence fence) override;
    void wait_idle() override;
    vk::Result present(const vk::PresentInfoKHR& info) override;

private:
    std::mutex mutex_;
};

}  // namespace tvl
