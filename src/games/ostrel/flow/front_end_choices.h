#pragma once

#include <cstdint>


namespace tvl {

// What the player chose at track and car select, and how far the choosing
// has come: written by the front-end modes, read by the select panels'
// behaviours and the race set-up. The shared race choices (track, solo,
// drones) are in race_globals. Main thread; each session start puts
// it back with `ostrel_choices = {}`.
struct front_end_choices {
    std::int16_t car_choice = -1;  // car_set + car_in_set, -1 before the first choice
    std::int16_t car_set = 0;      // 0, 4 or 8
    std::int16_t car_in_set = 0;   // 0..3: the pad
    std::uint8_t car_colour = 0;   // 0..7, 8 the ninth colour
    std::uint8_t steering_force_level = 1;  // 60, 80 or 100 % of the wheel force
    std::uint8_t slot_option = 1;           // bit 0 of this cabinet's flags
    std::uint8_t joined = 0;                // the player took the track
    std::int16_t pad_count = 0;             // pads on the turntable, 0 until it stands
    std::uint8_t transmission_stage = 0;    // 0 the car, 1 the transmission
    std::uint8_t transmission_chosen = 0;
    std::uint16_t auto_transmission = 1;    // 1 automatic, 0 manual
    // The player's mirror choice (bit 0), toggled at track select and
    // cleared when the showroom opens. Only the track folder's choice reads
    // it; a race reads `race_globals.mirrored_track`.
    std::uint8_t mirror_mode = 0;
    // Entry into track select, then into car select, then the car taken
    // (when the transmission choice began).
    std::int64_t select_start_ms = 0;
    std::int64_t car_chosen_ms = 0;  // 0 while the car is not taken
    std::uint8_t ready_flag = 0;
    std::uint8_t turn_sound_on = 0;    // the turntable's turning sound plays
    std::int16_t marked_pad = -1;      // the pad marked on the turntable
    std::int32_t drive_off_stage = 0;  // the chosen car's drive-off (1..6)
};

inline front_end_choices ostrel_choices;

// What this cabinet tells the others of each race besides the track's
// difficulty and laps (which commands 259 and 263 read from the running
// settings as they are sent): the car-marker option, set at session start.
struct race_link_options {
    std::uint8_t car_markers = 1;
};

inline race_link_options ostrel_race_link_options;

}  // namespace tvl
