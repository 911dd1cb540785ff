// Repairs arbitrary high-score bytes: no crash, no hang, and a table that
// reads back fastest first within the allowed times.
#include "games/ostrel/flow/high_scores.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, tvl::high_score_file_size> bytes{};
    std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
    tvl::high_score_table table = tvl::decode_high_scores(bytes);
    tvl::repair_high_scores(table, [](char c) { return c >= 'A' && c <= 'Z'; });
    for (const auto& t : table)
        for (std::size_t n = 0; n < t.size(); ++n) {
            if (t[n].time_ms < tvl::fastest_high_score_ms || t[n].time_ms > tvl::slowest_high_score_ms) std::abort();
            if (n + 1 < t.size() && t[n + 1].time_ms < t[n].time_ms) std::abort();
        }
    return 0;
}
