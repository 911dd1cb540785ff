/*
 * Checks that the locked queue wrapper lets one thread at a time into Vulkan, which requires
 * callers to synchronise access to a queue. Four threads share one queue whose fake entry points
 * count the calls and record the largest number inside at once. The same measurement on the plain
 * wrapper must show an overlap.
 */
#include "render/vulkan_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "render/fake_queue_calls.h"

namespace {

using tvl::test::fake_queue_calls;

TEST(locked_vulkan_queue, calls_from_several_threads_never_overlap) {
    fake_queue_calls fakes;
    fake_queue_calls::hold_microseconds = 50;
    tvl::locked_vulkan_queue queue(tvl::test::fake_queue_handle());
    constexpr int per_thread = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&queue, t] {
            for (int i = 0; i < per_thread; ++i) {
                // Adding t shifts each thread by one, so at equal i the four threads make four
                // different calls and the lock is tested across methods. Each thread makes every
                // call 25 times.
                switch ((i + t) % 4) {
                    case 0: queue.submit(vk::SubmitInfo(), nullptr); break;
                    case 1: queue.submit2(vk::SubmitInfo2(), nullptr); break;
                    case 2: queue.wait_idle(); break;
                    default: (void)queue.present(vk::PresentInfoKHR()); break;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(fake_queue_calls::calls.load(), 4 * per_thread);
    EXPECT_EQ(fake_queue_calls::max_inside.load(), 1);
}

TEST(vulkan_queue, the_fake_sees_overlapping_calls_on_an_unlocked_queue) {
    // Shows that the check above can fail: the plain wrapper has no lock.
    fake_queue_calls fakes;
    // Holding each call for 2 ms makes the threads overlap even with only five calls each.
    fake_queue_calls::hold_microseconds = 2000;
    tvl::vulkan_queue queue(tvl::test::fake_queue_handle());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&queue] {
            for (int i = 0; i < 5; ++i) queue.submit(vk::SubmitInfo(), nullptr);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_GT(fake_queue_calls::max_inside.load(), 1);
}

}  // namespace
