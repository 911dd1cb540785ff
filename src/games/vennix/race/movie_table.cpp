#include "games/vennix/race/movie_table.h"

namespace tvl {

// Entries 5 to 26 take the movie folders in the order the data set holds
// them: the logos, the selection background (99 fps, its clips picked by
// frame), the eleven car turntables (1080 frames: six paint jobs of 180), the
// loading movie, the attract loops, the stills folder (never streamed: the
// attract steps pick one of its 60 pictures, 0-59, as the frame) and the
// how-to-play sequence.
const std::array<vennix_movie_entry, vennix_movie_entry_count> vennix_movie_table{{
    {"", 120, 20, 1, 0x80},
    {"", 176, 30, 2, 0x180},
    {"", 180, 30, 3, 0x180},
    {"", 60, 15, 4, 0x80},
    {"", 125, 15, 5, 0x80},
    {"LOGO0000", 150, 30, 9, 0x80},
    {"SELBACK0000", 622, 99, 10, 0x180},
    {"TURN01_0000", 1080, 30, 11, 0x100},
    {"TURN02_0000", 1080, 30, 12, 0x100},
    {"TURN03_0000", 1080, 30, 13, 0x100},
    {"TURN04_0000", 1080, 30, 14, 0x100},
    {"TURN05_0000", 1080, 30, 15, 0x100},
    {"TURN06_0000", 1080, 30, 16, 0x100},
    {"TURN07_0000", 1080, 30, 17, 0x100},
    {"TURN08_0000", 1080, 30, 18, 0x100},
    {"TURN09_0000", 1080, 30, 19, 0x100},
    {"TURN10_0000", 1080, 30, 20, 0x100},
    {"TURN11_0000", 1080, 30, 21, 0x100},
    {"LOADING0000", 90, 30, 30, 0x180},
    {"ATTRACT0000", 300, 30, 29, 0x180},
    {"STILLS", 60, 1, 31, 0x480},
    {"HVLOOP0000", 300, 30, 32, 0x180},
    {"HVLOGO0000", 150, 30, 33, 0x80},
    {"HVTEAM0000", 150, 30, 34, 0x80},
    {"HOWTO0000", 450, 30, 35, 0x80},
    {"HVHOWTO0000", 450, 30, 36, 0x80},
    {"HVCREDIT0000", 300, 30, 37, 0x80},
}};

const std::array<std::uint8_t, vennix_movie_index_count> vennix_movie_index_map{
    0, 1, 2, 3, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 0, 0, 0};

const vennix_movie_entry* vennix_movie_of(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= vennix_movie_index_map.size()) return nullptr;
    return &vennix_movie_table[vennix_movie_index_map[static_cast<std::size_t>(index)]];
}

}  // namespace tvl
