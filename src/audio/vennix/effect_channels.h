#pragma once

#include <array>
#include <cstdint>

namespace tvl {

class engine_sound_services;
class sound_call_pool;

// One of the viewed car's eight tyre and surface channels (4 and 6 unused).
struct effect_channel_state {
    std::int16_t level = 0;
    float pitch = 1.0f;
    std::uint32_t handle = 0;
};

inline constexpr std::size_t effect_channel_count = 8;

class effect_channels {
public:
    explicit effect_channels(sound_call_pool& calls) : calls_(calls) {}

    void reset();
    // Starts, re-levels or stops a channel's looping cue; returns its handle.
    std::uint32_t update(int channel, int level, float pitch);
    // Once a frame: each channel's next update sends its level even when it
    // has not changed, so a level call the full ring overwrote is healed
    // within a frame instead of lasting until the level moves.
    void mark_refresh() { refresh_.fill(true); }
    bool refresh_pending(int c) const { return refresh_[static_cast<std::size_t>(c)]; }
    const effect_channel_state& channel(int c) const { return channels_[static_cast<std::size_t>(c)]; }

private:
    sound_call_pool& calls_;
    std::array<effect_channel_state, effect_channel_count> channels_{};
    std::array<bool, effect_channel_count> refresh_{};
};

// One skid channel's running state on a car.
struct skid_channel {
    bool active = false;
    int level = 0;
    float pitch = 1.0f;
};

// What the skid sounds read and write of one car.
struct skid_car {
    std::array<std::uint8_t, 4> wheel_surface{};
    // The two slip values each channel looks at.
    std::array<std::array<float, 2>, 4> channel_slip{};
    float speed = 0.0f;
    std::uint32_t effect_bits = 0;
    std::array<std::uint16_t, 4> skid_mark_intensity{};
    std::array<std::uint16_t, 4> particle_intensity{};
    std::array<skid_channel, 4> channels{};
};

// The skid channels of one car from its wheel slip: levels and pitches,
// skid marks and particles; the viewed car's channels also sound while
// `audible`. On loose ground (surfaces 1 and 2), all-grass (6) or with the
// skid sounds switched off, the car's engine voices stop instead.
void update_car_skid_sounds(int car, skid_car& state, bool skid_off, bool audible, effect_channels& effects,
                            engine_sound_services* engines);

}  // namespace tvl
