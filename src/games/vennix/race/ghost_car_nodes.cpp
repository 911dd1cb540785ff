#include "games/vennix/race/ghost_car_nodes.h"

#include <algorithm>

#include "assets/object_tree.h"

namespace tvl {

void set_ghost_car_opacity(object_tree& tree, const ghost_car_list& ghosts, std::uint8_t opacity) {
    const auto mark = [&](std::int32_t index) {
        if (index < 0 || static_cast<std::size_t>(index) >= tree.nodes().size()) return;
        object_tree_node& node = tree.node(index);
        node.opacity = opacity;
        node.flags |= node_flag::uses_opacity;
    };
    const std::size_t count = std::min(ghosts.count, ghosts.cars.size());
    for (std::size_t i = 0; i < count; ++i) {
        mark(ghosts.cars[i].body);
        for (std::int32_t wheel : ghosts.cars[i].wheels) mark(wheel);
    }
}

}  // namespace tvl
