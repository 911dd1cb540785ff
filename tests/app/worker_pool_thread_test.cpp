/*
 * Checks how many threads the worker pool picks for a machine, that join returns only after posted
 * jobs have run, and that threads without work stay available.
 */
#include "app/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <boost/asio/post.hpp>

namespace {

TEST(worker_pool, thread_count_by_hardware_threads) {
    struct row { unsigned hardware; std::size_t threads; };
    // The rows fit the hardware count minus two, held between 2 and 4: 5 gives 3, while 8 would
    // give 6 and is cut to 4. Zero, which the standard library reports for an unknown count, must
    // not wrap around.
    for (row r : {row{0, 2}, row{1, 2}, row{4, 2}, row{5, 3}, row{6, 4}, row{8, 4}, row{64, 4}}) {
        EXPECT_EQ(tvl::worker_pool_thread_count(r.hardware), r.threads) << r.hardware;
    }
}

TEST(worker_pool, join_waits_for_a_running_job) {
    std::atomic<bool> finished{false};
    tvl::worker_pool pool(2);
    boost::asio::post(pool.executor(), [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = true;
    });
    pool.join();
    EXPECT_TRUE(finished);
    pool.join();  // a second join is harmless
}

TEST(worker_pool, idle_threads_keep_waiting_for_later_jobs) {
    tvl::worker_pool pool(2);
    // Gives the threads time to run out of work before the first job is posted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::atomic<int> ran{0};
    for (int i = 0; i < 10; ++i) boost::asio::post(pool.executor(), [&] { ++ran; });
    pool.join();
    EXPECT_EQ(ran, 10);
}

}  // namespace
