#pragma once

#include <array>
#include <cstdint>

#include "input/relaxed.h"

namespace tvl {

// The pedals' values in 1/4096 units (0..4096), by pedal bit: brake,
// accelerator, clutch.
using pedal_values = std::array<std::int16_t, 3>;

// The watch of the three pedals for faults. A pedal that shows no sign of
// life in the first 5001 ms of a race is replaced for the rest of it; one
// replaced at the end of three races in a row is faulty and replaced from the
// selection on, until it is seen working. Lives for the whole program (its
// faults outlast races and game switches). Main thread.
struct pedal_watch_state {
    std::uint16_t faults = 0;
    std::uint16_t watched = 0;
    pedal_values lowest{};
    pedal_values highest{};
    std::array<std::uint8_t, 3> bad_races{};
    bool armed = false;
    bool raced = false;
};

// One frame in game state `state`, with the pedals' values now and the
// state timer's start; writes the pedals to replace into `substitutes`
// (pedal_bit bits), which the simulation thread reads.
void watch_pedals(pedal_watch_state& watch, relaxed<std::uint16_t>& substitutes, std::uint16_t state,
                  const pedal_values& values, std::int64_t now_ms, std::int64_t timer_start_ms);

}  // namespace tvl
