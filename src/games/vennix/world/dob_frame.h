#pragma once

#include <span>

namespace tvl {

class object_tree;
struct dob;
struct player_race_state;

// The dobs' work of one race frame, on the main thread, right after the
// car-attached dobs were updated: the dob clock starts on the first frame;
// progress points the leading car has passed fire (`car_progress`: each race
// car's track progress, in car order); the zones test the local player's car
// (player 0); the queued actions that are due run; the moving dobs move and
// their nodes follow. The last three steps hold the game mutex, since the
// collision step moves the dobs with collision surfaces.
void dob_frame_step(std::span<const float> car_progress);

// Whether a player's published car is inside a dob's trigger shape.
bool player_inside_dob(const dob& d, const player_race_state& player);

// Copies a dob's rows and position into its node, with what its motion
// asks of the node (the flip-book frame shown, a struck dob's fade).
void pose_dob_node(dob& d, object_tree& tree);

}  // namespace tvl
