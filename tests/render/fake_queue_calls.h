#pragma once

#include <atomic>

#include <vulkan/vulkan.hpp>

namespace tvl::test {

// Points the default dispatcher's queue entry points at fakes for the length
// of a test and puts the old ones back afterwards.
class fake_queue_calls {
public:
    fake_queue_calls();
    ~fake_queue_calls();
    fake_queue_calls(const fake_queue_calls&) = delete;
    fake_queue_calls& operator=(const fake_queue_calls&) = delete;

    // What the fakes answer and record.
    static inline std::atomic<VkResult> submit_result{VK_SUCCESS};
    static inline std::atomic<VkResult> present_result{VK_SUCCESS};
    static inline std::atomic<int> calls{0};
    static inline std::atomic<int> inside{0};      // calls running right now
    static inline std::atomic<int> max_inside{0};  // most calls seen running at once
    static inline std::atomic<VkFence> last_fence{VK_NULL_HANDLE};
    static inline std::atomic<int> hold_microseconds{0};

private:
    PFN_vkQueueSubmit submit_;
    PFN_vkQueueSubmit2 submit2_;
    PFN_vkQueueWaitIdle wait_idle_;
    PFN_vkQueuePresentKHR present_;
};

inline vk::Queue fake_queue_handle() {
    return vk::Queue(reinterpret_cast<VkQueue>(static_cast<std::uintptr_t>(0x5150)));
}

}  // namespace tvl::test
