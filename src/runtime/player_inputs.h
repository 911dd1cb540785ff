#pragma once

#include <cstdint>

namespace tvl {

struct sampled_inputs;

// Car 0's pedals from the period's sample and, in the race mode, its
// steering (twice the filtered value) and the snapshot of its position that
// main-thread code reads. Simulation thread, game mutex held.
void apply_player_inputs(const sampled_inputs& inputs, std::int16_t filtered_steering, bool race_mode);

}  // namespace tvl
