/*
 * Checks how the plain and the locked queue wrappers report the results of Vulkan calls, using
 * fake entry points in place of a driver. Tests set the result a call should give in static fields
 * of fake_queue_calls, call the wrapper, and look at the returned value, the exception or what the
 * fake recorded. The fixture holds one fake_queue_calls object for the length of each test.
 */
#include "render/vulkan_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "render/fake_queue_calls.h"

namespace {

using tvl::test::fake_queue_calls;
using tvl::test::fake_queue_handle;

class queue_wrappers : public ::testing::Test {
protected:
    fake_queue_calls fakes;
};

// The empty present info is enough because the outcome comes from
// fake_queue_calls::present_result.
vk::Result present_once(tvl::vulkan_queue& queue) {
    vk::PresentInfoKHR info;
    return queue.present(info);
}

// VK_SUBOPTIMAL_KHR is a success code: the image was presented, but the swap chain no longer
// matches the surface exactly. The caller needs the value to decide whether to rebuild.
TEST_F(queue_wrappers, suboptimal_presentation_is_returned_not_thrown) {
    tvl::locked_vulkan_queue queue(fake_queue_handle());
    fake_queue_calls::present_result = VK_SUBOPTIMAL_KHR;
    EXPECT_EQ(present_once(queue), vk::Result::eSuboptimalKHR);
    fake_queue_calls::present_result = VK_SUCCESS;
    EXPECT_EQ(present_once(queue), vk::Result::eSuccess);
}

TEST_F(queue_wrappers, out_of_date_throws_and_leaves_the_lock_free) {
    tvl::locked_vulkan_queue queue(fake_queue_handle());
    fake_queue_calls::present_result = VK_ERROR_OUT_OF_DATE_KHR;
    try {
        present_once(queue);
        FAIL() << "no exception";
    } catch (const vk::OutOfDateKHRError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("vk::Queue::presentKHR"));
    }
    // A lock left held would make this call hang.
    fake_queue_calls::present_result = VK_SUCCESS;
    EXPECT_EQ(present_once(queue), vk::Result::eSuccess);
}

struct failure_case {
    const char* name;
    VkResult result;
};

// Uses WithParamInterface instead of TestWithParam because queue_wrappers already derives from
// testing::Test, and a second Test base would be ambiguous.
class queue_failures : public queue_wrappers, public ::testing::WithParamInterface<failure_case> {};

TEST_P(queue_failures, each_call_throws_the_error_of_its_result_with_its_name) {
    fake_queue_calls::submit_result = GetParam().result;
    fake_queue_calls::present_result = GetParam().result;
    // Both wrappers are called through a pointer to the base class, so the locked one must keep
    // the same error behaviour when used as a vulkan_queue.
    for (bool locked : {false, true}) {
        std::unique_ptr<tvl::vulkan_queue> queue =
            locked ? std::make_unique<tvl::locked_vulkan_queue>(fake_queue_handle())
                   : std::make_unique<tvl::vulkan_queue>(fake_queue_handle());
        // ADD_FAILURE does not leave the lambda or the test, so one call that fails to throw does
        // not hide the results of the next ones. The error is checked by code and by the Vulkan
        // call named in its message.
        auto expect_error = [&](auto call, const char* name) {
            try {
                call();
                ADD_FAILURE() << name << " did not throw";
            } catch (const vk::SystemError& e) {
                EXPECT_EQ(e.code().value(), GetParam().result);
                EXPECT_THAT(e.what(), ::testing::HasSubstr(name));
            }
        };
        expect_error([&] { queue->submit(vk::SubmitInfo(), nullptr); }, "vk::Queue::submit");
        expect_error([&] { queue->submit2(vk::SubmitInfo2(), nullptr); }, "vk::Queue::submit2");
        expect_error([&] { queue->wait_idle(); }, "vk::Queue::waitIdle");
        expect_error([&] { present_once(*queue); }, "vk::Queue::presentKHR");
    }
}

INSTANTIATE_TEST_SUITE_P(tables, queue_failures,
                         ::testing::Values(failure_case{"device_lost", VK_ERROR_DEVICE_LOST},
                                           failure_case{"surface_lost", VK_ERROR_SURFACE_LOST_KHR},
                                           failure_case{"out_of_memory", VK_ERROR_OUT_OF_DEVICE_MEMORY}),
                         [](const auto& info) { return std::string(info.param.name); });

// DeviceLostError also derives from vk::SystemError, so the table above would accept the general
// class; this test requires the specific one.
TEST_F(queue_wrappers, device_lost_has_its_own_exception_class) {
    tvl::vulkan_queue queue(fake_queue_handle());
    fake_queue_calls::submit_result = VK_ERROR_DEVICE_LOST;
    EXPECT_THROW(queue.submit2(vk::SubmitInfo2(), nullptr), vk::DeviceLostError);
}

TEST_F(queue_wrappers, submit_passes_a_null_fence_through) {
    tvl::vulkan_queue queue(fake_queue_handle());
    // Starts from a fence that is not null, so the null read afterwards can only have come from
    // the submit.
    fake_queue_calls::last_fence = reinterpret_cast<VkFence>(static_cast<std::uintptr_t>(1));
    queue.submit(vk::SubmitInfo(), nullptr);
    EXPECT_EQ(fake_queue_calls::last_fence.load(), VK_NULL_HANDLE);
}

// The second reference has the base type, so the last release goes through it. The count must stay
// at 0: giving up the wrapper neither waits for the queue nor destroys anything in Vulkan.
TEST_F(queue_wrappers, releasing_the_last_reference_makes_no_vulkan_call) {
    auto queue = std::make_shared<tvl::locked_vulkan_queue>(fake_queue_handle());
    std::shared_ptr<tvl::vulkan_queue> same = queue;
    queue.reset();
    same.reset();
    EXPECT_EQ(fake_queue_calls::calls.load(), 0);
}

}  // namespace
