#include "render/deletion_queue.h"

#include "render/gpu_buffer.h"
#include "render/gpu_texture.h"
#include "render/vulkan_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(deletion_queue, flushing_an_empty_queue_changes_nothing) {
    tvl::deletion_queue queue;
    queue.flush();
    EXPECT_EQ(queue.next_stamp(), 0);
    EXPECT_TRUE(queue.empty());
}

TEST(deletion_queue, runs_functions_newest_first_and_resets_the_stamp) {
    tvl::deletion_queue queue;
    std::vector<std::string> order;
    queue.push_function([&] { order.push_back("first"); });
    queue.push_function([&] { order.push_back("second"); });
    queue.push_function([&] { order.push_back("third"); });
    EXPECT_EQ(queue.next_stamp(), 3);
    EXPECT_EQ(queue.function_count(), 3u);
    queue.flush();
    EXPECT_EQ(order, (std::vector<std::string>{"third", "second", "first"}));
    EXPECT_EQ(queue.next_stamp(), 0);
    EXPECT_TRUE(queue.empty());
    queue.flush();
    EXPECT_EQ(order.size(), 3u);  // nothing runs twice
}

TEST(deletion_queue, destroys_in_reverse_order_across_buffers_textures_and_functions) {
    // Records that were never created on a device destroy nothing of it.
    tvl::vulkan_device no_device;
    tvl::deletion_queue queue;
    queue.retire_buffer(std::make_unique<tvl::gpu_buffer>());              // B1, stamp 0
    queue.retire_texture(std::make_unique<tvl::gpu_texture>(no_device));   // T1, stamp 1
    std::size_t buffers_at_call = 99, textures_at_call = 99;
    queue.push_function([&] {                                               // F, stamp 2
        buffers_at_call = queue.buffer_count();
        textures_at_call = queue.texture_count();
    });
    queue.retire_buffer(std::make_unique<tvl::gpu_buffer>());              // B2, stamp 3
    EXPECT_EQ(queue.next_stamp(), 4);
    queue.flush();
    EXPECT_EQ(buffers_at_call, 1u);   // B2 went before F, B1 after
    EXPECT_EQ(textures_at_call, 1u);  // T1 after F
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.next_stamp(), 0);
}

TEST(deletion_queue, empty_functions_and_null_pointers_take_no_stamp) {
    tvl::deletion_queue queue;
    std::unique_ptr<tvl::gpu_buffer> no_buffer;
    std::unique_ptr<tvl::gpu_texture> no_texture;
    queue.retire_buffer(no_buffer);
    queue.retire_texture(no_texture);
    queue.push_function({});
    EXPECT_EQ(queue.next_stamp(), 0);
    EXPECT_TRUE(queue.empty());
}

TEST(deletion_queue, destructor_runs_what_is_left) {
    int runs = 0;
    {
        tvl::deletion_queue queue;
        queue.push_function([&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
}

TEST(deletion_queue, a_throwing_function_is_not_kept_for_a_second_run) {
    tvl::deletion_queue queue;
    int runs = 0;
    queue.push_function([&] { ++runs; });
    queue.push_function([&] {
        ++runs;
        throw std::runtime_error("boom");
    });
    EXPECT_THROW(queue.flush(), std::runtime_error);
    EXPECT_EQ(queue.function_count(), 1u);
    queue.flush();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(queue.empty());
}

TEST(deletion_queue, keeps_what_is_retired_while_it_flushes_for_the_next_flush) {
    tvl::vulkan_device no_device;
    tvl::deletion_queue queue;
    std::vector<std::string> order;
    queue.push_function([&] { order.push_back("oldest"); });                 // stamp 0
    queue.retire_texture(std::make_unique<tvl::gpu_texture>(no_device));     // stamp 1
    queue.push_function([&] {                                                // stamp 2
        order.push_back("retiring");
        // A release that retires more into the queue being flushed.
        queue.retire_buffer(std::make_unique<tvl::gpu_buffer>());
        queue.push_function([&] { order.push_back("late"); });
        queue.flush();  // from inside a flush: does nothing
    });
    queue.push_function([&] { order.push_back("newest"); });                 // stamp 3
    queue.flush();
    // Every entry present when the flush began is gone, the texture included.
    EXPECT_EQ(order, (std::vector<std::string>{"newest", "retiring", "oldest"}));
    EXPECT_EQ(queue.texture_count(), 0u);
    // The late entries wait, numbered from 0 in their order of retirement.
    EXPECT_EQ(queue.buffer_count(), 1u);
    EXPECT_EQ(queue.function_count(), 1u);
    EXPECT_EQ(queue.next_stamp(), 2);

    // Stamps keep counting on from there: a new entry is the newest.
    queue.push_function([&] { order.push_back("after"); });
    queue.flush();
    EXPECT_EQ(order.back(), "late");
    EXPECT_EQ(order[order.size() - 2], "after");
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.next_stamp(), 0);
}

TEST(deletion_queue, late_entries_are_destroyed_before_the_late_function_runs_in_their_order) {
    tvl::deletion_queue queue;
    std::size_t buffers_when_late_runs = 99;
    queue.push_function([&] {
        queue.push_function([&] { buffers_when_late_runs = queue.buffer_count(); });  // late stamp 0
        queue.retire_buffer(std::make_unique<tvl::gpu_buffer>());                    // late stamp 1
    });
    queue.flush();
    ASSERT_EQ(queue.buffer_count(), 1u);
    queue.flush();
    EXPECT_EQ(buffers_when_late_runs, 0u);  // the buffer, retired after it, went first
    EXPECT_TRUE(queue.empty());
}

TEST(deletion_queue, destructor_also_runs_what_its_own_flush_retired) {
    std::vector<int> runs;
    {
        tvl::deletion_queue queue;
        queue.push_function([&] {
            runs.push_back(1);
            queue.push_function([&] { runs.push_back(2); });
        });
    }
    EXPECT_EQ(runs, (std::vector<int>{1, 2}));

    // A function that retires itself again for ever is dropped, not looped on.
    int rounds = 0;
    {
        std::function<void()> again;  // outlives the queue, whose destructor calls it
        tvl::deletion_queue queue;
        again = [&] {
            ++rounds;
            queue.push_function(again);
        };
        queue.push_function(again);
    }
    EXPECT_GE(rounds, 1);
    EXPECT_LE(rounds, 16);
}

TEST(deletion_queues, code_preparing_a_frame_retires_into_the_other_slot) {
    tvl::deletion_queues queues(nullptr);
    EXPECT_EQ(&queues.retirement_queue(), &queues.frame_queues[1]);
    EXPECT_EQ(&queues.retirement_queue_for(0), &queues.frame_queues[1]);
    EXPECT_EQ(&queues.retirement_queue_for(1), &queues.frame_queues[0]);
}

TEST(deletion_queues, flush_all_empties_frame_queues_before_the_device_queue) {
    tvl::deletion_queues queues(nullptr);
    std::vector<int> order;
    queues.device_queue.push_function([&] { order.push_back(2); });
    queues.frame_queues[1].push_function([&] { order.push_back(1); });
    queues.frame_queues[0].push_function([&] { order.push_back(0); });
    queues.flush_all();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}  // namespace
