#include <gtest/gtest.h>

#include "assets/object_tree.h"
#include "games/vennix/race/ghost_car_nodes.h"

namespace tvl {
namespace {

TEST(ghost_car_nodes, every_node_of_every_listed_ghost_takes_the_opacity_and_turns_translucent) {
    object_tree& tree = scene_tree();
    tree.reset();
    ghost_car_list ghosts;
    ghosts.count = 2;
    for (std::size_t car = 0; car < 3; ++car) {
        ghosts.cars[car].body = tree.create_node_at_origin({-1, -1}, -1, 0);
        for (auto& wheel : ghosts.cars[car].wheels) wheel = tree.create_node_at_origin({-1, -1}, ghosts.cars[car].body, 0);
    }
    ghosts.cars[1].wheels[3] = 9999;  // a node the tree does not have is skipped

    set_ghost_car_opacity(tree, ghosts, 119);

    for (std::size_t car = 0; car < 3; ++car) {
        const bool listed = car < ghosts.count;
        std::vector<std::int32_t> nodes{ghosts.cars[car].body};
        for (std::int32_t w : ghosts.cars[car].wheels)
            if (w < static_cast<std::int32_t>(tree.nodes().size())) nodes.push_back(w);
        for (std::int32_t n : nodes) {
            EXPECT_EQ(tree.node(n).opacity, listed ? 119 : 255) << car << " " << n;  // 255: a new node's
            EXPECT_EQ((tree.node(n).flags & node_flag::uses_opacity) != 0, listed) << car << " " << n;
        }
    }
    tree.reset();
}

}  // namespace
}  // namespace tvl
