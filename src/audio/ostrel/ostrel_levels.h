#pragma once

#include <atomic>
#include <cstdint>

namespace tvl {

// The first game's output levels: the main loop writes levels A and B from
// the volume settings every frame, the engine's control node writes them and
// the split, and the mixer reads them once per block.
struct ostrel_levels {
    std::atomic<std::uint32_t> level_a{120};      // index into the gain table
    std::atomic<std::uint32_t> level_b{120};
    std::atomic<std::uint32_t> level_split{0};    // voices with a mix priority at or above use level A
    std::atomic<std::uint8_t> reverb_switch{1};   // four channels and the reverb when set
};

}  // namespace tvl
