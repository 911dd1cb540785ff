#pragma once

#include <cstdint>

namespace tvl {

class ostrel_sound_output;

// The inputs of one frame, read once at its top.
struct frame_inputs {
    // Game-control masks of the merged devices (bit = control id).
    std::uint64_t held = 0;
    std::uint64_t pressed = 0;
    std::uint64_t released = 0;
    // The steering as the simulation thread last filtered it: position in
    // 1/2048 units, and its rate.
    std::int16_t steering_position = 0;
    float steering_rate = 0.0f;
    // The gear the input manager holds (sequential shifting) and whether the
    // gear buttons are held gears (an H shifter) instead.
    std::uint8_t current_gear = 0;
    bool held_gears = false;

    bool is_held(std::uint32_t control) const { return (held >> control) & 1u; }
    bool was_pressed(std::uint32_t control) const { return (pressed >> control) & 1u; }
    bool was_released(std::uint32_t control) const { return (released >> control) & 1u; }
};

// The game controls the flow reads.
namespace flow_control {
inline constexpr std::uint32_t gear_reverse = 0;
inline constexpr std::uint32_t gear1 = 1;
inline constexpr std::uint32_t gear4 = 4;
inline constexpr std::uint32_t view1 = 5;
inline constexpr std::uint32_t view2 = 6;
inline constexpr std::uint32_t view3 = 7;
inline constexpr std::uint32_t abort = 8;
inline constexpr std::uint32_t radio = 9;
}  // namespace flow_control

// What cabinets linked to this one report through the status exchange.
struct track_select_report {
    bool any = false;  // some fresh cabinet reports track select
    // The most time left on the mode timers of those cabinets, in this
    // cabinet's clock (0 at least).
    std::int64_t longest_remaining_ms = 0;
};

// Everything the first game's flow needs of the program around it: the
// clock, inputs, wheel forces, lamps and LEDs, the random source, the sound
// sink and the cabinet link. The program's implementation talks to the real
// ones; tests record. Main thread; the program's implementation takes the
// game mutex itself where the simulation thread shares the data, so callers
// never hold it.
class flow_services {
public:
    virtual ~flow_services() = default;

    // The game clock's milliseconds; read once per frame.
    virtual std::int64_t now_ms() = 0;
    // The game clock's session time (ms, fractional) and the steady clock
    // (ns): what screens animate by and what movies and seeds are timed by.
    virtual double session_ms() = 0;
    virtual std::int64_t steady_ns() = 0;
    // Waits on the steady clock (the short gaps between the join sounds).
    virtual void pause_ns(std::int64_t ns) = 0;
    virtual frame_inputs read_inputs() = 0;

    // True once per push of the accelerator (see the runtime's rule).
    virtual bool accelerator_pressed() = 0;
    // The wheel pulled to the nearest of n items (phase 0 start, 1 running, 2 end).
    virtual void compute_detent_force(std::int32_t phase, std::uint16_t n, std::int16_t limit,
                                      std::int16_t span) = 0;
    virtual void set_wheel_force(float force) = 0;
    // The wheel choosers' half-zone, shared with the detent force: the stored
    // zone moves to `zone` when it lies above `limit` or `zone` is two or more
    // away from it; returns the stored zone.
    virtual std::int32_t wheel_zone(std::int32_t zone, std::int32_t limit) = 0;

    // Cabinet lamps: blink `lamp_bits` with the game timer, lit while a
    // control of `hold_mask` is held; light `lamp_bits` steadily; put
    // `lamp_bits` out.
    virtual void set_lamps(std::uint64_t lamp_bits, std::uint64_t hold_mask) = 0;
    virtual void light_lamps(std::uint64_t lamp_bits) = 0;
    virtual void clear_lamps(std::uint64_t lamp_bits) = 0;
    // Every input device's LEDs off.
    virtual void leds_off() = 0;
    // Every input device's LEDs to one colour (nothing where none is wired).
    virtual void set_leds(std::uint8_t /*red*/, std::uint8_t /*green*/, std::uint8_t /*blue*/) {}

    // The first game's C-style random source: 0..32767, seedable.
    virtual std::uint32_t random15() = 0;
    virtual void seed_random(std::uint32_t seed) = 0;

    // Where sound commands go.
    virtual ostrel_sound_output& sound() = 0;

    // The cabinet link.
    virtual bool link_active() = 0;
    // Main-thread side: queued messages handed to their handlers, then freed.
    virtual void dispatch_link_messages() = 0;
    virtual void send_link_status() = 0;
    virtual void reset_link_state() = 0;
    // The first frame's stamp of this cabinet as present (slot 0 heard now).
    virtual void mark_own_station_present() = 0;
    // The station number this cabinet claimed, 255 while it has none.
    virtual std::uint32_t claimed_station_number() = 0;
    virtual track_select_report track_select_cabinets(std::int64_t now_ms) = 0;
    // The input manager's current gear (a race starts in first).
    virtual void set_current_gear(std::uint8_t gear) { (void)gear; }

    // A link command gave the running race ten more minutes.
    virtual bool race_extended() = 0;
};

}  // namespace tvl
