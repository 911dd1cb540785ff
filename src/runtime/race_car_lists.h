#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tvl {

// A list of player slots of the race. Filled by the games' race set-up on the
// main thread before the race's cars are stepped; read by both threads.
struct car_slot_list {
    std::int16_t count = 0;
    std::array<std::int16_t, 8> slots{};

    // The listed slots; a count outside 0-8 is held to the array.
    std::span<const std::int16_t> entries() const {
        const std::size_t n = count < 0 ? 0 : count > 8 ? 8 : static_cast<std::size_t>(count);
        return {slots.data(), n};
    }
    void clear() { count = 0; }
    void push(std::int16_t slot) {
        if (count >= 0 && count < 8) slots[static_cast<std::size_t>(count++)] = slot;
    }
};

// In participant order: the computer-driven participants (kind 1), the
// players' cars (kind 2, this cabinet's own included), and the drones this
// cabinet itself runs.
inline car_slot_list local_car_list{};
inline car_slot_list remote_car_list{};
inline car_slot_list drone_car_list{};

}  // namespace tvl
