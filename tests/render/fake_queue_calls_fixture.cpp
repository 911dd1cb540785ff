/*
 * Replaces the queue entry points of the default Vulkan dispatcher with functions that record the
 * call and return a preset result. Each fake opens a call_scope, which keeps the shared atomic
 * counters, so tests can see whether calls from several threads overlapped.
 */
#include "render/fake_queue_calls.h"

#include <chrono>
#include <thread>

namespace tvl::test {

namespace {

using calls_t = fake_queue_calls;

// Counts how many calls overlap, holding each one open for a moment.
struct call_scope {
    call_scope() {
        calls_t::calls.fetch_add(1);
        int now = calls_t::inside.fetch_add(1) + 1;
        int seen = calls_t::max_inside.load();
        // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once
        // another thread has stored an equal or higher value.
        while (now > seen && !calls_t::max_inside.compare_exchange_weak(seen, now)) {
        }
        // Sleeping while still counted as inside makes an overlap likely to be seen.
        if (int hold = calls_t::hold_microseconds.load()) std::this_thread::sleep_for(std::chrono::microseconds(hold));
    }
    ~call_scope() { calls_t::inside.fetch_sub(1); }
};

VKAPI_ATTR VkResult VKAPI_CALL fake_submit(VkQueue, uint32_t, const VkSubmitInfo*, VkFence fence) {
    call_scope scope;
    calls_t::last_fence.store(fence);
    return calls_t::submit_result.load();
}

VKAPI_ATTR VkResult VKAPI_CALL fake_submit2(VkQueue, uint32_t, const VkSubmitInfo2*, VkFence fence) {
    call_scope scope;
    calls_t::last_fence.store(fence);
    return calls_t::submit_result.load();
}

VKAPI_ATTR VkResult VKAPI_CALL fake_wait_idle(VkQueue) {
    call_scope scope;
    // Waiting shares submit_result with the two submit fakes.
    return calls_t::submit_result.load();
}

VKAPI_ATTR VkResult VKAPI_CALL fake_present(VkQueue, const VkPresentInfoKHR*) {
    call_scope scope;
    return calls_t::present_result.load();
}

}  // namespace

fake_queue_calls::fake_queue_calls() {
    auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
    submit_ = d.vkQueueSubmit;
    submit2_ = d.vkQueueSubmit2;
    wait_idle_ = d.vkQueueWaitIdle;
    present_ = d.vkQueuePresentKHR;
    d.vkQueueSubmit = fake_submit;
    d.vkQueueSubmit2 = fake_submit2;
    d.vkQueueWaitIdle = fake_wait_idle;
    d.vkQueuePresentKHR = fake_present;
    // These are static and outlive the object, so values from an earlier test must be cleared.
    submit_result = VK_SUCCESS;
    present_result = VK_SUCCESS;
    calls = 0;
    inside = 0;
    max_inside = 0;
    last_fence = VK_NULL_HANDLE;
    hold_microseconds = 0;
}

fake_queue_calls::~fake_queue_calls() {
    auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
    d.vkQueueSubmit = submit_;
    d.vkQueueSubmit2 = submit2_;
    d.vkQueueWaitIdle = wait_idle_;
    d.vkQueuePresentKHR = present_;
}

}  // namespace tvl::test
