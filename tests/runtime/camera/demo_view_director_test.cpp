// The demo races' camera director both games share: which view a draw of
// rand picks, how long that view holds, and when the next change is due.
#include <gtest/gtest.h>

#include "runtime/camera/demo_view_director.h"

namespace tvl {
namespace {

TEST(demo_view_director, a_draw_picks_the_view_and_its_hold) {
    struct row {
        std::uint32_t draw;  // its low 15 bits x 11 / 32767
        demo_view_pick pick;
        std::uint8_t button;
        std::int64_t extra_hold_ms;
    };
    const row rows[] = {
        {0, demo_view_pick::lookout, 0, 2000},        // 0
        {2979, demo_view_pick::button, 1, 0},         // 1
        {0x10000 | 9000, demo_view_pick::button, 3, 0},  // 3: the high bits do not count
        {12000, demo_view_pick::orbit, 0, 2000},      // 4
        {15000, demo_view_pick::far_chase, 0, 0},     // 5
        {18000, demo_view_pick::fly_along, 0, 0},     // 6
        {21000, demo_view_pick::far_chase_alternate, 0, 0},  // 7
        {26810, demo_view_pick::lookout, 0, 2000},    // 9
        {32767, demo_view_pick::lookout, 0, 2000},    // 11
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.draw);
        const demo_view_choice c = pick_demo_view(r.draw);
        EXPECT_EQ(c.pick, r.pick);
        EXPECT_EQ(c.button, r.button);
        EXPECT_EQ(c.extra_hold_ms, r.extra_hold_ms);
    }
}

TEST(demo_view_director, the_view_changes_no_sooner_than_3001_ms_after_the_last_change) {
    EXPECT_FALSE(demo_view_due(13000, 10000));
    EXPECT_TRUE(demo_view_due(13001, 10000));
    // A long view's hold moves its change time on by 2000 ms.
    EXPECT_FALSE(demo_view_due(15000, 12000));
    EXPECT_TRUE(demo_view_due(15001, 12000));
}

}  // namespace
}  // namespace tvl
