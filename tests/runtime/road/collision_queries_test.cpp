// The collision instance pool, the box test, the best-contact search, the
// wheel probe and the road binding.
#include <atomic>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/current_game.h"
#include "runtime/car_state.h"
#include "runtime/road/collision_instance.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/flat_road_builder.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"
#include "runtime/road/road_files_fixture.h"

namespace tvl {
namespace {

constexpr matrix3 identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
// Local x along world y: a quarter turn about z, local to world.
constexpr matrix3 quarter_turn{0, -1, 0, 1, 0, 0, 0, 0, 1};

// The block and instance pools and the car states are globals, so each test begins with empty
// lists and cleared cars. The pools are emptied again afterwards, which leaves no instance
// pointing at a block of a finished test.
class collision_queries : public ::testing::Test {
protected:
    void SetUp() override {
        reset_road_pool();
        reset_collision_pool();
        car_states = {};
    }
    void TearDown() override {
        reset_road_pool();
        reset_collision_pool();
    }

    // A loaded road block made in memory, at the front of the active list.
    static road_block& add_block(road_block built) {
        road_block& record = *road_blocks().take();
        // Taking a record has already linked it into the active list. The move overwrites the
        // whole record, so the link is copied into the new block first; without this the blocks
        // behind it would drop off the list.
        built.next = record.next;
        record = std::move(built);
        return record;
    }

    static collision_instance& add_road_instance(const road_block& block) {
        collision_instance& c = *collision_instances().take();
        c.active = 1;
        c.orientation = identity;
        c.flags = collision_flag::identity;
        // Extents this large let any point the tests use through the box check, so the query on
        // the block alone decides the answer.
        c.half_extents = {1e7f, 1e7f, 1e7f};
        c.query = query_road_block;
        // Only the address is kept: the block must stay in its pool for as long as the instance is
        // active. Pass the reference that add_block returns, not a temporary.
        c.query_data = &block;
        return c;
    }

    // With no query set, the box's own faces give the answer. A test that turns the box must also
    // clear the identity flag.
    static collision_instance& add_box(const vector3& position, const vector3& half_extents) {
        collision_instance& c = *collision_instances().take();
        c.active = 1;
        c.orientation = identity;
        c.flags = collision_flag::identity;
        c.position = position;
        c.half_extents = half_extents;
        return c;
    }
};

TEST_F(collision_queries, the_pool_hands_out_records_in_array_order_onto_a_linked_active_list) {
    collision_pool& pool = collision_instances();
    EXPECT_EQ(pool.active(), nullptr);
    EXPECT_EQ(pool.free_count(), collision_pool_size);
    collision_instance* first = pool.take();
    collision_instance* second = pool.take();
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(pool.active(), second);
    EXPECT_EQ(second->next, first);
    // back holds the address of the pointer that leads to a record: the list head for the newest
    // one, the next field of the newer neighbour for the others. That allows unlinking without a
    // search.
    EXPECT_EQ(*second->back, second);
    EXPECT_EQ(first->back, &second->next);
    EXPECT_EQ(pool.active_count(), 2u);

    // Dirties the record so that the reset can be seen to clear it. A cached node left from an
    // earlier use would refer to a tree that the new owner may not have.
    first->active = 1;
    first->query = query_road_block;
    first->slot_cache[7] = 12;
    pool.reset();
    EXPECT_EQ(pool.active(), nullptr);
    EXPECT_EQ(pool.take(), first);
    EXPECT_EQ(first->active, 0);
    EXPECT_EQ(first->query, nullptr);
    EXPECT_EQ(first->slot_cache[7].load(), 0);

    pool.reset();
    // take returns null once the pool is used up, so the count gives its true size.
    std::size_t taken = 0;
    while (pool.take() != nullptr) ++taken;
    EXPECT_EQ(taken, collision_pool_size);
}

TEST_F(collision_queries, a_box_reports_its_nearest_face_the_point_lies_within) {
    struct row {
        const char* what;
        vector3 p;
        bool hit;        // margin 3 grows the box
        bool contact;    // a face was found
        vector3 normal;  // into the box
        float depth;
    };
    // A box at (10, 0, 0) with half extents (2, 1, 1).
    const row rows[] = {
        {"centre: y faces are nearest", {10.5f, 0, 0}, true, true, {0, -1, 0}, 1.0f},
        {"near the +x face", {11.8f, 0, 0}, true, true, {-1, 0, 0}, 0.2f},
        {"near the -x face", {8.5f, 0, 0}, true, true, {1, 0, 0}, 0.5f},
        {"in the x margin", {13.0f, 0, 0}, true, true, {-1, 0, 0}, -1.0f},
        {"in the margins of an edge", {13.0f, 2.0f, 0}, true, false, {}, 0},
        {"beyond the margin", {15.5f, 0, 0}, false, false, {}, 0},
    };
    const collision_instance& box = add_box({10, 0, 0}, {2, 1, 1});
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        vector3 local;
        // Without normal and depth pointers the result says only whether the point is in the grown
        // box. With them, it says whether a face was found, so the same point can give true and
        // then false.
        EXPECT_EQ(test_box_contact(box, r.p, 3.0f, local, nullptr, nullptr), r.hit);
        if (r.hit) EXPECT_EQ(local, (vector3{r.p[0] - 10.0f, r.p[1], r.p[2]}));
        vector3 normal{};
        float depth = 0.0f;
        ASSERT_EQ(test_box_contact(box, r.p, 3.0f, local, &normal, &depth), r.contact);
        if (!r.contact) continue;
        EXPECT_EQ(normal, r.normal);
        EXPECT_NEAR(depth, r.depth, 1e-5f);
    }
}

TEST_F(collision_queries, a_turned_or_scaled_box_works_in_its_own_axes) {
    collision_instance& turned = add_box({10, 0, 0}, {2, 1, 1});
    // Both lines are needed: the identity flag says that the orientation can be taken as identity.
    turned.orientation = quarter_turn;
    turned.flags = 0;
    vector3 local;
    vector3 normal;
    float depth = 0.0f;
    // World y is the box's x: 1.5 along it lies near the +x face.
    ASSERT_TRUE(test_box_contact(turned, {10, 1.5f, 0}, 3.0f, local, &normal, &depth));
    // The local point is in the box's axes but the normal comes back in world axes: the box's -x
    // is world -y.
    EXPECT_EQ(local, (vector3{1.5f, 0, 0}));
    EXPECT_EQ(normal, (vector3{0, -1, 0}));
    EXPECT_NEAR(depth, 0.5f, 1e-6f);

    collision_instance& scaled = add_box({0, 0, 0}, {2, 2, 2});
    scaled.flags = collision_flag::identity | collision_flag::scaled;
    // The scale multiplies both the point and the margin, and depth_scale is applied to each
    // axis's depth before it is returned.
    scaled.scale = {2, 2, 2};
    scaled.depth_scale = {0.5f, 0.5f, 0.25f};
    scaled.centre_offset = {0, 0, 1};
    // Local point (0, 0, 1.5) x 2 = 3, 2 above the centre: 2 + 6 margin.
    ASSERT_TRUE(test_box_contact(scaled, {0, 0, 1.5f}, 3.0f, local, &normal, &depth));
    // The local point is reported scaled, but before the centre offset of 1 is taken off. The
    // offset enters only the comparison with the half extents, 3 - 1 = 2.
    EXPECT_EQ(local, (vector3{0, 0, 3}));
    EXPECT_EQ(normal, (vector3{0, 0, -1}));
    EXPECT_NEAR(depth, (2.0f - 2.0f) * 0.25f, 1e-6f);
    EXPECT_FALSE(test_box_contact(scaled, {0, 0, 5.1f}, 3.0f, local, nullptr, nullptr));  // 10.2 - 1 > 2 + 6
    // 8.8 - 1 = 7.8, just inside the limit of 8.
    EXPECT_TRUE(test_box_contact(scaled, {0, 0, 4.4f}, 3.0f, local, nullptr, nullptr));
}

TEST_F(collision_queries, the_highest_answer_of_the_active_instances_wins) {
    const road_block& road = add_block(test::make_flat_road({{10.0f, 0xBEEF0432u, 0x1234}}));
    add_road_instance(road);
    vector3 contact;
    matrix3 frame;
    // Starts from 9s to show that an answer without a response clears the push.
    vector3 push{9, 9, 9};
    surface_info info;
    // World z points down, so z 11 is 1 below the plane at 10 and the contact height is 1. Slot -1
    // asks for no cached node.
    ASSERT_TRUE(find_best_contact({0, 0, 11}, -1, contact, frame, push, info));
    EXPECT_NEAR(contact[2], 1.0f, 1e-5f);
    EXPECT_EQ(contact[0], 0.0f);
    EXPECT_EQ(frame, identity);
    EXPECT_EQ(push, (vector3{0, 0, 0}));
    EXPECT_EQ(info.word, 0xBEEF0432u);
    EXPECT_EQ(info.value, 0x1234);

    // A box 2 deep at the point beats the road 1 deep; its response gives the push.
    collision_instance& box = add_box({0, 0, 12}, {5, 5, 3});
    box.surface = {0, 0, 0x7, 99};
    // The response is a plain function pointer, so the lambda cannot capture; a static carries the
    // point out.
    static vector3 seen_point;
    box.response = [](void* data, const vector3& p, vector3& out) {
        seen_point = p;
        out = *static_cast<const vector3*>(data);
    };
    vector3 belt{3, 4, 5};
    box.response_data = &belt;
    info = {};
    ASSERT_TRUE(find_best_contact({0, 0, 11}, -1, contact, frame, push, info));
    EXPECT_NEAR(contact[2], 2.0f, 1e-5f);
    // A box fills only the last row of the frame, with its normal. Code that needs the other two
    // axes cannot take them from a box contact.
    EXPECT_EQ(frame, (matrix3{0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(push, belt);
    // The response gets the world point; relative to the box it would be (0, 0, -1).
    EXPECT_EQ(seen_point, (vector3{0, 0, 11}));
    EXPECT_EQ(info.word, 0x7u);
    EXPECT_EQ(info.value, 99);

    // An inactive instance stays linked but is passed over, so the road answers again.
    box.active = 0;
    ASSERT_TRUE(find_best_contact({0, 0, 11}, -1, contact, frame, push, info));
    EXPECT_EQ(info.value, 0x1234);
    EXPECT_FALSE(find_best_contact({0, 0, 20}, -1, contact, frame, push, info));  // beyond the reach
}

TEST_F(collision_queries, equal_answers_keep_the_first_instance_of_the_list) {
    const road_block& a = add_block(test::make_flat_road({{10.0f, 0x1, 1}}));
    const road_block& b = add_block(test::make_flat_road({{10.0f, 0x1, 2}}));
    add_road_instance(a);
    add_road_instance(b);  // newest: first in the active list
    vector3 contact;
    matrix3 frame;
    vector3 push;
    surface_info info;
    ASSERT_TRUE(find_best_contact({0, 0, 10.5f}, -1, contact, frame, push, info));
    // Both planes are 0.5 above the point. A later instance has to be strictly higher to replace
    // the first, so the newest one wins the tie.
    EXPECT_EQ(info.value, 2);
}

TEST_F(collision_queries, a_turned_instance_gives_its_frame_in_world_axes) {
    const road_block& road = add_block(test::make_flat_road({{0.0f, 0x1, 1}}));
    collision_instance& c = add_road_instance(road);
    c.orientation = quarter_turn;
    c.flags = 0;
    c.position = {5, 0, 0};
    vector3 contact;
    matrix3 frame;
    vector3 push;
    surface_info info;
    // Relative to the instance the point is (0, 1, 0.5), which is (1, 0, 0.5) in its own axes. The
    // road's identity frame then has to come back turned by the orientation.
    ASSERT_TRUE(find_best_contact({5, 1, 0.5f}, -1, contact, frame, push, info));
    EXPECT_EQ(frame, quarter_turn);
    EXPECT_NEAR(contact[2], 0.5f, 1e-6f);
}

TEST_F(collision_queries, each_wheel_slot_keeps_its_own_tree_node) {
    read_road_data(test::road_file_cases() / "midline", game_vennix);
    bind_road_collision();
    const collision_instance& c = *collision_instances().active();
    vector3 contact;
    matrix3 frame;
    vector3 push;
    surface_info info;
    ASSERT_TRUE(find_best_contact({1.2251f, -1.3001f, 0}, 3, contact, frame, push, info));  // reaches node 1
    EXPECT_EQ(info.value, 12);
    // The node found is remembered under the wheel's slot as the start of its next walk. Slot 4
    // staying at 0 shows that one wheel's position does not move another's start.
    EXPECT_EQ(c.slot_cache[3].load(), 1);
    EXPECT_EQ(c.slot_cache[4].load(), 0);
    // Slots outside 0..31 query from the root without a cache.
    ASSERT_TRUE(find_best_contact({1.2251f, -1.3001f, 0}, 32, contact, frame, push, info));
    EXPECT_EQ(info.value, 12);
}

// The surface word splits from its low end: 0xBEEF0432 holds class 2, kind 3 and param 4, with
// 0xBEEF in the upper 16 bits. The polygon's code is stored separately as the id.
TEST_F(collision_queries, a_wheel_probe_stores_the_surface_bits_or_the_missing_ground) {
    // A road (class 2) with a soft plane (class 5) 1 unit above it.
    const road_block& road =
        add_block(test::make_flat_road({{10.0f, 0xBEEF0432u, 0x1234}, {9.0f, 0x00070865u, 0x55}}));
    add_road_instance(road);
    car_state& car = car_states[2];
    car.collision_slot = {8, 9, 10, 11};
    vector3 contact;
    std::int32_t surface_class = 0;
    matrix3 frame;

    ASSERT_TRUE(probe_wheel_contact(car, 1, 0, {0, 0, 9.5f}, contact, surface_class, frame));
    EXPECT_EQ(surface_class, 2);  // the soft plane is passed over
    EXPECT_EQ(car.surface_kind[1], 3);
    EXPECT_EQ(car.surface_param[1], 4);
    EXPECT_EQ(car.surface_value[1], 0xBEEF);
    EXPECT_EQ(car.surface_id[1], 0x1234);
    // The road is at 10 and the point at 9.5, so the wheel is half a unit above it; a contact
    // within reach may be negative.
    EXPECT_NEAR(contact[2], -0.5f, 1e-5f);

    // The third argument lets soft surfaces answer. The plane at 9 is then 0.5 above the point and
    // beats the road's -0.5.
    ASSERT_TRUE(probe_wheel_contact(car, 1, 1, {0, 0, 9.5f}, contact, surface_class, frame));
    EXPECT_EQ(surface_class, 5);
    EXPECT_EQ(car.surface_kind[1], 6);
    EXPECT_EQ(car.surface_param[1], 8);
    EXPECT_EQ(car.surface_value[1], 7);
    EXPECT_EQ(car.surface_id[1], 0x55);

    // Gives the wheel an old push, which a miss has to clear so that the car is not carried on by
    // it.
    car.push_vector[3] = {1, 2, 3};
    // The point is 40 below the road, out of reach. The probe returns false but still writes its
    // outputs: class 1, an identity frame and a contact height 24000 less than the point's z.
    EXPECT_FALSE(probe_wheel_contact(car, 3, 0, {4, 5, 50}, contact, surface_class, frame));
    EXPECT_EQ(surface_class, 1);
    EXPECT_EQ(car.surface_kind[3], 1);
    EXPECT_EQ(car.surface_param[3], 0);
    EXPECT_EQ(car.surface_value[3], 0);
    EXPECT_EQ(car.surface_id[3], 0);
    EXPECT_EQ(contact, (vector3{4, 5, 50 - 24000}));
    EXPECT_EQ(frame, identity);
    EXPECT_EQ(car.push_vector[3], (vector3{0, 0, 0}));
}

TEST_F(collision_queries, binding_gives_each_free_block_an_instance_and_publishes_the_first_usable_one) {
    road_block& older = add_block(test::make_flat_road({{10.0f}}));
    older.range_first = 0;
    older.range_end = 3;
    // The active list runs newest first: unusable, placed, older.
    road_block& placed = add_block(test::make_flat_road({{10.0f}}));
    placed.placement = 8;  // an object placed on it binds it itself
    placed.range_first = 2;
    placed.range_end = 1;
    road_block& unusable = add_block(test::make_flat_road({{10.0f}}));
    // The range start is compared as unsigned, so this block is skipped as the current one but
    // still gets an instance.
    unusable.range_first = -1;  // 65535 as an unsigned start: above any end
    unusable.range_end = 10;

    bind_road_collision();
    std::vector<const void*> bound;
    for (const collision_instance* c = collision_instances().active(); c != nullptr; c = c->next) {
        bound.push_back(c->query_data);
        EXPECT_EQ(c->active, 1);
        EXPECT_EQ(c->flags, collision_flag::identity);
        EXPECT_EQ(c->binding, 1u);
        EXPECT_EQ(c->orientation, identity);
        EXPECT_EQ(c->half_extents, (vector3{1e7f, 1e7f, 1e7f}));
        EXPECT_EQ(c->query, query_road_block);
        EXPECT_EQ(c->response, nullptr);
        EXPECT_EQ(c->surface.word, 5u);
        EXPECT_EQ(c->surface.value, 0);
    }
    // Taken in list order, each pushed at the front.
    EXPECT_EQ(bound, (std::vector<const void*>{&older, &unusable}));
    // The block published needs a start no higher than its end: 65535 against 10 and 2 against 1
    // fail, 0 against 3 passes.
    EXPECT_EQ(current_road_block(), &older);

    // Slots number the wheels in sequence, four to a car, so car 2's wheel 1 gets 9 and no two
    // wheels share a cached node.
    for (std::size_t car = 0; car < race_cars_used; ++car)
        for (std::size_t w = 0; w < 4; ++w)
            EXPECT_EQ(car_states[car].collision_slot[w], static_cast<std::int32_t>(car * 4 + w));
    // The counter is not reset by binding: a second binding finds no slots left
    // and no block left to bind.
    bind_road_collision();
    EXPECT_EQ(collision_instances().active_count(), 2u);
    // -1 is the no-cache slot, so these wheels can still be queried, from the root.
    EXPECT_EQ(car_states[0].collision_slot[0], -1);
    EXPECT_EQ(car_states[7].collision_slot[3], -1);
}

TEST_F(collision_queries, blocks_stay_unbound_when_no_instance_is_free) {
    add_block(test::make_flat_road({{10.0f}}));
    while (collision_instances().take() != nullptr) {
    }
    bind_road_collision();
    EXPECT_EQ(collision_instances().active_count(), collision_pool_size);
    // Binding marks a block through its placement. Leaving it at 0 keeps the block free for a
    // later binding.
    EXPECT_EQ(road_blocks().active()->placement, 0u);
    // The current block is published whether or not it got an instance.
    EXPECT_EQ(current_road_block(), road_blocks().active());
}

}  // namespace
}  // namespace tvl
