#pragma once

#include <atomic>
#include <cstdint>

#include <vulkan/vulkan.hpp>

namespace tvl::test {

// Fence waits through the program's dispatcher report a lost device once the
// first `honest` of them have been answered truly. Each one really waits
// first, so nothing the GPU still reads is freed by the unwinding that
// follows. Made before any thread that waits starts, and destroyed after it
// is joined: the dispatcher's entry is a plain pointer.
class lost_device_waits {
public:
    explicit lost_device_waits(int honest = 0)
    {
        real_ = VULKAN_HPP_DEFAULT_DISPATCHER.vkWaitForFences;
        honest_.store(honest);
        lost_.store(0);
        VULKAN_HPP_DEFAULT_DISPATCHER.vkWaitForFences = &wait;
    }
    ~lost_device_waits() { VULKAN_HPP_DEFAULT_DISPATCHER.vkWaitForFences = real_; }
    lost_device_waits(const lost_device_waits&) = delete;
    lost_device_waits& operator=(const lost_device_waits&) = delete;

    // Waits answered with the lost device so far.
    int lost_answers() const { return lost_.load(); }

private:
    static VKAPI_ATTR VkResult VKAPI_CALL wait(VkDevice device, std::uint32_t count, const VkFence* fences,
                                               VkBool32 all, std::uint64_t timeout)
    {
        const VkResult result = real_(device, count, fences, all, timeout);
        if (honest_.fetch_sub(1) > 0)
            return result;
        lost_.fetch_add(1);
        return VK_ERROR_DEVICE_LOST;
    }

    static inline PFN_vkWaitForFences real_ = nullptr;
    static inline std::atomic<int> honest_{0};
    static inline std::atomic<int> lost_{0};
};

}  // namespace tvl::test
