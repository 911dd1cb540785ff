#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace tvl {

class engine_sound_services;
class game_clock;
class sound_call_pool;

// Where the race frame's camera hears from.
struct sound_listener {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float heading_x = 1.0f;
    float heading_z = 0.0f;
};

// Fills a source's position; false when the source has ended.
using emitter_position = std::function<bool(std::array<float, 3>& position)>;

// Emitter kinds: 0 another car's engine, 1 to 4 cue emitters (kinds 2-4 are
// dropped when born silent, kind 4 and looping kinds 2-3 start at once).
struct positional_sound {
    std::uint32_t kind = 0;
    float doppler_scale = 0.0f;
    float volume_scale = 1.0f;
    std::int32_t cue = 0;  // or the car row for kind 0
    std::uint32_t priority = 0;
    float near_squared = 0.0f;
    float far_squared = 0.0f;
    emitter_position position_of;
    std::uint32_t handle = 0;
    bool active = false;
    std::array<float, 3> position{};
    float distance_squared = 0.0f;
    float previous_distance_squared = 0.0f;
    float previous_distance = 0.0f;
    std::int64_t last_update_ms = 0;
    std::int64_t elapsed_ms = 1;  // written by the per-frame pass
    bool engine = false;
    float level_factor = 1.0f;  // written by the per-frame pass
    bool in_use = false;
    // The per-frame pass's verdict (heard this frame) and the sound zone it
    // found the emitter in (looked up once; null: in none).
    bool audible = false;
    bool zone_cached = false;
    const void* zone = nullptr;
};

inline constexpr std::size_t positional_sound_count = 64;

// The level, pan and pitch of an emitter as heard by the listener.
struct emitter_mix {
    std::uint8_t level = 0;
    std::uint8_t left_right = 127;
    std::uint8_t front_back = 128;
    float doppler = 1.0f;
};

// The pool of 64 emitters whose calls follow the listener every frame.
class positional_sounds {
public:
    positional_sounds(sound_call_pool& calls, game_clock& clock);

    void reset();

    // Returns the call handle, 0 when the emitter is not (yet) playing.
    // `start` is the position of a source without a callback.
    std::uint32_t add(std::uint32_t kind, std::int32_t cue, std::uint32_t priority, emitter_position position_of,
                      std::array<float, 3> start, float doppler_scale, float volume_scale, float near_radius,
                      float far_radius);
    std::uint32_t update(positional_sound& emitter);
    // Back to the free list (its call is the caller's to stop).
    void release(positional_sound& emitter);
    std::vector<positional_sound*> active();
    // The same without allocating: the active emitters' indices, newest
    // first, and the emitter of an index.
    std::span<const std::uint8_t> active_indices() const { return active_; }
    positional_sound& at(std::uint8_t index) { return emitters_[index]; }

    // The level, pans and Doppler factor of an emitter now (its position and
    // distances already refreshed); the previous distance moves on.
    emitter_mix mix_of(positional_sound& emitter, bool call_exists);

    sound_listener listener;
    // Whether emitters may be added (not in a race without a demo, say).
    std::function<bool()> accepts_emitters;
    engine_sound_services* engines = nullptr;

private:
    void refresh_position(positional_sound& emitter);

    sound_call_pool& calls_;
    game_clock& clock_;
    std::array<positional_sound, positional_sound_count> emitters_;
    std::vector<std::uint8_t> free_;
    std::vector<std::uint8_t> active_;
};

// Nearest first, by squared distance weighted x3 for engines, x2 for kind 1.
void sort_emitters_by_priority(std::span<positional_sound*> emitters);

}  // namespace tvl
