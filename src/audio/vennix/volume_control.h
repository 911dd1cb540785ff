#pragma once

#include <atomic>
#include <cstdint>

namespace tvl {

// The second game's level law: a level byte (0..255) to a Q15 gain. Each level
// step is about 0.165 dB; 255 gives 32766 and 0 gives silence. Only bits 0-7
// of a non-zero value shape the gain.
std::int16_t level_to_gain(std::uint16_t level);

// The centre channel's gain for a level: raised by 32 steps, full from 223 up.
std::int16_t centre_gain_for_level(std::uint16_t level);

inline constexpr std::uint16_t volume_mode_game = 0xAA55;
inline constexpr std::uint16_t volume_mode_attract = 0xBB44;

// The second game's output levels. The sound-call worker changes them through
// the level calls and reads them for every block; the main loop changes the
// level and the background factor when the focus or the volume settings
// change. Every field is one word written and read whole.
struct volume_control {
    std::atomic<std::uint16_t> mode{0};
    std::atomic<std::int16_t> game_gain{0};
    std::atomic<std::uint16_t> level{0};
    std::atomic<std::int16_t> centre_gain{0};
    std::atomic<std::uint16_t> music_level{0};
    // Recomputed from `level` after every block.
    std::atomic<std::int16_t> level_gain{0};
    std::atomic<float> background_factor{0.25f};
    std::atomic<bool> background_enabled{false};
    std::atomic<bool> reverb_switch{true};

    // The game level (call 0x5509 and the main loop's refresh): the game gain
    // always, the stored level and the centre gain only in game mode.
    void set_level(std::uint16_t new_level);
    // The attract level (call 0x550A): stored with its centre gain only in
    // attract mode.
    void set_attract_level(std::uint16_t new_level);
    // The end of every block.
    void recompute_level_gain() { level_gain.store(level_to_gain(level.load())); }

private:
    std::uint16_t scaled_by_background(std::uint16_t value) const;
};

}  // namespace tvl
