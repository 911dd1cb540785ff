// The first game's wheel and corner queries and its collision step on road
// blocks built in memory (level planes, normal +z: z grows into the ground).
#include <gtest/gtest.h>

#include "base/current_game.h"
#include "games/ostrel/race/car_collision_step.h"
#include "games/ostrel/race/road_contact.h"
#include "runtime/road/flat_road_builder.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "runtime/road/road_files_fixture.h"

namespace tvl {
namespace {

// Places wheels and corners at chosen heights over level planes and checks what the two queries
// and the collision step write into a car_state. The wheel query returns a surface type and fills
// the surface fields of its wheel, the corner query fills the corner_force of its corner, and the
// step covers all four of both and turns wheel heights into suspension compression. With the road
// at z = 10, a point at 9.5 is half a foot above it and one at 10.1 is inside it. Expected forces
// follow from the mass, weight and inv_dt of make_car.
constexpr matrix3 road_identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr matrix3 road_quarter_turn{0, -1, 0, 1, 0, 0, 0, 0, 1};

// A road at z = 10 of kind 2 with bits 4-7 = 3, 8-11 = 4, value 0xBEEF, code 0x1234.
const road_block& road() {
    // Static, so the pointers the tests take with &road() stay valid and the block is built once.
    static const road_block block = test::make_flat_road({{10.0f, 0xBEEF0432u, 0x1234}});
    return block;
}

// The weight is 100 x 32.2 and inv_dt 200 means a step of 5 ms. With the identity orientation,
// world and body axes agree, so forces can be compared directly.
car_state make_car() {
    car_state car{};
    car.mass = 100.0f;
    car.weight = 3220.0f;
    car.inv_dt = 200.0f;
    car.orientation.matrix = road_identity;
    car.body_corner = {vector3{6, 3, -2}, vector3{6, -3, -2}, vector3{-6, 3, -2}, vector3{-6, -3, -2}};
    return car;
}

TEST(ostrel_road_contact, a_wheel_over_the_road_takes_its_frame_position_and_attributes) {
    car_state car = make_car();
    vector3 coordinates;
    matrix3 frame{};
    EXPECT_EQ(query_wheel_surface(&road(), car, {0, 0, 9.5f}, coordinates, frame, 2), 2);
    // The polygon's kind, the lowest digit of 0xBEEF0432, ends up in surface_type; surface_kind is
    // the next digit, 3, and surface_param the one after, 4.
    EXPECT_EQ(car.surface_type[2], 2);
    EXPECT_EQ(car.surface_kind[2], 3);
    EXPECT_EQ(car.surface_param[2], 4);
    EXPECT_EQ(car.surface_value[2], 0xBEEF);
    EXPECT_EQ(car.surface_id[2], 0x1234);
    EXPECT_EQ(frame, road_identity);
    // Relative to the polygon's first vertex at (-100, -100, 10).
    EXPECT_NEAR(coordinates[0], 100.0f, 1e-4f);
    EXPECT_NEAR(coordinates[1], 100.0f, 1e-4f);
    // 9.5 - 10 = -0.5, so a negative z here means above the road.
    EXPECT_NEAR(coordinates[2], -0.5f, 1e-5f);
}

TEST(ostrel_road_contact, no_road_or_a_kind_5_polygon_on_top_means_the_ground_far_below) {
    // A soft plane above the road (smaller z) is the top polygon under a wheel above both.
    const road_block soft_on_top = test::make_flat_road({{10.0f, 0x2, 1}, {9.8f, 0x0305, 2}});
    // At 11 the soft plane lies under the road at 10, so the road is the top polygon and the wheel
    // gets type 2.
    const road_block soft_below = test::make_flat_road({{10.0f, 0x2, 1}, {11.0f, 0x0305, 2}});
    struct row {
        const char* what;
        const road_block* block;
        vector3 p;
        std::int32_t type;
    };
    const row rows[] = {
        {"off the polygon", &road(), {500, 0, 9.5f}, 1},
        {"past the reach", &road(), {0, 0, 13.5f}, 1},
        {"no block", nullptr, {0, 0, 9.5f}, 1},
        {"a soft top polygon", &soft_on_top, {0, 0, 9.5f}, 1},
        {"a soft polygon below the road", &soft_below, {0, 0, 9.5f}, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        car_state car = make_car();
        // Leftovers from an earlier contact, which a miss has to clear.
        car.surface_param[1] = 7;
        car.surface_value[1] = 7;
        car.surface_id[1] = 7;
        vector3 coordinates;
        matrix3 frame{};
        EXPECT_EQ(query_wheel_surface(r.block, car, r.p, coordinates, frame, 1), r.type);
        EXPECT_EQ(car.surface_type[1], r.type);
        if (r.type != 1) continue;
        EXPECT_EQ(car.surface_kind[1], 1);
        EXPECT_EQ(car.surface_param[1], 0);
        EXPECT_EQ(car.surface_value[1], 0);
        EXPECT_EQ(car.surface_id[1], 0);
        EXPECT_EQ(frame, road_identity);
        // On a miss the ground counts as a level plane at z = 200 under the world origin: a wheel
        // at 9.5 gets 9.5 - 200 = -190.5.
        EXPECT_EQ(coordinates, (vector3{r.p[0], r.p[1], r.p[2] - 200.0f}));
    }
}

TEST(ostrel_road_contact, wheels_keep_their_tree_node_and_corners_only_read_it) {
    reset_road_pool();
    read_road_data(test::road_file_cases() / "midline", game_ostrel);
    const road_block* block = current_road_block();
    ASSERT_NE(block, nullptr);
    car_state car = make_car();
    vector3 coordinates;
    matrix3 frame;
    EXPECT_EQ(query_wheel_surface(block, car, {1.2251f, -1.3001f, -0.1f}, coordinates, frame, 3), 1);
    // A miss returns type 1 as well but sets the id to 0, so the 12 shows that a polygon was
    // found.
    EXPECT_EQ(car.surface_id[3], 12);
    EXPECT_EQ(car.road_node[3], 1);
    compute_corner_contact(block, car, {1.2501f, -1.2751f, -0.1f}, {0, 0, 0}, 3);
    EXPECT_EQ(car.road_node[3], 1);
    // A force proves that the corner did find road, so the unchanged node above is not just the
    // result of a search that failed.
    EXPECT_NE(car.corner_force[3][2], 0.0f);
    reset_road_pool();
}

TEST(ostrel_road_contact, a_corner_feels_the_road_from_a_quarter_foot_above) {
    struct row {
        const char* what;
        float z;        // the corner; the road is at 10
        bool soft;
        vector3 force;  // world = body here
    };
    // Corner velocity (10, 0, 2): sliding forward, moving into the ground.
    // Friction = weight x (G + 0.25) x -1.5 against the sliding.
    const row rows[] = {
        {"0.2 above", 9.8f, false, {3220 * 0.05f * -1.5f, 0, -0.25f * 3220}},
        {"0.24 above: 10 road units", 9.76f, false, {0, 0, 0}},
        {"0.3 above", 9.7f, false, {0, 0, 0}},
        {"0.1 below", 10.1f, false, {3220 * 0.35f * -1.5f, 0, 200 * (-0.4f - 2) * 100 * 0.25f}},
        {"soft, 0.1 below", 10.1f, true, {3220 * 0.35f * -1.5f, 0, 0.35f * -16000 + 2 * -2000}},
        {"soft, 0.5 below", 10.5f, true, {3220 * 0.75f * -1.5f, 0, 200 * 100 * 3 * -0.5f}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Kind 5 is the soft ground and kind 2 the hard road. Block and car are new for each row,
        // so no force carries over.
        const road_block block = test::make_flat_road({{10.0f, r.soft ? 0x5u : 0x2u, 0}});
        car_state car = make_car();
        compute_corner_contact(&block, car, {0, 0, r.z}, {10, 0, 2}, 1);
        // At 0.1 below, the hard road pushes with 200 x -2.4 x 100 x 0.25 = -12000 and the soft
        // one with -5600 - 4000 = -9600. At 0.5 below, the soft push is -30000.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(car.corner_force[1][i], r.force[i], 0.02f) << i;
    }
}

TEST(ostrel_road_contact, corner_forces_are_limited_and_given_in_the_body_frame) {
    car_state car = make_car();
    car.mass = 1000.0f;
    car.inv_dt = 1000.0f;
    // 2.9 into the road is still within the search, unlike the 3.5 of the wheel test, and the
    // raised mass and inv_dt take the push to its limit.
    compute_corner_contact(&road(), car, {0, 0, 12.9f}, {0, 0, 0}, 0);
    EXPECT_FLOAT_EQ(car.corner_force[0][2], -1000000.0f);
    EXPECT_EQ(car.corner_force[0][0], 0.0f);  // no sliding, no friction

    car = make_car();
    car.orientation.matrix = road_quarter_turn;  // body x along world y
    compute_corner_contact(&road(), car, {0, 0, 9.8f}, {0, 10, 2}, 0);
    // World velocity (0, 10, 2) is (10, 0, 2) along this car's body axes, so the numbers equal
    // those of the 0.2 above row. In world axes the friction would stand in element 1.
    EXPECT_NEAR(car.corner_force[0][0], 3220 * 0.05f * -1.5f, 0.02f);
    EXPECT_NEAR(car.corner_force[0][1], 0.0f, 1e-3f);
    EXPECT_NEAR(car.corner_force[0][2], -805.0f, 1e-3f);
}

TEST(ostrel_collision_step, a_wheel_over_a_gap_hangs_fully_out_and_is_off_the_ground) {
    car_state car = make_car();
    car.wheel_world = {vector3{500, 0, 9.5f}, vector3{500, 3, 9.5f}, vector3{488, 0, 9.5f}, vector3{488, 3, 9.5f}};
    car.corner_world = car.wheel_world;
    // Forces from an earlier step, which must be gone once nothing touches the road.
    car.corner_force[2] = {1, 2, 3};
    car.contact_force = {4, 5, 6};
    step_car_collision(car, {}, &road());
    for (std::size_t i = 0; i < 4; ++i) {
        // The raw value is 9.5 - 200 = -190.5, held at the -3 of a fully extended suspension;
        // compression_neg below keeps the unlimited figure with its sign turned.
        EXPECT_FLOAT_EQ(car.compression[i], -3.0f);
        EXPECT_EQ(car.compression_pos[i], 0.0f);
        EXPECT_FLOAT_EQ(car.compression_neg[i], 190.5f);
        // The rate is the change of compression_neg times inv_dt, here 190.5 x 200 = 38100, cut to
        // 40.
        EXPECT_FLOAT_EQ(car.compression_rate[i], 40.0f);
        EXPECT_EQ(car.surface_type[i], 6);
        EXPECT_EQ(car.surface_kind[i], 6);
        // A miss leaves the identity frame, whose 1 is stored as 16384 in these integer fields.
        EXPECT_EQ(car.surface[i].fixed[0], 16384);
        EXPECT_EQ(car.surface[i].normal_z, 16384);
        EXPECT_EQ(car.corner_force[i], (vector3{0, 0, 0}));
    }
    EXPECT_EQ(car.contact_force, (vector3{0, 0, 0}));
}

TEST(ostrel_collision_step, wheels_on_the_road_compress_and_corners_touching_it_are_pushed) {
    car_state car = make_car();
    car.wheel_world = {vector3{0, 0, 10.3f}, vector3{0, 3, 9.5f}, vector3{4, 0, 10.3f}, vector3{4, 3, 13.5f}};
    car.corner_world = {vector3{0, 0, 9.8f}, vector3{0, 0, 9.0f}, vector3{0, 0, 9.0f}, vector3{0, 0, 9.0f}};
    car.compression_pos = {0.2f, 0.2f, 0.2f, 0.2f};
    car.compression_neg = {-0.45f, 0.0f, 0.0f, 0.0f};
    step_car_collision(car, {}, &road());
    // The depth adds to the compression of the step before: 0.3 + 0.2 = 0.5.
    EXPECT_NEAR(car.compression[0], 0.5f, 1e-5f);
    EXPECT_NEAR(car.compression_pos[0], 0.5f, 1e-5f);
    EXPECT_NEAR(car.compression_neg[0], -0.5f, 1e-5f);
    // compression_neg went from -0.45 to -0.5, and -0.05 x 200 = -10.
    EXPECT_NEAR(car.compression_rate[0], -10.0f, 1e-3f);
    EXPECT_EQ(car.surface_type[0], 2);
    EXPECT_EQ(car.surface_kind[0], 3);
    // 0.5 above the road with 0.2 of compression: off the ground, kind 6.
    EXPECT_NEAR(car.compression[1], -0.3f, 1e-5f);
    // compression_pos keeps just the positive part, so the next step starts this wheel from zero.
    EXPECT_EQ(car.compression_pos[1], 0.0f);
    EXPECT_EQ(car.surface_type[1], 6);
    EXPECT_EQ(car.surface_kind[1], 6);
    // 3.5 into the road is beyond the search: no road.
    EXPECT_EQ(car.surface_type[3], 6);
    EXPECT_FLOAT_EQ(car.compression[3], -3.0f);
    // This corner is 0.2 above the road, within the quarter foot; the next one is a whole foot
    // above and feels nothing.
    EXPECT_NEAR(car.corner_force[0][2], -805.0f, 1e-3f);
    EXPECT_EQ(car.corner_force[1], (vector3{0, 0, 0}));
}

}  // namespace
}  // namespace tvl
