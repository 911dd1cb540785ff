// Feeds arbitrary bytes to the zpath block reader, as an xpath file's block
// (with boxes) or a ghost-car record's (without), then walks what it kept.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "games/vennix/race/byte_cursor.h"
#include "games/vennix/race/zpath_file.h"
#include "games/vennix/race/zpath_set.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    tvl::zpath_set set((data[0] & 1) != 0);
    tvl::byte_cursor in(std::span(data + 1, size - 1));
    // Up to three blocks one after another, as a set grows behind its paths.
    for (int block = 0; block < 3 && in.remaining() > 0; ++block) {
        try {
            tvl::read_zpath_block(in, set);
        } catch (const std::exception&) {
            break;
        }
    }
    if (set.used_paths < 0 || set.used_samples < 0 || set.used_samples > set.sample_limit()) __builtin_trap();
    for (std::int32_t k = 0; k < set.used_paths; ++k) {
        if (set.path_start[static_cast<std::size_t>(k)] > set.path_start[static_cast<std::size_t>(k) + 1]) {
            __builtin_trap();
        }
    }
    if (set.used_paths > 0 && set.path_start[static_cast<std::size_t>(set.used_paths)] > set.used_samples) {
        __builtin_trap();
    }
    tvl::vector3 position{}, velocity{};
    tvl::matrix3 orientation{};
    float progress = 0;
    for (std::int32_t k = -1; k < set.used_paths && k < 8; ++k) {
        const std::int32_t n = set.path_sample_count(k);
        for (const float f : {0.0f, 0.5f, static_cast<float>(n) - 1.0f}) {
            (void)set.position_at(k, f, position, orientation, velocity);
        }
        if (k >= 0 && n > 0) {
            const auto& first = set.samples[static_cast<std::size_t>(set.path_start[static_cast<std::size_t>(k)])];
            (void)set.sample_at_time(k, static_cast<float>(first.time) + 0.5f, position, orientation, progress);
        }
    }
    // What the writer makes of it reads back alike.
    std::vector<std::uint8_t> written;
    tvl::append_zpath_block(written, set, tvl::zpath_samples_40);
    tvl::zpath_set again;
    tvl::byte_cursor back(written);
    try {
        tvl::read_zpath_block(back, again);
    } catch (const std::exception&) {
        __builtin_trap();
    }
    if (again.used_paths != set.used_paths || again.used_samples != (set.used_paths > 0 ? set.used_samples : 0)) {
        __builtin_trap();
    }
    return 0;
}
