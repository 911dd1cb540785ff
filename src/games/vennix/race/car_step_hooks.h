#pragma once

#include "runtime/game_hooks.h"

namespace tvl {

// The second game's car steps on the simulation thread: every joined car
// dead-reckoned from its snapshot (local ones too: their drift test reads
// it), car 0's pedals and steering, car 0 and the due drones stepped. The
// game's own hooks derive from it (or forward to it).
class vennix_car_step_hooks : public game_hooks {
public:
    // Other cabinets' cars take their speed from their snapshot; every car's
    // odometer counts the period.
    void update_car_speeds() override;
    void fly_remote_cars(std::int64_t ticks) override;
    void set_player_inputs(const sampled_inputs& inputs, std::int16_t filtered_steering, bool race_mode) override;
    void step_player_car(std::int64_t ticks) override;
    void step_drone(std::int16_t car, std::int64_t ticks) override;
};

}  // namespace tvl
