#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>

namespace tvl {

struct player_record;

// The fields of one link station record that the race set-up reads: the
// player's car and colour, the per-track settings of the current track, the
// race seed and the station flags.
struct station_race_fields {
    std::uint8_t car_type = 0;
    std::uint8_t car_colour = 0;
    std::uint8_t track_difficulty = 7;
    std::uint8_t track_laps = 0;
    std::uint32_t race_seed = 0;
    std::uint16_t flags = 0;
};

// Station flag: the race fills the places of slots that do not race with
// drones (mirrors `drones_on` for this cabinet's record, slot 0).
inline constexpr std::uint16_t station_drones_flag = 0x02;

// One entry of the race's checkpoint list.
struct checkpoint_entry {
    float progress = 0.0f;
    std::uint8_t flags = 0;  // bit 0: active
    std::uint8_t done = 0;
};

// A group of the race display's timing tables: up to four packed entries
// (time << 3 | entry index; 0xFFFFFFFF ends the list) and the car of each
// entry index.
struct race_timing_group {
    std::array<std::uint32_t, 4> entries{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::array<std::uint8_t, 8> car_of_entry{};
};

// What the track paths, the ghost cars, the race progress and the race slot
// times read of the second game's flow, link and player data. The flow
// installs its own; the defaults describe a cabinet whose stations are
// empty, a guest at the wheel, no checkpoints, no team standings and no
// timing tables. Main thread.
class race_flow_inputs {
public:
    virtual ~race_flow_inputs() = default;

    // Link station record of slot 0-7.
    virtual station_race_fields station(std::size_t slot);
    // The race's checkpoint list (up to 1024 entries).
    virtual std::span<const checkpoint_entry> checkpoints();
    // The team standings' threshold (ms over three laps) of a track and
    // variant (0 this cabinet alone, 1 linked); 0 when none is known.
    virtual std::int32_t team_threshold(unsigned track, unsigned variant);
    // The signed-in player's profile; null while the guest drives.
    virtual const player_record* signed_in_player();
    // Returns every dob to its pool before a race.
    virtual void reset_dob_pools();
    // The race timing tables: the second byte of a car's entry (low 3 bits
    // its group, 0 its own time, 0xF0 no time) and a group's record.
    virtual std::uint8_t car_timing_byte(std::size_t car);
    virtual race_timing_group timing_group(std::uint8_t group);
    // Today's local date.
    virtual std::tm local_date();
};

// The installed inputs, else the defaults.
race_flow_inputs& race_flow();
// Installs the flow's inputs (null: the defaults again); the caller keeps
// them alive while installed.
void install_race_flow(race_flow_inputs* inputs);

}  // namespace tvl
