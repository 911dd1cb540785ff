/*
 * Reduces the stations' flag bytes to one race set-up: the agreed options, the driver of each car
 * and the start order. Slots are split into racers and others. With drones on, the others are
 * dealt out to the racers and take the front of the grid, so the two draws fill one word of
 * nibbles with no position used twice.
 */
#include "games/ostrel/flow/race_setup_words.h"

#include <vector>

namespace tvl {

namespace {

constexpr std::uint8_t racer_flag = 0x80;
constexpr std::uint8_t drones_option = 0x02;
// Nibble k holds 8 + k: slot 0 reads 8, slot 7 reads F.
constexpr std::uint32_t own_cars = 0xFEDCBA98;

// The slot must be 0 to 7; a shift of 32 or more is undefined.
void set_nibble(std::uint32_t& word, std::size_t slot, std::uint32_t value) {
    const auto shift = static_cast<std::uint32_t>(4 * slot);
    word = (word & ~(0xFu << shift)) | ((value & 0xFu) << shift);
}

// Gives `slots` the start positions first.. in a drawn order.
void draw_grid(std::vector<std::size_t> slots, std::uint32_t first, std::uint32_t& grid,
               const std::function<std::uint32_t()>& random15) {
    std::uint32_t position = first;
    while (!slots.empty()) {
        const auto remaining = static_cast<std::uint32_t>(slots.size());
        std::uint32_t r = (random15() & 0x7FFF) * remaining / 32767;
        // A draw of 32767 gives `remaining` itself (32767 * 3 / 32767 = 3), one past the last
        // index; 16384 gives 1.
        if (r >= remaining) r = remaining - 1;
        set_nibble(grid, slots[r], position++);
        slots.erase(slots.begin() + r);
    }
}

}  // namespace

race_setup_words build_race_setup(const std::array<std::uint8_t, link_slot_count>& flags, std::uint32_t members,
                                  const std::function<std::uint32_t()>& random15) {
    std::uint8_t all = 0xFF;
    std::uint8_t any = 0;
    for (std::size_t k = 0; k < link_slot_count; ++k) {
        if ((members & (1u << k)) == 0) continue;
        // This cabinet's own present and option bits do not count in the AND.
        all &= k == 0 ? static_cast<std::uint8_t>(flags[k] & 0x7C) : flags[k];
        any |= static_cast<std::uint8_t>(flags[k] & 3);
    }
    race_setup_words words;
    words.options = static_cast<std::uint8_t>((all & 0xFC) | any);

    std::vector<std::size_t> racers;
    std::vector<std::size_t> others;
    // The split covers every slot; `members` limits the options alone.
    for (std::size_t k = 0; k < link_slot_count; ++k) ((flags[k] & racer_flag) != 0 ? racers : others).push_back(k);
    words.solo = racers.size() == 1;

    if ((words.options & drones_option) != 0) {
        for (const std::size_t k : racers) set_nibble(words.car_sources, k, static_cast<std::uint32_t>(8 + k));
        std::size_t turn = 0;
        // With racers 0 and 2, others 1, 3 and 4 go to 0, 2 and 0.
        for (const std::size_t k : others) {
            // Without a racer nobody drives; this cabinet runs the drones.
            const std::size_t runner = racers.empty() ? 0 : racers[turn++ % racers.size()];
            set_nibble(words.car_sources, k, static_cast<std::uint32_t>(runner));
        }
        draw_grid(others, 0, words.grid_positions, random15);
        // With five others and three racers, the racers draw positions 5 to 7.
        draw_grid(racers, static_cast<std::uint32_t>(others.size()), words.grid_positions, random15);
    } else {
        words.car_sources = own_cars;
        draw_grid(racers, 0, words.grid_positions, random15);
    }
    words.options = static_cast<std::uint8_t>(words.options | race_options_built);
    return words;
}

}  // namespace tvl
