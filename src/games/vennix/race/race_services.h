#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "input/relaxed.h"

// What the second game's car physics needs of code built elsewhere (the
// sound-call layer, the lamps, the link) and the race state its game flow
// sets. Empty function pointers do nothing, so the physics runs without them.

namespace tvl {

struct vennix_race_services {
    void (*stop_engine_voice)(std::int16_t car) = nullptr;
    void (*stop_car_sounds)(std::int16_t player_slot) = nullptr;
    // The local player's playing skid sound call is released.
    void (*release_skid_sound)() = nullptr;
    void (*play_sound_cue)(std::int32_t cue) = nullptr;
    void (*set_lamp)(std::uint32_t bit, bool lit) = nullptr;
    // A car-state record was written into the outgoing link buffer.
    void (*car_record_ready)(std::span<const std::uint8_t> record) = nullptr;
};

inline vennix_race_services vennix_services;

struct vennix_race_flags {
    relaxed<std::uint8_t> crash_immunity{0};
    relaxed<std::uint8_t> contact_crash{0};
    relaxed<std::uint8_t> race_time_expired{0};
    relaxed<std::uint8_t> race_aborted{0};
    relaxed<std::int16_t> local_player_slot{0};
    std::array<relaxed<std::uint8_t>, 12> player_finished{};
    // The link station number of each race slot.
    std::array<relaxed<std::uint8_t>, 8> slot_station_number{};
    // Shifting out of automatic: the switch state byte (1) and its flag bit
    // 0, the window's start, the main loop's merged gear control and the
    // automatic-transmission setting word it clears.
    relaxed<std::uint8_t> shift_switch_state{0};
    relaxed<std::uint8_t> shift_switch_flags{0};
    relaxed<std::int64_t> shift_window_start_ms{0};
    relaxed<std::int32_t> merged_gear_control{0};
    relaxed<std::uint16_t> auto_transmission{1};
    // When the player's engine started (0: not set) and the race started.
    relaxed<std::int64_t> engine_start_ms{0};
    relaxed<std::int64_t> race_start_ms{0};
    // What the game's frame makes of the pedals and gears each frame (a
    // frame old is what the physics may see): the pedals replaced for a
    // fault (pedal_bit), the gear the player selected (-1 reverse, 0
    // neutral, 1-4), the previous frame's gear, and when a gear change
    // without the clutch was last seen (ms, 0 none).
    relaxed<std::uint16_t> pedal_substitute_mask{0};
    relaxed<std::int8_t> selected_gear{0};
    relaxed<std::int8_t> previous_gear{0};
    relaxed<std::int64_t> gear_change_time_ms{0};
};

// The pedals of pedal_substitute_mask, by bit.
namespace pedal_bit {
inline constexpr std::uint16_t brake = 1u << 0;
inline constexpr std::uint16_t accelerator = 1u << 1;
inline constexpr std::uint16_t clutch = 1u << 2;
inline constexpr std::uint16_t all = brake | accelerator | clutch;
}  // namespace pedal_bit

inline vennix_race_flags vennix_flags;

// The race begins: its start (also the engines' start, from which the
// clutch ramps) and the link station number of each race slot, for the
// simulation thread.
inline void publish_race_start(std::int64_t now_ms, const std::array<std::uint8_t, 8>& slot_station_numbers) {
    for (std::size_t s = 0; s < slot_station_numbers.size(); ++s)
        vennix_flags.slot_station_number[s] = slot_station_numbers[s];
    vennix_flags.engine_start_ms = now_ms;
    vennix_flags.race_start_ms = now_ms;
    vennix_flags.shift_window_start_ms = now_ms;
}
// A race's gearbox word (1 automatic, 0 manual), which the player's car
// follows and the car model clears when the player shifts out of automatic;
// `may_shift_out` offers that switch in the first seconds of the race.
inline void set_race_gearbox(bool automatic, bool may_shift_out) {
    vennix_flags.auto_transmission = automatic ? 1 : 0;
    vennix_flags.shift_switch_state = may_shift_out ? 1 : 0;
    vennix_flags.shift_switch_flags = may_shift_out && automatic ? 1 : 0;
}
// A new race: nobody finished, the time not up, the race not ended early.
inline void clear_race_end_flags() {
    for (auto& finished : vennix_flags.player_finished) finished = 0;
    vennix_flags.race_time_expired = 0;
    vennix_flags.race_aborted = 0;
}

}  // namespace tvl
