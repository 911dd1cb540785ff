// Feeds arbitrary bytes to the progress.rom parser, then asks the regions it
// kept for the progress of points taken from the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <span>

#include "games/vennix/race/track_progress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        tvl::vennix_progress.tables = tvl::parse_progress_file(std::span(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    tvl::vennix_progress.lap_length = tvl::vennix_progress.tables.lap_length;
    tvl::place_name_record place;
    for (std::size_t at = 0; at + 8 <= size && at < 64; at += 8) {
        float x = 0, z = 0;
        std::memcpy(&x, data + at, 4);
        std::memcpy(&z, data + at + 4, 4);
        if (!std::isfinite(x) || !std::isfinite(z)) continue;
        const float v = tvl::data_region_progress(place, {x, 0.0f, z}, 0);
        (void)tvl::wrap_progress(v);
    }
    return 0;
}
