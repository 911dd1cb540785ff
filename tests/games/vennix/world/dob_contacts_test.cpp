/*
 * Checks how the track's placed objects act on cars: which cars they touch, how fast their surface
 * moves at a point, and how they share the collision list with road blocks. The fixture loads
 * objects from a name, a motion text and a place, and the tests then set the time and query either
 * the object or the collision instance bound to it. Object places are in world axes and instances
 * in collision axes, where collision (x, y, z) is world (z, x, -y). The pools and the time are
 * shared state, so loading comes first, then the time, then the query.
 */
#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "games/vennix/world/dob_contacts.h"
#include "games/vennix/world/dob_motion.h"
#include "games/vennix/world/dob_transform.h"
#include "games/vennix/world/dob_world_fixture.h"
#include "fixtures/catalog_writer.h"
#include "base/current_game.h"
#include "fixtures/road_data_writer.h"
#include "runtime/car_state.h"
#include "runtime/road/collision_instance.h"
#include "runtime/road/collision_queries.h"
#include "runtime/road/road_block.h"
#include "runtime/road/road_data_reader.h"

namespace tvl {
namespace {

using fixtures::dob_at;

class dob_contacts_test : public test::dob_world_fixture {
protected:
    // Finds the instance by the address its filter is given, since that is the object itself.
    // Returns null when no active instance carries this object; callers must check before use.
    collision_instance* instance_of(const dob& d) {
        for (collision_instance* c = collision_instances().active(); c != nullptr; c = c->next)
            if (c->filter_data == &d) return c;
        return nullptr;
    }
};

TEST_F(dob_contacts_test, a_moving_collision_dob_takes_part_for_cars_within_its_reach) {
    // World (30, 0, 40) is collision (40, 30, 0).
    dob& d = load_one("CUBE", "followx 10 100 collision", dob_at(30, 40, 0));
    ASSERT_EQ(dob_world().locked_dobs, &d);
    collision_instance* c = instance_of(d);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->filter, nullptr);
    car_state car{};
    struct row {
        const char* name;
        std::uint8_t collisions_on;
        vector3 view;
        bool takes_part;
    };
    // Each row changes one condition from the first: the car's collision switch, or a view
    // position 360 units off along collision x. Both must hold for the object to take part.
    for (const row& r : {row{"beside it", 1, {40, 30, 0}, true}, row{"blinking after a restart", 0, {40, 30, 0}, false},
                         row{"far away", 1, {400, 30, 0}, false}}) {
        SCOPED_TRACE(r.name);
        car.collisions_on = r.collisions_on;
        car.view_position = r.view;
        at_seconds(1);
        EXPECT_EQ(c->filter(car, c->filter_data, *c), r.takes_part);
    }
    EXPECT_FLOAT_EQ(c->position[0], 40.0f);
    EXPECT_FLOAT_EQ(c->position[1], 30.0f);
    EXPECT_FLOAT_EQ(c->half_extents[1], 2.0f);

    // The surface moves with it: 14.67 units/s along world x, collision y.
    vector3 push{};
    c->response(c->response_data, {40, 30, 0}, push);
    EXPECT_NEAR(push[0], 0.0, 1e-4);
    EXPECT_NEAR(push[1], 10 * 1.4666667, 1e-3);
    EXPECT_NEAR(push[2], 0.0, 1e-4);
}

TEST_F(dob_contacts_test, surface_kind_one_takes_part_even_for_a_blinking_car) {
    dob& d = load_one("CUBE", "spinx collision 1");
    car_state car{};
    car.collisions_on = 0;
    dob_transform out;
    // Calls the contact test directly, without an instance. The car has collisions off, which kept
    // it out in the test above; here the "1" after "collision" lets it take part. The transform
    // that comes back is marked as being in collision axes.
    EXPECT_TRUE(dob_contact_test(car, d, out));
    EXPECT_EQ(out.axes, dob_axes::collision);
}

TEST_F(dob_contacts_test, a_spinning_surface_moves_across_its_offset) {
    dob& d = load_one("CUBE", "spinz 90");  // about world y, a quarter turn a second
    at_seconds(0);
    // The time is set and the motion run before the velocity is asked for, so the object is in its
    // state for second 0.
    run_dob_motion(d);
    // A point one unit along world x from the centre: collision (0, 1, 0).
    vector3 v{};
    dob_surface_velocity(d, world_to_collision({1, 0, 0}), v);
    const vector3 world = collision_to_world(v);
    EXPECT_NEAR(world[0], 0.0, 1e-4);
    EXPECT_NEAR(world[1], 0.0, 1e-4);
    // A quarter turn a second is pi/2 radians, and at a distance of 1 that gives a speed of about
    // 1.571. The motion is at right angles to both the axis (world y) and the offset (world x), so
    // only world z remains. The absolute value leaves the direction of turning open.
    EXPECT_NEAR(std::fabs(world[2]), std::numbers::pi / 2, 1e-3);
    d.active = 0;
    // v still holds the speed from the call above, so the zeros show that an inactive object
    // overwrites the result and does not just leave it untouched.
    dob_surface_velocity(d, world_to_collision({1, 0, 0}), v);
    EXPECT_EQ(v, (vector3{0, 0, 0}));
}

TEST_F(dob_contacts_test, running_out_of_dobs_leaves_the_rest_out) {
    // 1030 requested against 1023 available, so seven are left out. The count is still 1023 after
    // the second load, which means that a reload gives back the objects of the first.
    std::vector<fixtures::dob_record> records(1030, fixtures::dob_record{"ROCK", "spinx"});
    auto stream = std::make_shared<std::ostringstream>();
    auto previous = spdlog::default_logger();
    auto capture =
        std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(*stream));
    // Level and text only, with no time stamp, so the output can be compared as one exact string.
    // That comparison also proves that the warning came once over both loads.
    capture->set_pattern("%l %v");
    spdlog::set_default_logger(capture);
    load(records);
    load(records);  // the same race: no second warning
    spdlog::set_default_logger(previous);
    EXPECT_EQ(dob_world().dobs.taken_count(), 1023u);
    EXPECT_TRUE(dob_world().dobs.exhausted());
    EXPECT_EQ(stream->str(), "warning Dobs: all objects (1023) are in use; the track's further ones are left out\n");
}

TEST_F(dob_contacts_test, objects_named_after_a_road_block_carry_its_surface_where_they_stand) {
    fixtures::road_file_block block;
    block.name = "BRIDGE";
    block.nodes = {fixtures::road_file_node{-1, -1000, 1000, -1000, 1000, {0, 0, 0, 0}}};
    fixtures::write_bytes(fx.data_folder() / "ROADS" / "roaddat.rom", fixtures::build_road_data_file({block}));
    // Emptied before reading, so the first active block can only be the one written above.
    reset_road_pool();
    read_road_data(fx.data_folder() / "ROADS", game_vennix);
    road_block* bridge = road_blocks().active();
    ASSERT_NE(bridge, nullptr);
    ASSERT_EQ(bridge->name(), "BRIDGE");

    // A static one at world (10, 5, 0), and a turning one.
    load({{"BRIDGE", "", dob_at(10, 0, 5)}, {"BRIDGE", "spinz", dob_at(0, 0, 0)}});
    EXPECT_EQ(bridge->placement, 16);  // placed twice by objects
    std::vector<collision_instance*> bound;
    for (collision_instance* c = collision_instances().active(); c != nullptr; c = c->next) bound.push_back(c);
    ASSERT_EQ(bound.size(), 2u);
    // The static object was loaded first and the turning one second, so the turning one heads the
    // list. The binding order decides which reference is which.
    const collision_instance& moving = *bound[0];  // newest first
    const collision_instance& fixed = *bound[1];
    EXPECT_EQ(fixed.query_data, bridge);
    // A static object needs no test for each car and has no filter; the turning one gets a filter.
    EXPECT_EQ(fixed.filter, nullptr);
    // World (10, 5, 0) becomes z, x, -y, which is (0, 10, -5).
    EXPECT_EQ(fixed.position, (vector3{0, 10, -5}));  // collision axes
    EXPECT_EQ(moving.query_data, bridge);
    EXPECT_NE(moving.filter, nullptr);
    EXPECT_EQ(taken_dob(0)->collision, 1);

    // The default binding passes the block over.
    bind_road_collision();
    std::size_t after = 0;
    for (collision_instance* c = collision_instances().active(); c != nullptr; c = c->next) ++after;
    // Still two: a block already carried by objects must not be bound a second time at its own
    // place, or cars would meet a surface where nothing stands.
    EXPECT_EQ(after, 2u);
    reset_road_pool();
}

}  // namespace
}  // namespace tvl
