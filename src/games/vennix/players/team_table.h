#pragma once

#include "games/vennix/players/save_file_formats.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tvl {

// One track and variant of the team standings: a ring of the last results
// (race time scaled to three laps), the qualifying threshold derived from it
// and the counters of races and qualifiers.
struct team_block {
    static constexpr std::uint32_t ring_slots = vennix_save::team_ring_slots;

    std::uint32_t write_position = 0;
    std::uint32_t oldest_position = 0;  // the ring is empty when both are equal
    std::array<std::int32_t, ring_slots> results{};
    std::int32_t threshold = 0;  // a result qualifies when it is lower
    // Unsigned: the arcade code's signed count overflowed.
    std::uint32_t races = 0;
    std::uint32_t qualified = 0;

    bool operator==(const team_block&) const = default;
};

// The default threshold (ms over three laps) of a track's blocks.
std::int32_t default_team_threshold(unsigned track);

// Race time scaled to three laps, r = time x 3 / laps, clamped to 32 bits.
std::int32_t three_lap_result(std::int32_t race_time, unsigned laps);

struct team_table {
    std::array<team_block, vennix_save::team_blocks> blocks{};
    // The percentage the thresholds were computed for.
    std::uint32_t percentage = 0;

    team_block& block(unsigned track, unsigned variant) { return blocks[2 * track + variant]; }
    const team_block& block(unsigned track, unsigned variant) const { return blocks[2 * track + variant]; }

    // Recomputes every threshold for the current percentage (15 while the
    // free-game ghost is on, else 0); a changed percentage restarts the
    // counters of every block.
    void compute_thresholds(std::uint32_t current_percentage);

    // Whether a race time beats the threshold of (track, variant).
    bool qualifies(unsigned track, unsigned variant, std::int32_t race_time, unsigned laps,
                   std::uint32_t current_percentage, bool valid_result) const;

    // Enters a finished race into its ring and counters and recomputes the
    // thresholds. Returns false when the race was not entered (nothing
    // changed, nothing to save).
    bool enter_result(unsigned track, unsigned variant, std::int32_t race_time, unsigned laps,
                      std::uint32_t current_percentage, bool valid_result);
};

enum class teams_file_state {
    good,
    wrong_version,
    short_file,
    bad_check,
    bad_ring,  // a block with a ring position of 100 or more was emptied
};

// teams.rwm: version 4, the fold of the table, the table, the percentage.
std::vector<std::uint8_t> encode_teams_file(const team_table& table);
// Reads the table and its percentage; a file of another version or with a bad
// check leaves the table empty and the percentage unchanged. Does not compute
// the thresholds.
teams_file_state decode_teams_file(std::span<const std::uint8_t> file, team_table& table);

}  // namespace tvl
