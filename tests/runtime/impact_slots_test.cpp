#include "runtime/impact_slots.h"

#include <gtest/gtest.h>

namespace tvl {
namespace {

// Feeds one vector every 4 ms from `from` for `ms` milliseconds; returns the time after.
std::int64_t feed(impact_slot& s, const vector3& u, std::int64_t from, std::int64_t ms) {
    for (std::int64_t t = from; t < from + ms; t += 4) record_impact(s, u, t);
    return from + ms;
}

TEST(impact_slots, the_strongest_hit_above_the_floor_latches_after_101_ms) {
    const struct {
        vector3 first, second;
        float magnitude;  // 0: nothing latches
    } cases[] = {
        {{4000, 3000, 0}, {0, 0, 0}, 0.0f},          // exactly the floor
        {{0, 6000, 0}, {0, 0, 8000}, 8000.0f},       // the stronger one wins
        {{0, 0, 9000}, {0, 6000, 0}, 9000.0f},       // a weaker one does not replace it
    };
    for (const auto& c : cases) {
        impact_slot s;
        record_impact(s, c.first, 1000);
        record_impact(s, c.second, 1004);
        std::int64_t t = feed(s, {0, 0, 0}, 1008, 96);  // up to 1100
        EXPECT_EQ(s.latched, 0);
        t = feed(s, {0, 0, 0}, t, 8);
        EXPECT_EQ(s.latched, c.magnitude != 0.0f ? 1 : 0) << c.magnitude;
        EXPECT_FLOAT_EQ(s.magnitude, c.magnitude);
    }
}

TEST(impact_slots, a_taken_slot_rearms_once_the_contact_has_gone_for_501_ms) {
    impact_slot s;
    record_impact(s, {0, 20000, 0}, 1000);
    std::int64_t t = feed(s, {0, 20000, 0}, 1004, 200);
    ASSERT_EQ(s.latched, 1);
    take_impact(s);
    // The same contact going on is not a new hit.
    t = feed(s, {0, 20000, 0}, t, 600);
    EXPECT_EQ(s.latched, 0);
    EXPECT_EQ(s.magnitude, 0.0f);
    // Gone for less than 501 ms: still waiting.
    t = feed(s, {0, 0, 0}, t, 400);
    record_impact(s, {0, 30000, 0}, t);
    EXPECT_EQ(s.magnitude, 0.0f);
    t = feed(s, {0, 0, 0}, t + 4, 504);
    EXPECT_EQ(s.time_ms, 0);
    // Re-armed: the next contact is a hit again.
    record_impact(s, {0, 30000, 0}, t);
    feed(s, {0, 0, 0}, t + 4, 104);
    EXPECT_EQ(s.latched, 1);
    EXPECT_FLOAT_EQ(s.magnitude, 30000.0f);
}

}  // namespace
}  // namespace tvl
