#pragma once

#include <array>
#include <cstdint>

#include "games/vennix/flow/flow_services.h"

namespace tvl {

struct vennix_race_flags;

// The driving-hint flags: bit 4 the player accelerated in a race, bit 5 gear
// changes are watched, bit 6 the player uses the clutch. Bits 4-6 are the
// monitor's stage.
namespace hint_flag {
inline constexpr std::uint32_t armed = 0x10;
inline constexpr std::uint32_t watching = 0x20;
inline constexpr std::uint32_t uses_clutch = 0x40;
inline constexpr std::uint32_t stage = 0x70;
}  // namespace hint_flag

inline constexpr std::size_t spin_samples = 9;

// What the results screen reads after a race (the clutch habit and the spins
// counted while landing), with the monitor's memory. Main thread; the gear
// words the car physics reads live in vennix_race_flags.
struct driving_hint_state {
    std::uint32_t flags = 0;
    std::int32_t clutch_balance = 0;
    std::uint8_t landing_hint_count = 0;
    std::int8_t last_gear = 0;
    std::int8_t last_nonzero_gear = 0;

    std::int64_t last_sample_ms = 0;
    std::int32_t sample_index = 0;
    bool samples_cleared = false;
    std::array<std::array<float, 3>, spin_samples> directions{};
    std::array<float, spin_samples> upright{};
    std::array<float, spin_samples> similarity{};
    std::int64_t last_spin_ms = 0;
};

// The frame's facts the monitor reads.
struct hint_inputs {
    std::uint16_t state = 0;
    std::int64_t timer_start_ms = 0;
    const vennix_frame_inputs* inputs = nullptr;
    player_car_sample car;
};

// The gear the player selects: with the gear controls acting as a shifter
// the first of gear1-gear3 held, else 4 for gear4, else neutral; otherwise
// reverse while gear_reverse is held, else the sequential gear.
std::int8_t selected_gear_of(const vennix_frame_inputs& in);

// One frame of the monitor: the stage, the selected gear with the clutch
// balance and gear_change_time (in `gears`), and every 201 ms the spin
// sampler.
void monitor_driving_hints(driving_hint_state& hints, vennix_race_flags& gears, const hint_inputs& in,
                           std::int64_t now_ms);

// A new game's track choice starts the hints afresh: flags, spins and the
// clutch balance cleared.
void clear_driving_hints(driving_hint_state& hints);

}  // namespace tvl
