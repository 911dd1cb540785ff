/*
 * Builds small scene trees in which each ghost car is a body node with four wheel nodes, then
 * checks what the ghost code writes to them. One test fades the listed cars and compares them with
 * a car beyond the list's count. The other writes three recorded runs to a phantom file image,
 * reads them back into the global phantom state, and poses the cars at three race times. The tree
 * and the phantom state are shared globals, so they are cleared before use and again at the end.
 */
#include <gtest/gtest.h>

#include "assets/object_tree.h"
#include "fixtures/zpath_writer.h"
#include "games/vennix/race/ghost_car_nodes.h"
#include "games/vennix/race/phantom_cars.h"
#include "runtime/game_clock.h"

namespace tvl {
namespace {

TEST(ghost_car_nodes, every_node_of_every_listed_ghost_takes_the_opacity_and_turns_translucent) {
    object_tree& tree = scene_tree();
    tree.reset();
    ghost_car_list ghosts;
    ghosts.count = 2;
    // Three cars get nodes but the list counts two, so the third shows that nodes past the count
    // stay untouched.
    for (std::size_t car = 0; car < 3; ++car) {
        ghosts.cars[car].body = tree.create_node_at_origin({-1, -1}, -1, 0);
        for (auto& wheel : ghosts.cars[car].wheels) wheel = tree.create_node_at_origin({-1, -1}, ghosts.cars[car].body, 0);
    }
    ghosts.cars[1].wheels[3] = 9999;  // a node the tree does not have is skipped

    set_ghost_car_opacity(tree, ghosts, 119);

    for (std::size_t car = 0; car < 3; ++car) {
        const bool listed = car < ghosts.count;
        std::vector<std::int32_t> nodes{ghosts.cars[car].body};
        // The bad index 9999 must be left out here too, because the checks below look up each
        // collected node in the tree.
        for (std::int32_t w : ghosts.cars[car].wheels)
            if (w < static_cast<std::int32_t>(tree.nodes().size())) nodes.push_back(w);
        for (std::int32_t n : nodes) {
            EXPECT_EQ(tree.node(n).opacity, listed ? 119 : 255) << car << " " << n;  // 255: a new node's
            EXPECT_EQ((tree.node(n).flags & node_flag::uses_opacity) != 0, listed) << car << " " << n;
        }
    }
    tree.reset();
}

// Three ghosts on the scene: the first drives along x from 0 to 20 over two
// seconds, the second is hidden, the third's run ends after one second.
TEST(ghost_car_nodes, ghosts_drive_their_runs_and_hide_when_hidden_or_without_a_pose) {
    object_tree& tree = scene_tree();
    tree.reset();
    phantoms = phantom_state{};
    std::vector<fixtures::phantom_record> records(3);
    for (std::size_t g = 0; g < records.size(); ++g) {
        fixtures::phantom_record& r = records[g];
        r.kind = phantom_best;
        r.laps = 3;
        const int seconds = g == 2 ? 1 : 2;
        // One sample a second from zero, so the count is seconds + 1: three samples for the first
        // two ghosts, two for the third.
        r.path.path_start = {0, static_cast<std::uint32_t>(seconds + 1)};
        for (int s = 0; s <= seconds; ++s) {
            fixtures::zpath_sample z;
            z.position = {10.0f * static_cast<float>(s), 1.0f, 5.0f * static_cast<float>(g)};
            z.time = 1000 * s;
            r.path.samples.push_back(z);
        }
    }
    // An assertion rather than an expectation, since the next line dereferences a loaded slot.
    ASSERT_EQ(read_phantom_records(fixtures::build_phantom_file(records), phantoms, {3, false}), 3u);
    phantoms.slot(1)->hidden = 1;
    ghost_car_list ghosts;
    ghosts.count = 3;
    for (ghost_car_nodes& car : ghosts.cars) {
        car.body = tree.create_node_at_origin({-1, -1}, -1, 0);
        for (auto& wheel : car.wheels) wheel = tree.create_node_at_origin({-1, -1}, car.body, 0);
    }
    // Body first, then the four wheels, so a car hidden only in part matches neither of the
    // five-element vectors below.
    const auto hidden = [&](std::size_t g) {
        std::vector<bool> out{(tree.node(ghosts.cars[g].body).flags & node_flag::hidden) != 0};
        for (std::int32_t w : ghosts.cars[g].wheels) out.push_back((tree.node(w).flags & node_flag::hidden) != 0);
        return out;
    };
    const std::vector<bool> all(5, true);
    const std::vector<bool> none(5, false);

    game_time().count_frame();
    pose_ghost_cars(tree, ghosts, 500.0f, 0.016f);
    EXPECT_EQ(hidden(0), none);
    EXPECT_EQ(hidden(1), all);
    EXPECT_EQ(hidden(2), none);
    // 500 ms lies halfway between the samples x = 0 at 0 ms and x = 10 at 1000 ms, so the position
    // is interpolated to 5.
    EXPECT_FLOAT_EQ(tree.node(ghosts.cars[0].body).position()[0], 5.0f);
    EXPECT_FLOAT_EQ(tree.node(ghosts.cars[2].body).position()[2], 10.0f);
    EXPECT_EQ(ghosts.cars[0].velocity, (std::array<float, 3>{}));  // no earlier pose

    // A second on in race time over a half-second frame: 10 units moved, 20 a
    // second; the third run is over.
    game_time().count_frame();
    pose_ghost_cars(tree, ghosts, 1500.0f, 0.5f);
    EXPECT_FLOAT_EQ(tree.node(ghosts.cars[0].body).position()[0], 15.0f);
    EXPECT_FLOAT_EQ(ghosts.cars[0].velocity[0], 20.0f);
    EXPECT_EQ(hidden(0), none);
    EXPECT_EQ(hidden(2), all);
    // A ghost shown again after its hiding drives on.
    phantoms.slot(1)->hidden = 0;
    game_time().count_frame();
    pose_ghost_cars(tree, ghosts, 1600.0f, 0.1f);
    EXPECT_EQ(hidden(1), none);
    // 1600 ms is 0.6 of the way from x = 10 to x = 20. The ghost takes its place from the race
    // time, so being hidden has not delayed it.
    EXPECT_FLOAT_EQ(tree.node(ghosts.cars[1].body).position()[0], 16.0f);

    phantoms = phantom_state{};
    tree.reset();
}

}  // namespace
}  // namespace tvl
