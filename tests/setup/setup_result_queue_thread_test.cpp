/*
 * Puts the result queue and the report's progress under load from several threads and checks the
 * totals, so that a lost record or update shows up.
 */
#include "setup/setup_result_queue.h"
#include "setup/validation_report.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace tvl {
namespace {

TEST(setup_result_queue, producers_and_one_consumer) {
    setup_result_queue queue;
    constexpr int producers = 4;
    constexpr int per_producer = 5000;
    std::atomic<int> dropped{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < per_producer; ++i) {
                // 20000 pushes meet room for 64 records, so refusals are expected; counting them
                // lets the final sum account for every push.
                if (!queue.push(setup_result::with_copy(static_cast<std::int16_t>(p), 4, std::to_string(i)))) {
                    dropped.fetch_add(1);
                }
            }
        });
    }
    // Starts below 0, each producer's first value. Only the consumer touches this and received
    // until it is joined.
    std::array<int, producers> last{-1, -1, -1, -1};
    int received = 0;
    std::thread consumer([&] {
        setup_result record;
        for (;;) {
            // Read before draining. If it were read afterwards, a record pushed between the last
            // empty pop and the flag would be left behind.
            const bool finished = done.load();
            while (queue.pop(record)) {
                const int value = std::stoi(std::string(record.text()));
                // Each producer's records arrive in the order it pushed them.
                EXPECT_GT(value, last[static_cast<std::size_t>(record.slot)]);
                last[static_cast<std::size_t>(record.slot)] = value;
                ++received;
            }
            if (finished) break;
            std::this_thread::yield();
        }
    });
    for (auto& thread : threads) thread.join();
    // Set only after all producers have been joined, so a drain that starts with the flag seen
    // gets everything.
    done.store(true);
    consumer.join();
    EXPECT_EQ(received + dropped.load(), producers * per_producer);
    EXPECT_GT(received, 0);
}

TEST(validation_report, progress_added_from_many_threads) {
    validation_report report;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // 0.25 is exact in binary, so 4 * 1000 additions give exactly 1000 and one lost update
            // would show.
            for (int i = 0; i < 1000; ++i) report.add_progress(0.25);
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_DOUBLE_EQ(report.progress(), 1000.0);
}

}  // namespace
}  // namespace tvl
