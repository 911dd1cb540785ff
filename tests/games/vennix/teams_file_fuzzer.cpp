// Feeds arbitrary bytes to the reading of teams.rwm, then computes
// thresholds and enters results as the game does.
#include "games/vennix/players/team_table.h"
#include "games/vennix/players/xor_fold.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// Seals an input as a version-4 file so that the block reader runs.
std::vector<std::uint8_t> with_good_check(std::span<const std::uint8_t> input) {
    using namespace tvl::vennix_save;
    // A short input leaves the rest of the table zero. Up to four bytes beyond the table are
    // copied too; they lie outside the span the check covers.
    std::vector<std::uint8_t> file(teams_file_bytes, 0);
    file[0] = static_cast<std::uint8_t>(teams_version);
    std::copy_n(input.begin(), std::min(input.size(), team_table_bytes + 4), file.begin() + teams_table_offset);
    const auto check = tvl::xor_fold8(std::span(file).subspan(teams_table_offset, team_table_bytes));
    for (int i = 0; i < 8; ++i) file[teams_check_offset + i] = static_cast<std::uint8_t>(check >> (8 * i));
    return file;
}

}  // namespace

// The first eight bytes choose the race parameters, and the whole input is also tried as a raw
// file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    tvl::team_table table;
    (void)tvl::decode_teams_file(std::span(data, size), table);
    // Version, length and check are right here, so only the ring positions can still be refused.
    const auto state = tvl::decode_teams_file(with_good_check(std::span(data + 8, size - 8)), table);
    if (state != tvl::teams_file_state::good && state != tvl::teams_file_state::bad_ring) __builtin_trap();

    const std::uint32_t percentage = data[0] & 1 ? 15 : 0;
    table.compute_thresholds(percentage);
    const auto time = static_cast<std::int32_t>(data[1] | (data[2] << 8) | (data[3] << 16) | (data[4] << 24));
    // Tracks 8 and 9, variant 2, zero laps and times of zero or less are reachable on purpose, so
    // refusals run as well as entries.
    const unsigned track = data[5] % 10;
    const unsigned variant = data[6] % 3;
    const unsigned laps = data[7] % 40;
    (void)table.qualifies(track, variant, time, laps, percentage, true);
    for (int i = 0; i < 3; ++i) (void)table.enter_result(track, variant, time, laps, percentage, true);
    // Whatever was read or entered, both positions must remain valid indexes into the 100 slots.
    for (const auto& block : table.blocks) {
        if (block.write_position >= 100 || block.oldest_position >= 100) __builtin_trap();
    }

    tvl::team_table again;
    // Blocks repaired from a bad ring must now encode to a file that reads back as good and
    // unchanged.
    if (tvl::decode_teams_file(tvl::encode_teams_file(table), again) != tvl::teams_file_state::good ||
        again.blocks != table.blocks) {
        __builtin_trap();
    }
    return 0;
}
