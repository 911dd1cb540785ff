// Feeds arbitrary bytes to the reading of scores.rwm, then validates, drops
// and enters results as the game does.
#include "games/vennix/players/player_table.h"
#include "games/vennix/players/race_result.h"
#include "games/vennix/players/score_table.h"
#include "games/vennix/players/xor_fold.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace {

// The fuzzer's bytes rarely carry a right check: seal the table so the whole
// reader runs.
std::vector<std::uint8_t> with_good_check(std::span<const std::uint8_t> input) {
    using namespace tvl::vennix_save;
    std::vector<std::uint8_t> file(scores_file_bytes, 0);
    file[0] = scores_version;
    // Longer input is cut at the table's size, and shorter input leaves zeros behind it. The fold
    // has to wait for this copy.
    std::copy_n(input.begin(), std::min(input.size(), score_table_bytes), file.begin() + 1);
    const auto check = tvl::xor_fold8(std::span(file).subspan(1, score_table_bytes));
    for (int i = 0; i < 8; ++i) file[1 + score_table_bytes + i] = static_cast<std::uint8_t>(check >> (8 * i));
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tvl::player_table players;
    static tvl::score_table scores;
    // Eight bytes cover the direct reads of data[0] to data[7] below.
    if (size < 8) return 0;
    // Gives 0 to 1099 players; two bytes of 0xFF make 65535, which becomes 635.
    const std::int32_t player_count = (data[0] | (data[1] << 8)) % 1100;
    players.set_count(player_count);

    (void)tvl::decode_scores_file(std::span(data + 2, size - 2), scores);
    const auto file = with_good_check(std::span(data + 2, size - 2));
    // A sealed table of the right size and version must load whatever it holds, so anything else
    // stops the run as a crash.
    if (tvl::decode_scores_file(file, scores) != tvl::scores_file_state::good) __builtin_trap();
    scores.validate_all(players.count());
    // The signed cast lets negative indexes through: 0xFF asks to drop player -1.
    scores.drop_player(static_cast<std::int8_t>(data[2]), players.count());

    tvl::race_result result;
    // Takes the result from the end of the input. Input shorter than a result is copied whole to
    // its front.
    std::memcpy(result.bytes.data(), data + size - std::min(size, result.bytes.size()), std::min(size, result.bytes.size()));
    // The second pass enters the same result into a table already changed by the first.
    for (int show = 0; show < 2; ++show) (void)tvl::enter_race_result(scores, players, result, show != 0);
    (void)tvl::options_hint_due(scores, data[3] % 9, data[4] & 1, static_cast<std::int32_t>(data[5]) * 4000,
                                data[6] % 32, data[7] % 8);

    // After all these edits, writing and reading back must reproduce the lists exactly.
    tvl::score_table again;
    if (tvl::decode_scores_file(tvl::encode_scores_file(scores), again) != tvl::scores_file_state::good ||
        again.lists != scores.lists) {
        __builtin_trap();
    }
    return 0;
}
