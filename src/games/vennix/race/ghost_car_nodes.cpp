/*
 * Fades and places the ghost cars' scene nodes. Entry g of the list takes its pose from phantom
 * slot g, so the two must be in the same order. Each posed frame leaves its position and the
 * placed flag behind for the next one, which derives the velocity from them.
 */
#include "games/vennix/race/ghost_car_nodes.h"

#include <algorithm>

#include "assets/object_tree.h"
#include "games/vennix/race/phantom_cars.h"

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

void pose_ghost_cars(object_tree& tree, ghost_car_list& ghosts, float race_time_ms, float frame_seconds) {
    const std::size_t count = std::min(ghosts.count, ghosts.cars.size());
    for (std::size_t g = 0; g < count; ++g) {
        ghost_car_nodes& car = ghosts.cars[g];
        if (car.body < 0 || static_cast<std::size_t>(car.body) >= tree.nodes().size()) continue;
        const phantom_slot* slot = phantoms.slot(g);
        vector3 position{};
        matrix3 orientation{};
        float progress = 0.0f;
        if (slot == nullptr || slot->hidden != 0 || !sample_phantom(g, race_time_ms, position, orientation, progress)) {
            tree.hide(car.body, 2);  // the body and its wheels
            // Forgetting the pose keeps the velocity at zero on the frame the ghost returns,
            // instead of a jump from where it vanished.
            car.placed = false;
            continue;
        }
        tree.show(car.body, 1);
        for (std::size_t a = 0; a < 3; ++a) {
            // Needs an earlier pose and a positive frame time, otherwise 0; moving 1.5 units in
            // 0.05 s gives 30 units per second.
            const float moved = car.placed && frame_seconds > 0.0f ? position[a] - car.position[a] : 0.0f;
            car.velocity[a] = frame_seconds > 0.0f ? moved / frame_seconds : 0.0f;
            car.position[a] = position[a];
        }
        car.placed = true;
        object_tree_node& body = tree.node(car.body);
        for (std::size_t r = 0; r < 3; ++r)
            body.transform[r] = {orientation[r * 3], orientation[r * 3 + 1], orientation[r * 3 + 2], 0.0f};
        // The translation sits in the fourth row, below the three orientation rows.
        body.transform[3] = {position[0], position[1], position[2], 1.0f};
    }
}

}  // namespace tvl
