#pragma once

#include <array>
#include <cstdint>

namespace tvl {

// What an attract step runs while its screen is up.
enum class attract_content : std::uint8_t {
    nothing,     // a still screen (or a step outside the sequence)
    movie,       // an attract movie, started each frame it shows
    demo_race,   // the attract demo race
};

struct attract_step_row {
    std::int16_t seconds;  // how long the step shows
    attract_content content;
    std::uint8_t movie = 0;
    bool loop = false;
};

// The attract steps, indexed by step number (0 to 31; 1-27 form the
// sequence, 29 is the logo screen of a game being started and 30 the join
// screen).
inline constexpr std::array<attract_step_row, 32> attract_steps = {{
    {20, attract_content::nothing},        // 0
    {20, attract_content::demo_race},      // 1
    {10, attract_content::movie, 1},       // 2
    {20, attract_content::demo_race},      // 3
    {20, attract_content::movie, 5},       // 4
    {20, attract_content::demo_race},      // 5
    {10, attract_content::nothing},        // 6
    {5, attract_content::nothing},         // 7
    {10, attract_content::movie, 1},       // 8
    {8, attract_content::demo_race},       // 9
    {6, attract_content::movie, 2, true},  // 10
    {20, attract_content::demo_race},      // 11
    {8, attract_content::nothing},         // 12
    {20, attract_content::demo_race},      // 13
    {20, attract_content::movie, 5},       // 14
    {20, attract_content::demo_race},      // 15
    {8, attract_content::nothing},         // 16
    {3, attract_content::nothing},         // 17
    {10, attract_content::movie, 1},       // 18
    {20, attract_content::demo_race},      // 19
    {10, attract_content::movie, 4},       // 20
    {35, attract_content::demo_race},      // 21
    {8, attract_content::nothing},         // 22
    {20, attract_content::movie, 5},       // 23
    {18, attract_content::demo_race},      // 24
    {6, attract_content::movie, 3, true},  // 25
    {35, attract_content::demo_race},      // 26
    {8, attract_content::nothing},         // 27
    {999, attract_content::nothing},       // 28
    {999, attract_content::nothing},       // 29
    {15, attract_content::nothing},        // 30
    {999, attract_content::nothing},       // 31
}};

// A step's row; steps outside the table show nothing for 999 s.
constexpr attract_step_row attract_step_of(std::int32_t step) {
    if (step < 0 || static_cast<std::size_t>(step) >= attract_steps.size()) return {999, attract_content::nothing};
    return attract_steps[static_cast<std::size_t>(step)];
}

}  // namespace tvl
