#pragma once

#include <array>
#include <cstdint>

namespace tvl {

class sound_bank_loader;

// One row of a cue table: how a cue plays by default.
struct cue_row {
    std::uint16_t duration_ms = 0;
    std::uint8_t main_level = 255;
    std::uint8_t centre_level = 0;
    std::uint8_t centre_only = 0;
    std::uint8_t left_right = 127;
    std::uint8_t front_back = 0;
};

// Cue ids: bits 0-10 the index, bit 11 a looping call, bits 12-14 the table.
inline constexpr std::uint32_t cue_looping_bit = 0x800;
inline std::uint32_t cue_index(std::uint32_t id) { return id & 0x7FF; }
inline std::uint32_t cue_table_number(std::uint32_t id) { return (id >> 12) & 7; }
inline bool cue_loops(std::uint32_t id) { return (id & cue_looping_bit) != 0; }

// The sound code of a cue is its table's base plus its index: the first
// codes of banks 0-7.
inline constexpr std::array<std::uint16_t, 8> cue_table_bases = {1, 81, 116, 120, 124, 128, 132, 136};
inline std::uint16_t cue_sound_code(std::uint32_t id) {
    return static_cast<std::uint16_t>(cue_table_bases[cue_table_number(id)] + cue_index(id));
}

inline constexpr std::size_t common_cue_count = 80;
inline constexpr std::size_t speech_cue_count = 35;

// The common cue table (table 0) and the speech table of the audio language
// (table 1). Engine tables have no rows; their cues play at the levels asked.
struct cue_tables {
    std::array<cue_row, common_cue_count> common;
    std::array<cue_row, speech_cue_count> speech;

    // The row of a cue; ids of other tables, or past a table's end, get the
    // neutral row (full levels, no duration of their own).
    const cue_row& row(std::uint32_t id) const;
    // The cue's duration: its row's for tables 0 and 1, else 65535 ms.
    std::int32_t duration_ms(std::uint32_t id) const;
    // Rows without a duration of their own take their sample's length from
    // the loaded banks (rounded up to whole milliseconds).
    void take_durations_from(const sound_bank_loader& banks);
};

// The program's cue tables: common cues at full main level ahead, speech on
// the centre only; durations from the samples.
cue_tables default_cue_tables();

// The sound environment of a track (row 1 on tracks flagged as such).
struct sound_environment {
    std::uint8_t music_factor;  // 255 = unchanged
    float engine_main_factor;
    float engine_centre_factor;
    float cue_level_factor;
};
const sound_environment& sound_environment_row(std::uint8_t index);

}  // namespace tvl
