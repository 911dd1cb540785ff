/*
 * Maintains the qualifying thresholds of the team standings and converts the table to and from its
 * file. A finished race is first judged against the current threshold, then entered into the ring
 * and counters of its track and variant, after which the thresholds are derived again from the
 * rings. The ring holds the results from the oldest up to, but not including, the write position,
 * so it carries at most 99 of its 100 slots. Decoding restores stored thresholds without deriving
 * them, and a fresh or emptied block has a threshold of 0 that no positive time can beat until
 * compute_thresholds has run.
 */
#include "games/vennix/players/team_table.h"

#include "games/vennix/players/byte_order.h"
#include "games/vennix/players/xor_fold.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace tvl {

using namespace vennix_save;

namespace {

// Indexed by track; both variants of a track share a value.
constexpr std::array<std::int32_t, 8> default_thresholds = {135'000, 190'000, 190'000, 190'000,
                                                            250'000, 261'000, 330'000, 240'000};

constexpr std::uint32_t next_ring_slot(std::uint32_t position) { return (position + 1) % team_block::ring_slots; }

// The results from the oldest position up to (not including) the write position.
template <typename Visit>
void for_each_ring_result(const team_block& block, Visit visit) {
    // The index stays below 100, so a larger write position would never be met and the loop would
    // not end. With oldest 98 and write 2 the slots visited are 98, 99, 0 and 1.
    assert(block.write_position < team_block::ring_slots && block.oldest_position < team_block::ring_slots);
    for (std::uint32_t i = block.oldest_position % team_block::ring_slots; i != block.write_position;
         i = next_ring_slot(i)) {
        visit(block.results[i]);
    }
}

void compute_block_threshold(team_block& block, unsigned track, bool percentage_changed,
                             std::uint32_t current_percentage) {
    if (percentage_changed) {
        // Starting from one race and no qualifier makes the share below 0, so the new percentage
        // applies unreduced.
        block.races = 1;
        block.qualified = 0;
    }
    double p = current_percentage;
    if (block.races != 0) {
        const double q = static_cast<double>(block.qualified) * 100.0 / static_cast<double>(block.races);
        // Too many qualifiers make the threshold harder.
        if (p < q) p = std::max(0.0, p - 4.0 * (q - p));
    }

    std::array<std::int32_t, team_block::ring_slots> sorted;
    std::size_t count = 0;
    for_each_ring_result(block, [&](std::int32_t result) {
        // Results of 0 or less are no times and would pull the threshold down.
        if (result > 0) sorted[count++] = result;
    });
    std::sort(sorted.begin(), sorted.begin() + count);

    std::int64_t value = 0;
    if (count != 0) {
        const auto n = static_cast<double>(count);
        const double k = std::clamp(std::trunc(p), 0.0, 100.0);
        // A fractional rank into the sorted results, capped at the last one. With 10 results and k
        // = 15, x is 1.5, halfway between sorted[1] and sorted[2]: 200,000 and 210,000 give
        // 205,000 and a threshold of 204,999.
        const double x = std::min(k * n / 100.0, n - 1.0);
        const auto i = static_cast<std::size_t>(x);
        double interpolated = sorted[i];
        if (i + 1 < count) interpolated += (x - static_cast<double>(i)) * (static_cast<double>(sorted[i + 1]) - sorted[i]);
        value = static_cast<std::int64_t>(interpolated);
    }
    // Happens only without a positive result, since interpolating between positive ones gives at
    // least 1. The ring is then seeded with the default as its single result, so later calls have
    // something to work from.
    if (value == 0) {
        block.write_position = 1;
        block.oldest_position = 0;
        block.results[0] = default_team_threshold(track);
        block.threshold = default_team_threshold(track);
    } else {
        block.threshold = static_cast<std::int32_t>(value - 1);
    }
}

}  // namespace

std::int32_t default_team_threshold(unsigned track) { return track < 8 ? default_thresholds[track] : 0; }

std::int32_t three_lap_result(std::int32_t race_time, unsigned laps) {
    if (laps == 0) return 0;
    // Multiplied in 64 bits because three times a large race time exceeds 32. A race of 300,000 ms
    // over 5 laps becomes 180,000.
    const std::int64_t r = std::int64_t{race_time} * 3 / static_cast<std::int64_t>(laps);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(r, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

void team_table::compute_thresholds(std::uint32_t current_percentage) {
    // Compared with the percentage the table was last computed for, which may come from a loaded
    // file; a difference restarts the counters in all 16 blocks.
    const bool changed = percentage != current_percentage;
    for (unsigned track = 0; track < 8; ++track) {
        for (unsigned variant = 0; variant < 2; ++variant) {
            compute_block_threshold(block(track, variant), track, changed, current_percentage);
        }
    }
    percentage = current_percentage;
}

bool team_table::qualifies(unsigned track, unsigned variant, std::int32_t race_time, unsigned laps,
                           std::uint32_t current_percentage, bool valid_result) const {
    // At 0 percent nobody qualifies, although the thresholds are still computed.
    if (race_time <= 0 || track >= 8 || variant >= 2 || laps == 0 || current_percentage == 0 || !valid_result) {
        return false;
    }
    return three_lap_result(race_time, laps) < block(track, variant).threshold;
}

bool team_table::enter_result(unsigned track, unsigned variant, std::int32_t race_time, unsigned laps,
                              std::uint32_t current_percentage, bool valid_result) {
    if (variant > 1 || track > 7 || laps == 0 || !valid_result) return false;
    // Has to be decided before the ring changes, because compute_thresholds below moves the
    // threshold this race is measured against.
    const bool qualified_now = qualifies(track, variant, race_time, laps, current_percentage, valid_result);
    if (race_time <= 0) return false;
    const std::int32_t r = three_lap_result(race_time, laps);

    team_block& b = block(track, variant);
    std::int32_t minimum = default_team_threshold(track);
    if (b.write_position != b.oldest_position) {
        minimum = std::numeric_limits<std::int32_t>::max();
        for_each_ring_result(b, [&](std::int32_t result) { minimum = std::min(minimum, result); });
    }
    // The best result of the ring is never overwritten; a result that would
    // land on it is dropped but still counted.
    if (!(b.results[b.write_position] == minimum && minimum != 0)) b.results[b.write_position] = r;
    b.write_position = next_ring_slot(b.write_position);
    // Gives up the oldest result when the ring is full; equal positions would otherwise read as
    // empty. With write at 41 and oldest at 42, they become 42 and 43.
    if (b.write_position == b.oldest_position) b.oldest_position = next_ring_slot(b.oldest_position);

    b.races += 1;
    if (qualified_now) b.qualified += 1;
    // Halves both counters before the next race would wrap the count to 0, keeping the share of
    // qualifiers about the same.
    if (b.races == 0xFFFFFFFFu) {
        b.races = 2147483647;
        b.qualified /= 2;
    }
    // If the percentage differs from the stored one, this also sets the counters just updated back
    // to 1 and 0.
    compute_thresholds(current_percentage);
    return true;
}

std::vector<std::uint8_t> encode_teams_file(const team_table& table) {
    std::vector<std::uint8_t> bytes(teams_file_bytes);
    le::store_u32(bytes.data(), teams_version);
    std::uint8_t* p = bytes.data() + teams_table_offset;
    for (const auto& b : table.blocks) {
        le::store_u32(p + team_write_position_offset, b.write_position);
        le::store_u32(p + team_oldest_position_offset, b.oldest_position);
        for (std::size_t i = 0; i < b.results.size(); ++i) le::store_i32(p + team_results_offset + 4 * i, b.results[i]);
        le::store_i32(p + team_threshold_offset, b.threshold);
        le::store_u32(p + team_races_offset, b.races);
        le::store_u32(p + team_qualified_offset, b.qualified);
        p += team_block_bytes;
    }
    // The check value covers the 6,720 table bytes only, not the version or the percentage, and
    // can be computed only once the blocks are written.
    le::store_u64(bytes.data() + teams_check_offset,
                  xor_fold8(std::span(bytes.data() + teams_table_offset, team_table_bytes)));
    le::store_u32(bytes.data() + teams_percentage_offset, table.percentage);
    return bytes;
}

teams_file_state decode_teams_file(std::span<const std::uint8_t> file, team_table& table) {
    table.blocks = {};
    // The version needs 4 bytes; it is judged before the full size, so a short file of another
    // version is reported as wrong_version.
    if (file.size() < 4) return teams_file_state::short_file;
    if (le::load_u32(file.data()) != teams_version) return teams_file_state::wrong_version;
    if (file.size() < teams_file_bytes) return teams_file_state::short_file;
    table.percentage = le::load_u32(file.data() + teams_percentage_offset);
    const auto stored = file.subspan(teams_table_offset, team_table_bytes);
    if (xor_fold8(stored) != le::load_u64(file.data() + teams_check_offset)) return teams_file_state::bad_check;

    auto state = teams_file_state::good;
    const std::uint8_t* p = stored.data();
    for (auto& b : table.blocks) {
        b.write_position = le::load_u32(p + team_write_position_offset);
        b.oldest_position = le::load_u32(p + team_oldest_position_offset);
        if (b.write_position >= team_block::ring_slots || b.oldest_position >= team_block::ring_slots) {
            // The ring would be walked past its end.
            b = {};
            state = teams_file_state::bad_ring;
        } else {
            for (std::size_t i = 0; i < b.results.size(); ++i) b.results[i] = le::load_i32(p + team_results_offset + 4 * i);
            b.threshold = le::load_i32(p + team_threshold_offset);
            b.races = le::load_u32(p + team_races_offset);
            b.qualified = le::load_u32(p + team_qualified_offset);
        }
        // Advances for emptied blocks too, so the next one is read from its own offset.
        p += team_block_bytes;
    }
    return state;
}

}  // namespace tvl
