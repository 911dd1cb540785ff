#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tvl {

// One entry of a draw list: bit 1 of the flags is draw mode 2 (set by the
// scene), bit 0 is the renderer's "drawn this frame" mark.
struct draw_list_entry {
    std::uint16_t flags = 0;
    std::uint16_t spare = 0;
    float key = 0;  // track progress in the deferred list; the renderer's depth in the secondary list
    std::int32_t node = 0;
};
static_assert(sizeof(draw_list_entry) == 12);

inline constexpr std::uint16_t draw_entry_marked = 1;
inline constexpr std::uint16_t draw_entry_mode2 = 2;

// A fixed list of node entries drawn in the order the scene fixed.
struct draw_list {
    explicit draw_list(std::size_t capacity) : entries(capacity) {}

    std::vector<draw_list_entry> entries;  // capacity entries; the first `count` are used
    std::int32_t count = 0;

    std::int32_t capacity() const { return static_cast<std::int32_t>(entries.size()); }
    bool full() const { return count >= capacity(); }
};

inline constexpr std::int32_t primary_draw_list_capacity = 512;
inline constexpr std::int32_t secondary_draw_list_capacity = 512;
inline constexpr std::int32_t deferred_draw_list_capacity = 1024;

// "No progress value" of the track-progress queries.
inline constexpr float no_progress = -1e9f;

// The scene's three draw lists and the deferred list's collection flag.
struct scene_draw_lists {
    draw_list primary{primary_draw_list_capacity};      // nodes flagged 0x20000
    draw_list secondary{secondary_draw_list_capacity};  // nodes flagged 0x8000 (not 0x20000)
    draw_list deferred{deferred_draw_list_capacity};    // collected, then sorted by progress
    std::uint8_t collecting = 0;
    std::uint8_t marked = 0;  // set by the renderer's walk when it marked an entry
};

}  // namespace tvl
