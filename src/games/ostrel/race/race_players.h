#pragma once

#include <array>
#include <cstdint>

#include "runtime/car_state.h"

namespace tvl {

// What the first game keeps per player slot besides the shared player record:
// main-thread data of the race view, the stuck check and the car models.
struct ostrel_player_extras {
    std::uint8_t shown = 0;       // the slot's car is in the scene
    std::uint8_t car_choice = 0;  // the station's car choice (0-11)
    std::uint8_t grid_position = 0;  // the station's place on the start grid (0-7)
    std::int16_t model_set = -1;  // the damage model set shown, -1 none yet
    std::uint8_t models_refreshed = 0;
    // Bits 0-1: the reset option (more patience before a stuck car is put
    // back); bit 6: no wrong-way warning.
    std::uint8_t options = 0;
    std::uint8_t blink_hidden = 0;     // the blinking is in its hidden phase
    std::int64_t wrong_way_ms = 0;     // 0: not going the wrong way
    float best_progress = 0.0f;        // the most progress made so far
};

namespace player_option {
inline constexpr std::uint8_t reset_delay = 0x03;
inline constexpr std::uint8_t no_wrong_way = 0x40;
}  // namespace player_option

inline std::array<ostrel_player_extras, race_record_count> ostrel_players{};

// The lowest level and class of the linked players on each track, and
// whether any of them asked for the extra (the car markers).
struct ostrel_race_settings {
    std::array<std::uint8_t, 8> lowest_level{7, 7, 7, 7, 7, 7, 7, 7};
    std::array<std::uint8_t, 8> lowest_class{99, 99, 99, 99, 99, 99, 99, 99};
    std::uint8_t station_extra = 0;
};

inline ostrel_race_settings ostrel_race_options;

}  // namespace tvl
