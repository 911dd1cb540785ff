// The shared car-to-car contact rules: impact zones and levels, the least
// push of a touch and the push apart of cars on one spot.
#include <gtest/gtest.h>

#include "runtime/car_contact.h"
#include "runtime/car_damage_bits.h"

namespace tvl {
namespace {

TEST(car_contact_rules, a_contact_force_raises_the_level_of_the_zone_it_hits) {
    struct row {
        vector3 force;
        int zone;  // -1: no damage
        std::uint32_t level;
    };
    const row rows[] = {
        {{-40000, 0, 0}, 0, 1},      // pushed back: front right
        {{0, 40000, 0}, 1, 1},       // pushed right: front left
        {{40000, -1, 0}, 2, 1},      // pushed forward: rear right
        {{40000, 1, 0}, 3, 1},       // rear left
        {{0, 0, 40000}, 4, 1},       // pushed down: the roof
        {{30000, 30000, 30001}, 4, 1},
        {{0, 0, -40000}, 0, 1},      // an upward push is no roof hit
        {{-155000, 0, 0}, 0, 2},
        {{0, -154999, 0}, 0, 1},
        {{-39999, 0, 0}, -1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.force[0] << " " << r.force[1] << " " << r.force[2]);
        std::uint32_t damage = car_damage::hidden;
        raise_impact_damage(damage, r.force);
        EXPECT_EQ(damage & car_damage::hidden, car_damage::hidden);
        for (int zone = 0; zone < car_damage::zone_count; ++zone)
            EXPECT_EQ(car_damage::zone_level(damage, zone), zone == r.zone ? r.level : 0u) << zone;
    }
}

TEST(car_contact_rules, a_zone_level_never_drops) {
    std::uint32_t damage = car_damage::with_zone_level(0, 0, 2);
    raise_impact_damage(damage, {-40000, 0, 0});
    EXPECT_EQ(car_damage::zone_level(damage, 0), 2u);
    damage = car_damage::with_zone_level(0, 0, 3);
    raise_impact_damage(damage, {-155000, 0, 0});
    EXPECT_EQ(car_damage::zone_level(damage, 0), 3u);
}

TEST(car_contact_rules, a_touch_pushes_at_least_8000_away_from_the_side_touched) {
    EXPECT_EQ(push_from_side(0.0f, 2.0f), -8000.0f);
    EXPECT_EQ(push_from_side(-20000.0f, 2.0f), -20000.0f);
    EXPECT_EQ(push_from_side(5000.0f, 2.0f), -8000.0f);
    EXPECT_EQ(push_from_side(0.0f, -2.0f), 8000.0f);
    EXPECT_EQ(push_from_side(12000.0f, -2.0f), 12000.0f);
    EXPECT_EQ(push_from_side(-3000.0f, 0.0f), -3000.0f);
}

TEST(car_contact_rules, cars_inside_each_other_part_along_their_separation) {
    car_state a{};
    car_state b{};
    a.participant_slot = 3;
    b.participant_slot = 1;
    EXPECT_EQ(overlap_push(a, b, {0, 0, 0}), (vector3{0, 100000, 0}));
    EXPECT_EQ(overlap_push(b, a, {0, 0, 0}), (vector3{0, -100000, 0}));
    EXPECT_EQ(overlap_push(a, b, {0.005f, 0, 0}), (vector3{0, 100000, 0}));  // 2.5e-5 < 1e-4
    const vector3 p = overlap_push(a, b, {3, 0, -4});
    EXPECT_FLOAT_EQ(p[0], 60000.0f);
    EXPECT_FLOAT_EQ(p[2], -80000.0f);
}

}  // namespace
}  // namespace tvl
