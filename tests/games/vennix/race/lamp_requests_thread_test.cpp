// The simulation thread asks for lamps while the main thread applies the
// requests to its lamp word (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <thread>

#include "games/vennix/race/lamp_requests.h"

namespace tvl {
namespace {

TEST(lamp_requests, the_last_request_of_each_lamp_wins_and_other_lamps_keep_their_state) {
    std::uint64_t lamps = 0b1;  // lamp 0 lit by the main thread itself
    request_lamp(8, true);
    request_lamp(3, true);
    request_lamp(3, false);
    request_lamp(64, true);  // no such lamp
    apply_lamp_requests(lamps);
    EXPECT_EQ(lamps, (std::uint64_t{1} << 8) | 1u);
    request_lamp(8, false);
    apply_lamp_requests(lamps);
    EXPECT_EQ(lamps, 1u);
    apply_lamp_requests(lamps);  // nothing waiting
    EXPECT_EQ(lamps, 1u);
}

TEST(lamp_requests, requests_from_another_thread_reach_the_main_threads_word) {
    std::uint64_t lamps = 0;
    std::thread simulation([] {
        for (int i = 0; i < 20000; ++i) request_lamp(8, (i & 1) == 0);
        request_lamp(8, true);
    });
    for (int i = 0; i < 20000; ++i) apply_lamp_requests(lamps);
    simulation.join();
    apply_lamp_requests(lamps);
    EXPECT_EQ(lamps, std::uint64_t{1} << 8);
}

}  // namespace
}  // namespace tvl
