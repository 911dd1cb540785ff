// Thread names for the system's tools and a thread's own processor time,
// both read back through the system.
#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "runtime/time_source.h"

namespace tvl {
namespace {

std::string name_seen_after(const char* given) {
    std::string seen;
    std::thread([&] {
        name_this_thread(given);
        char name[32] = {};
        if (pthread_getname_np(pthread_self(), name, sizeof name) == 0) seen = name;
    }).join();
    return seen;
}

TEST(thread_identity, a_name_is_kept_up_to_the_systems_fifteen_characters) {
    const struct {
        const char* given;
        const char* seen;
    } cases[] = {
        {"tvl-simulation", "tvl-simulation"},
        {"fifteen-letters", "fifteen-letters"},
        {"sixteen-letters!", "sixteen-letters"},
        {"a-much-longer-thread-name", "a-much-longer-t"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(name_seen_after(c.given), c.seen) << c.given;
}

TEST(thread_identity, processor_time_grows_with_work_and_not_with_sleep) {
    std::int64_t before_sleep = 0;
    std::int64_t after_sleep = 0;
    std::int64_t after_work = 0;
    std::thread([&] {
        before_sleep = this_thread_cpu_ns();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        after_sleep = this_thread_cpu_ns();
        // Spins until the thread's own count shows 5 ms of work, or gives
        // up after 5 s of wall time however busy the machine is.
        volatile std::uint64_t sink = 0;
        const auto start = std::chrono::steady_clock::now();
        while (this_thread_cpu_ns() - after_sleep < 5'000'000 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
            sink = sink + 1;
        after_work = this_thread_cpu_ns();
    }).join();
    EXPECT_GT(before_sleep, 0);
    // A sleep of 50 ms costs next to nothing; spinning is counted.
    EXPECT_LT(after_sleep - before_sleep, 20'000'000);
    EXPECT_GE(after_work - after_sleep, 5'000'000);
}

}  // namespace
}  // namespace tvl
