// The first game's car-to-car test and response on cars with 12 x 6 ft
// boxes (corners at x +-6, y +-3, z -2), drawn upright unless said.
#include <array>
#include <span>

#include <gtest/gtest.h>

#include "games/ostrel/race/car_collision_step.h"
#include "games/ostrel/race/car_contact.h"
#include "runtime/car_damage_bits.h"

namespace tvl {
namespace {

// Places box cars at chosen offsets, runs the contact test for one car against the whole span, and
// reads the force and damage left in that car. To see both sides of a contact, a test calls it
// once for each car. The expected forces follow three patterns: 4000 per ft/s of closing speed,
// 8000 for a slow touch, and 100000 for a deep overlap. The last test reaches the same check
// through step_car_collision, which first looks at the stepped car's own switch and speed.
constexpr matrix3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
// Written row by row: the first column is (0, 1, 0), so body x points along world y.
constexpr matrix3 quarter_turn{0, -1, 0, 1, 0, 0, 0, 0, 1};

car_state make_car(vector3 position, std::int16_t slot) {
    car_state car{};
    car.joined = 1;
    car.collisions_on = 1;
    car.participant_slot = slot;
    // The physics frame and the drawn frame are separate fields; a test can turn one and leave the
    // other upright.
    car.orientation.matrix = identity;
    car.view_orientation = identity;
    car.view_position = position;
    car.body_corner = {vector3{6, 3, -2}, vector3{6, -3, -2}, vector3{-6, 3, -2}, vector3{-6, -3, -2}};
    // The distance to a corner: the square root of 36 + 9 + 4 is 7.
    car.bounding_radius = 7.0f;
    return car;
}

void expect_force(const car_state& car, const vector3& force) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(car.contact_force[i], force[i], 0.05f) << i;
}

TEST(ostrel_car_contact, two_cars_on_one_spot_part_sideways_by_participant_slot) {
    // The slots run against the array order, so the result shows that the slot decides and not the
    // index. With no separation to push along, slot 1 goes to +y and slot 0 to -y.
    std::array<car_state, 2> cars{make_car({5, 5, 0}, 1), make_car({5, 5, 0}, 0)};
    ASSERT_TRUE(test_car_contacts(cars[0], cars));
    ASSERT_TRUE(test_car_contacts(cars[1], cars));
    expect_force(cars[0], {0, 100000, 0});
    expect_force(cars[1], {0, -100000, 0});
    // 100000 is a level-1 impact, on the side each car is pushed from.
    EXPECT_EQ(car_damage::zone_level(cars[0].damage, 1), 1u);
    EXPECT_EQ(car_damage::zone_level(cars[1].damage, 0), 1u);
}

TEST(ostrel_car_contact, a_deep_overlap_pushes_along_the_separation_in_the_body_frame) {
    std::array<car_state, 2> cars{make_car({1, 0, 0}, 0), make_car({0, 0, 0}, 1)};
    cars[0].orientation.matrix = quarter_turn;  // its physics frame: body x along world y
    ASSERT_TRUE(test_car_contacts(cars[0], cars));
    // Car 0 lies on the world +x side and is pushed that way. In its turned physics frame world +x
    // is body -y.
    expect_force(cars[0], {0, -100000, 0});
}

TEST(ostrel_car_contact, a_slow_touch_still_pushes_8000_away_from_the_corner) {
    // The front corners of car 0 touch the rear of car 1, 11.9 ahead.
    std::array<car_state, 2> cars{make_car({0, 0, 0}, 0), make_car({11.9f, 0, 0}, 1)};
    ASSERT_TRUE(test_car_contacts(cars[0], cars));
    ASSERT_TRUE(test_car_contacts(cars[1], cars));
    // The boxes overlap by 0.1, from 5.9 to 6. Neither car moves, so the force is the 8000
    // minimum, too little for damage.
    expect_force(cars[0], {-8000, 0, 0});
    expect_force(cars[1], {8000, 0, 0});
    EXPECT_EQ(cars[0].damage, 0u);
}

TEST(ostrel_car_contact, the_box_owner_takes_the_force_in_its_own_frame) {
    // A small car's rear corners inside car 0's front; car 0's corners miss it.
    std::array<car_state, 2> cars{make_car({0, 0, 0}, 0), make_car({7, 0, 0}, 1)};
    // The rear corners stand at x 7 - 2 = 5, y +-1, inside car 0's box, while car 0's corners at y
    // +-3 pass outside this narrow one.
    cars[1].body_corner = {vector3{2, 1, -2}, vector3{2, -1, -2}, vector3{-2, 1, -2}, vector3{-2, -1, -2}};
    cars[1].snapshot_velocity = {-5, 0, 1};  // closing at 5 ft/s, sinking at 1
    ASSERT_TRUE(test_car_contacts(cars[0], cars));
    // The other car's relative velocity times 4000: -5 gives -20000 and 1 gives 4000.
    expect_force(cars[0], {-20000, 0, 4000});
}

TEST(ostrel_car_contact, forty_thousand_sets_level_1_and_later_contacts_never_lower_it) {
    std::array<car_state, 2> cars{make_car({0, 0, 0}, 0), make_car({11.9f, 0, 0}, 1)};
    cars[0].snapshot_velocity = {10, 0, 0};  // 10 ft/s x 4000
    ASSERT_TRUE(test_car_contacts(cars[0], cars));
    expect_force(cars[0], {-40000, 0, 0});
    EXPECT_EQ(car_damage::zone_level(cars[0].damage, 0), 1u);

    cars[0].snapshot_velocity = {2, 0, 0};
    ASSERT_TRUE(test_car_contacts(cars[0], cars));
    // Each call writes the force anew: 2 x 4000 is not added to the earlier 40000. Only the damage
    // level is kept.
    expect_force(cars[0], {-8000, 0, 0});
    EXPECT_EQ(car_damage::zone_level(cars[0].damage, 0), 1u);

    cars[0].snapshot_velocity = {38.75f, 0, 0};  // 155000
    ASSERT_TRUE(test_car_contacts(cars[0], cars));
    // 155000 reaches level 2, whereas the 100000 of a deep overlap is still level 1.
    EXPECT_EQ(car_damage::zone_level(cars[0].damage, 0), 2u);
    cars[0].snapshot_velocity = {10, 0, 0};
    ASSERT_TRUE(test_car_contacts(cars[0], cars));
    EXPECT_EQ(car_damage::zone_level(cars[0].damage, 0), 2u);
}

TEST(ostrel_car_contact, only_cars_taking_part_within_reach_are_tested_and_only_one_contact_counts) {
    struct row {
        const char* what;
        void (*change)(car_state& other);
        bool contact;
    };
    // In the last row the radii sum to 7 + 4.8 = 11.8, less than the 11.9 between the centres, so
    // the pair is rejected although the boxes still overlap.
    const row rows[] = {
        {"touching", [](car_state&) {}, true},
        {"not joined", [](car_state& o) { o.joined = 0; }, false},
        {"contacts off", [](car_state& o) { o.collisions_on = 0; }, false},
        {"faster than 300 ft/s", [](car_state& o) { o.speed = 300.1f; }, false},
        {"300 ft/s", [](car_state& o) { o.speed = 300.0f; }, true},
        {"spheres apart", [](car_state& o) { o.bounding_radius = 4.8f; }, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::array<car_state, 2> cars{make_car({0, 0, 0}, 0), make_car({11.9f, 0, 0}, 1)};
        r.change(cars[1]);
        EXPECT_EQ(test_car_contacts(cars[0], cars), r.contact);
        expect_force(cars[0], r.contact ? vector3{-8000, 0, 0} : vector3{0, 0, 0});
    }

    // Touching a car ahead and one behind: the first in car order alone acts.
    std::array<car_state, 3> cars{make_car({0, 0, 0}, 0), make_car({-11.9f, 0, 0}, 1),
                                  make_car({11.9f, 0, 0}, 2)};
    ASSERT_TRUE(test_car_contacts(cars[0], cars));
    // Car 1, behind, comes first in the array and pushes forward. Were both contacts added, the
    // forces would cancel to zero.
    expect_force(cars[0], {8000, 0, 0});
}

TEST(ostrel_car_contact, the_collision_step_tests_cars_only_while_its_own_contacts_are_on_and_it_is_slow) {
    struct row {
        std::uint8_t collisions_on;
        float speed;
        bool contact;
    };
    const row rows[] = {{1, 0.0f, true}, {0, 0.0f, false}, {1, 300.1f, false}, {1, -300.0f, true}};
    for (const row& r : rows) {
        std::array<car_state, 2> cars{make_car({0, 0, 0}, 0), make_car({11.9f, 0, 0}, 1)};
        // Here the switch and speed belong to the car being stepped; the test above changes the
        // other car.
        cars[0].collisions_on = r.collisions_on;
        cars[0].speed = r.speed;
        step_car_collision(cars[0], cars, nullptr);
        expect_force(cars[0], r.contact ? vector3{-8000, 0, 0} : vector3{0, 0, 0});
    }
}

}  // namespace
}  // namespace tvl
