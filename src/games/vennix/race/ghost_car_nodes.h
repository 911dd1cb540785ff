#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl {

class object_tree;

// The scene nodes of one ghost car in a race: its body and four wheels
// (-1: none), with its last pose's position and the velocity it moved at.
struct ghost_car_nodes {
    std::int32_t body = -1;
    std::array<std::int32_t, 4> wheels{-1, -1, -1, -1};
    bool placed = false;  // the position holds a pose of an earlier frame
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
};

// The race's ghost cars that have scene nodes: filled by the race set-up
// that places them, emptied when the race is unloaded. Main thread.
struct ghost_car_list {
    std::array<ghost_car_nodes, 9> cars{};
    std::size_t count = 0;
};

inline ghost_car_list race_ghost_cars;

// Writes the opacity byte into the five nodes of every listed ghost car and
// marks each node translucent; indices outside the tree are skipped.
void set_ghost_car_opacity(object_tree& tree, const ghost_car_list& ghosts, std::uint8_t opacity);

// One race frame of the listed ghost cars: a hidden ghost (or one without a
// loaded run) has its five nodes hidden; another is sampled at the race time
// and, when its run has a pose then, shown with the pose written into its
// body node and its velocity taken from the last pose over `frame_seconds`;
// without a pose it is hidden. Bodies outside the tree are skipped.
void pose_ghost_cars(object_tree& tree, ghost_car_list& ghosts, float race_time_ms, float frame_seconds);

}  // namespace tvl
