// Requests for a frame from many threads at once: one wake-up each time the
// main loop has taken the last.
#include "base/frame_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tvl {
namespace {

std::atomic<int> posted{0};
void count_post() { posted.fetch_add(1); }

struct poster_rig {
    poster_rig() {
        posted = 0;
        set_frame_request_poster(&count_post);
    }
    ~poster_rig() { set_frame_request_poster(nullptr); }
};

TEST(frame_request, posts_once_until_the_main_loop_takes_it) {
    poster_rig rig;
    request_frame();
    request_frame();
    request_frame();
    EXPECT_EQ(posted.load(), 1);
    take_frame_request();
    request_frame();
    EXPECT_EQ(posted.load(), 2);
}

TEST(frame_request, many_reporting_threads_post_one_wake_up_between_two_frames) {
    poster_rig rig;
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> jobs;
        for (int t = 0; t < 4; ++t)
            jobs.emplace_back([] {
                for (int i = 0; i < 1000; ++i) request_frame();
            });
        for (std::thread& job : jobs) job.join();
        EXPECT_EQ(posted.load(), round + 1);
        take_frame_request();
    }
}

TEST(frame_request, without_a_poster_a_request_costs_nothing_and_is_not_lost_later) {
    set_frame_request_poster(nullptr);
    request_frame();  // before the program set its poster: no one to wake
    poster_rig rig;   // setting the poster starts afresh
    request_frame();
    EXPECT_EQ(posted.load(), 1);
}

}  // namespace
}  // namespace tvl
