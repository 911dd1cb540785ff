// Game code on two threads pushes sound calls while the worker takes them out
// and clears the ring now and then.
#include "runtime/event_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tvl {
namespace {

TEST(event_ring_threads, writers_and_the_reader_share_the_ring) {
    event_ring ring;
    constexpr std::uint64_t per_writer = 20000;
    std::atomic<int> writers_done{0};
    auto writer = [&](std::uint64_t id) {
        for (std::uint64_t i = 1; i <= per_writer; ++i) ring.push(id << 32 | i, static_cast<std::uint32_t>(id));
        writers_done.fetch_add(1);
    };
    std::uint64_t taken = 0;
    std::uint64_t last_seen[2] = {0, 0};
    bool in_order = true;
    std::thread reader([&] {
        int round = 0;
        while (writers_done.load() < 2 || ring.size() > 0) {
            if (++round % 1000 == 0) ring.clear();
            if (auto e = ring.take()) {
                const std::uint64_t id = e->words >> 32;
                const std::uint64_t n = e->words & 0xFFFFFFFF;
                if (id > 1 || e->tail != id || n <= last_seen[id]) in_order = false;
                if (id <= 1) last_seen[id] = n;
                ++taken;
            }
        }
    });
    std::thread a(writer, 0), b(writer, 1);
    a.join();
    b.join();
    reader.join();
    EXPECT_TRUE(in_order);  // each writer's entries come out in its order
    EXPECT_LE(taken, 2 * per_writer);
    EXPECT_GT(taken, 0u);
    EXPECT_EQ(ring.size(), 0u);
}

}  // namespace
}  // namespace tvl
