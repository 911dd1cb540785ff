#include "app/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>
#include <algorithm>

namespace tvl {
namespace {

constexpr std::int64_t ms = 1'000'000;

struct rate_case {
    double hz;
    std::int64_t interval_ns;
};

class refresh_rates : public ::testing::TestWithParam<rate_case> {};

TEST_P(refresh_rates, give_the_interval_between_frames) {
    frame_pacer pacer;
    pacer.set_refresh_rate(GetParam().hz);
    EXPECT_EQ(pacer.interval_ns(), GetParam().interval_ns);
}

INSTANTIATE_TEST_SUITE_P(table, refresh_rates,
                         ::testing::Values(rate_case{60.0, 16'666'667}, rate_case{144.0, 6'944'444},
                                           rate_case{59.94, 16'683'350},
                                           // Unknown rates: 60 a second.
                                           rate_case{0.0, 16'666'667}, rate_case{-75.0, 16'666'667},
                                           rate_case{std::numeric_limits<double>::quiet_NaN(), 16'666'667},
                                           rate_case{std::numeric_limits<double>::infinity(), 16'666'667},
                                           rate_case{1e9, 16'666'667}));

TEST(frame_pacer, frames_started_as_soon_as_allowed_never_outrun_the_display) {
    // A loop whose present returns at once (no blocking present mode) starts
    // each frame the moment it is allowed to, after work of varying length,
    // now and then longer than a frame.
    frame_pacer pacer;
    pacer.set_refresh_rate(60.0);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int64_t> work(0, 25 * ms);
    std::vector<std::int64_t> starts;
    std::int64_t now = 5 * ms;
    for (int frame = 0; frame < 1200; ++frame) {
        now = std::max(now, pacer.next_frame_ns());
        pacer.start_frame(now);
        starts.push_back(now);
        now += frame % 3 == 0 ? work(random) : 0;
    }
    // Any 61 frames in a row span at least 59 intervals: a late frame may be
    // followed by an early one, but no second holds more than 60 frames.
    const std::int64_t interval = pacer.interval_ns();
    for (std::size_t i = 60; i < starts.size(); ++i)
        ASSERT_GE(starts[i] - starts[i - 60], 59 * interval) << "frame " << i;
    EXPECT_GE(starts.back() - starts.front(), 1198 * interval);
}

TEST(frame_pacer, a_frame_a_little_late_keeps_the_beat_and_a_long_stall_does_not_bring_a_burst) {
    frame_pacer pacer;
    pacer.set_refresh_rate(50.0);  // 20 ms
    pacer.start_frame(100 * ms);
    EXPECT_EQ(pacer.next_frame_ns(), 120 * ms);
    // 7 ms late: the next one is still due on the 20 ms beat.
    pacer.start_frame(127 * ms);
    EXPECT_EQ(pacer.next_frame_ns(), 140 * ms);
    // A stall of half a second: counting starts again from now.
    pacer.start_frame(640 * ms);
    EXPECT_EQ(pacer.next_frame_ns(), 660 * ms);
    // Exactly one interval late counts as a stall too.
    pacer.start_frame(680 * ms);
    EXPECT_EQ(pacer.next_frame_ns(), 700 * ms);
}

TEST(frame_pacer, a_blocking_present_slightly_slower_than_the_rate_is_never_held_back) {
    // The display really refreshes at 59.9 Hz while it reports 60: frames
    // come from the present itself, and none has to wait for the pacer.
    frame_pacer pacer;
    pacer.set_refresh_rate(60.0);
    const auto vblank = static_cast<std::int64_t>(1e9 / 59.9);
    for (std::int64_t frame = 0; frame < 1000; ++frame) {
        const std::int64_t now = 1'000 * ms + frame * vblank;
        ASSERT_LE(pacer.next_frame_ns(), now) << "frame " << frame;
        pacer.start_frame(now);
    }
}

TEST(frame_pacer, the_launcher_goes_idle_after_a_few_frames_that_changed_nothing) {
    frame_pacer pacer;
    EXPECT_FALSE(pacer.idle());  // the first frames after the start
    for (int i = 0; i < frame_pacer::settle_frames - 1; ++i) pacer.note_launcher_frame(false, false);
    EXPECT_FALSE(pacer.idle());
    pacer.note_launcher_frame(false, false);
    EXPECT_TRUE(pacer.idle());
    pacer.note_launcher_frame(false, false);
    EXPECT_TRUE(pacer.idle());

    // An animation keeps it awake for as long as frames change.
    for (int i = 0; i < 10; ++i) {
        pacer.note_launcher_frame(true, false);
        EXPECT_FALSE(pacer.idle());
    }
    for (int i = 0; i < frame_pacer::settle_frames; ++i) pacer.note_launcher_frame(false, false);
    EXPECT_TRUE(pacer.idle());

    // An event wakes it for a few frames even when nothing changes.
    pacer.note_activity();
    EXPECT_FALSE(pacer.idle());
    for (int i = 0; i < frame_pacer::settle_frames; ++i) pacer.note_launcher_frame(false, false);
    EXPECT_TRUE(pacer.idle());

    // A held key or button keeps it awake: ImGui repeats it without events.
    pacer.note_launcher_frame(false, true);
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(pacer.idle());
        pacer.note_launcher_frame(false, true);
    }
}

}  // namespace
}  // namespace tvl
