#pragma once

#include <array>
#include <cstdint>

#include "runtime/game_math.h"

namespace tvl {

// One collected hit of the followed car, as both games' car sounds keep it:
// slots 0-3 are the wheels (or body corners), slot 4 the body contact.
struct impact_slot {
    float magnitude = 0.0f;
    vector3 vector{};
    std::int64_t time_ms = 0;
    std::uint8_t latched = 0;
};

using impact_slots = std::array<impact_slot, 5>;

// Collects one contact vector into its slot at `now_ms`. An unlatched slot
// keeps the strongest vector above the floor and latches 101 ms after it was
// taken; a latched slot (not yet taken by the sound code), and one the sound
// code has taken, takes nothing new until the contact has been gone for
// 501 ms.
void record_impact(impact_slot& slot, const vector3& vector, std::int64_t now_ms);

// What the sound code leaves of a slot it has taken: the latch and the
// vector go, the time stays so the slot waits for the contact to end.
void take_impact(impact_slot& slot);

}  // namespace tvl
