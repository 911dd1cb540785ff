#pragma once

#include <array>

namespace tvl {

struct car_state;

// The tyre squeal of the second game's cars and the skid marks and dust it
// sets. Each skid channel watches the tyre forces of one wheel pair, as the
// car model left them in the car's wheel blocks: channel 0 the lateral
// forces of wheels 1 and 3, channel 1 those of wheels 2 and 0, channel 2 the
// longitudinal forces of the front wheels 0 and 1, channel 3 those of the
// rear wheels 3 and 2. A tyre pushed past its channel's start squeals, and
// its wheels lay marks and raise dust by how far.
std::array<std::array<float, 2>, 4> skid_slip_of(const car_state& car);

// One car's skid channels from its wheels: the channel levels (heard while
// the car is the viewed one and race sounds are on), the car's skid and
// surface-effect bits of its damage word, and each wheel's mark and dust
// levels, which the race frame hands to the car effects and particles.
// Game mutex held; nothing without the second game's sound connected. The
// simulation thread calls it for each drone it steps, the race frame for the
// viewed car.
void update_vennix_car_skid_sounds(int car);

// The race frame's sounds of the viewed car: its skid channels and the
// surface sound of its wheels, or, while its player's sound-off byte is set
// (a demo race run without sound), the demo race's sound flag is off or the
// car is wrecked, its car sounds stopped (the surface sound with them); then
// every car's wheel levels go to the car effects. Main thread, game mutex
// held.
void update_viewed_car_race_sounds();

}  // namespace tvl
