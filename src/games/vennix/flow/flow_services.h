#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <span>

namespace tvl {

struct collision_instance;
struct sound_listener;
struct vennix_settings;
class vennix_sound_calls;
class vennix_sound_layer;

// The inputs of one frame, read once at its top: the merged game-control
// masks, the gear state the main loop keeps, and what the simulation thread
// last made of the steering and pedals.
struct vennix_frame_inputs {
    std::uint64_t held = 0;
    std::uint64_t pressed = 0;
    std::uint64_t released = 0;
    // The gear controls act as a shifter (the gear is taken from the held
    // gear1-gear4), else the merged sequential gear (0-4) counts.
    bool shifter = false;
    std::uint8_t sequential_gear = 0;
    // Filtered steering (-2048..2048) and its rate.
    std::int16_t steering_position = 0;
    float steering_rate = 0.0f;
    // Pedals as floats 0..1 and as 1/4096 units (0..4096).
    float accelerator = 0.0f;
    float clutch = 0.0f;
    std::int16_t accelerator_fixed = 0;
    std::int16_t brake_fixed = 0;
    std::int16_t clutch_fixed = 0;

    bool is_held(std::uint32_t control) const { return (held >> control) & 1u; }
    bool was_pressed(std::uint32_t control) const { return (pressed >> control) & 1u; }
};

// Game controls (bits of the masks) the frame reads.
namespace vennix_control {
inline constexpr std::uint32_t gear_reverse = 0;
inline constexpr std::uint32_t gear1 = 1;
inline constexpr std::uint32_t gear4 = 4;
inline constexpr std::uint32_t abort = 8;
inline constexpr std::uint32_t radio = 9;
inline constexpr std::uint32_t ghost_visibility = 17;
// The number pad: "1"-"9" are 20-28, "0" 29, "*" 30, "#" 31.
inline constexpr std::uint32_t key_one = 20;
inline constexpr std::uint32_t key_zero = 29;
inline constexpr std::uint32_t key_star = 30;
inline constexpr std::uint32_t key_hash = 31;
}  // namespace vennix_control

// What the driving hints read of the player's car, copied under the game
// mutex: the direction of its orientation, its upright value, its run time
// and the run time it last left the ground, and whether it drives normally
// (racing, not respawning, not crashed).
struct player_car_sample {
    std::array<float, 3> direction{1.0f, 0.0f, 0.0f};
    float upright = 1.0f;
    float run_time = 0.0f;
    float airborne_time = 0.0f;
    bool drives_normally = false;
};

// Everything the second game's frame needs of the program around it: the
// clock, the inputs, the wheel force, lamps and LEDs, a seedable random
// source, the calendar, the sound (the cue layer over the sound-call ring),
// the player's car and the world's sound zones. The program's implementation
// talks to the real ones; tests put recorders in. Main thread.
class vennix_flow_services {
public:
    virtual ~vennix_flow_services() = default;

    // The game clock's milliseconds; the frame reads it once.
    virtual std::int64_t now_ms() = 0;
    virtual vennix_frame_inputs read_inputs() = 0;
    // The game mutex (an empty lock when there is none): the frame holds it
    // where it shares data with the simulation thread (the sound layer, the
    // outgoing link message).
    virtual std::unique_lock<std::mutex> lock_game() = 0;

    virtual void set_wheel_force(float force) = 0;
    // The cabinet lamps: `bits` lit or put out; every device's LEDs off.
    virtual void set_lamp_bits(std::uint64_t bits, bool lit) = 0;
    virtual std::uint64_t lamp_bits() = 0;
    virtual void leds_off() = 0;

    // A C-style random source: 0..32767, seedable.
    virtual std::uint32_t random15() = 0;
    virtual void seed_random(std::uint32_t seed) = 0;
    // Minutes on the game calendar now (the profiles' time stamps).
    virtual std::uint32_t calendar_minutes() = 0;

    // The second game's sound: the cue layer (null while the game's sound is
    // not connected) and the race code's sound calls. Callers hold the game
    // mutex.
    virtual vennix_sound_layer* sound_layer() = 0;
    virtual vennix_sound_calls& sound_calls() = 0;
    // Where the sounds are heard from this frame.
    virtual void listener(sound_listener& out) = 0;
    // The world's sound zones (objects with collision boxes), in list order.
    virtual std::span<const collision_instance* const> sound_zones() = 0;

    virtual player_car_sample player_car() = 0;
    // The second game's live settings; may be null.
    virtual vennix_settings* settings() = 0;
};

}  // namespace tvl
