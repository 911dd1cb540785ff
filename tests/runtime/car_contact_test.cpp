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

// The two games' responses differ only where their rules say: a car beside
// another (within its length, 1 ft deep across its side) with no closing
// speed gets the least push of 8000 in the first game and the depth spring's
// 20000 x 2^2 in the second; the intruder turns its share with its physics
// orientation in the first game and its drawn one in the second; the second
// game adds the force to what the tick already gathered.
TEST(car_contact_rules, each_game_resolves_a_side_touch_by_its_own_rules) {
    constexpr matrix3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
    constexpr matrix3 quarter_turn{0, -1, 0, 1, 0, 0, 0, 0, 1};
    const auto make_car = [&](vector3 at) {
        car_state car{};
        car.orientation.matrix = identity;
        car.view_orientation = identity;
        car.view_position = at;
        car.body_corner = {vector3{6, 3, -2}, vector3{6, -3, -2}, vector3{-6, 3, -2}, vector3{-6, -3, -2}};
        return car;
    };
    struct row {
        const char* name;
        car_contact_rules rules;
        bool intruder_stepped;
        vector3 expected;  // starting from a contact force of (1, 2, 3)
    };
    const row rows[] = {
        {"first game, box owner", first_game_contact, false, {0, -8000, 0}},
        {"second game, box owner", second_game_contact, false, {1, 2 - 80000, 3}},
        {"first game, intruder", first_game_contact, true, {8000, 0, 0}},
        {"second game, intruder", second_game_contact, true, {1, 2 + 80000, 3}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        car_state owner = make_car({0, 0, 0});
        car_state intruder = make_car({0, 4, 0});  // its right corners 1 ft inside the owner's left side
        intruder.orientation.matrix = quarter_turn;  // its physics frame differs from its drawn one
        car_state& stepped = r.intruder_stepped ? intruder : owner;
        const car_state& other = r.intruder_stepped ? owner : intruder;
        stepped.contact_force = {1, 2, 3};
        resolve_car_contact(stepped, intruder, owner, separation_of(stepped, other), 6.0f, 1.0f, r.rules);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(stepped.contact_force[i], r.expected[i], 1e-3f) << i;
    }
}

}  // namespace
}  // namespace tvl
