#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tvl {

// Flags of a movie table entry.
namespace movie_flag {
// The frame covers the whole 640 x 480 screen.
inline constexpr std::uint16_t full_screen = 0x80;
inline constexpr std::uint16_t loop = 0x100;
// The frames are not streamed: the player keeps only the loader and counter.
inline constexpr std::uint16_t not_streamed = 0x400;
}  // namespace movie_flag

// One of the second game's built-in movies: its frames are the textures of
// the data folder "MOVIES/MOVIE<folder>", in order.
struct vennix_movie_entry {
    std::string_view name;  // the first frame's name (not used by the player)
    std::uint16_t frames = 0;
    std::uint8_t fps = 0;
    std::uint8_t folder = 0;
    std::uint16_t flags = 0;
};

inline constexpr std::size_t vennix_movie_entry_count = 27;
inline constexpr std::size_t vennix_movie_index_count = 30;

extern const std::array<vennix_movie_entry, vennix_movie_entry_count> vennix_movie_table;
// Movie index -> table entry.
extern const std::array<std::uint8_t, vennix_movie_index_count> vennix_movie_index_map;

// The entry a movie index plays; null for an index outside 0-29.
const vennix_movie_entry* vennix_movie_of(std::int32_t index);

}  // namespace tvl
