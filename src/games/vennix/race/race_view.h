#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "runtime/c_random.h"

namespace tvl {

struct car_state;

// The race frame's view work, once per frame on the main thread: the cars
// waiting at the start are released, the race clock advances, every car's
// drawn pose is brought to the present and published, the respawn blink
// runs, the camera view is chosen (buttons, or a random director in the
// attract demo race) and placed, and the other cars' scene nodes follow.

// Pressed and held bits of the three view buttons.
inline constexpr std::uint32_t view_button_shift = 5;
inline constexpr std::uint32_t view_buttons = 7u << view_button_shift;
// The radio control (game control 9): while held the view buttons tune the
// radio and leave the view alone.
inline constexpr std::uint32_t radio_control = 1u << 9;

// One car's blink after a respawn.
struct car_blink {
    std::uint8_t done = 1;
    std::int8_t countdown = 0;
    std::uint8_t phase = 0;
    std::uint8_t variant_restored = 1;
};

struct race_view_state {
    // View modes 1-11; the saved mode follows modes 1-4.
    std::uint8_t view_mode = 3;
    std::uint8_t saved_view_mode = 3;
    std::array<std::int64_t, 4> view_time_ms{};
    std::int64_t mode_start_ms = 0;
    // The demo director's last change, and its extra hold (views 6 and 7).
    std::int64_t next_change_ms = 0;
    std::int64_t look_repeat_ms = 0;
    std::int64_t view3_hold_ms = 0;
    float camera_distance = 14.0f;
    float camera_height = 5.0f;
    // How far the loaded wheels lift the camera this frame.
    float wheel_lift = 0.0f;
    // View 10's fly-by: frames left of the current segment and its ends.
    std::int16_t fly_frames_left = 0;
    std::array<float, 3> fly_from{};
    std::array<float, 3> fly_to{};
    std::array<car_blink, 8> blink{};
    // The tick counter before and after this frame's advance.
    bool clock_started = false;
    std::int64_t ticks_before = 0;
    std::int64_t ticks_after = 0;
};
inline race_view_state vennix_race_view;

struct race_view_inputs {
    std::uint32_t held = 0;
    std::uint32_t pressed = 0;
    std::int64_t now_ms = 0;
    // The tick counter brought up to date (10 us units).
    std::int64_t ticks = 0;
    std::mutex* game_mutex = nullptr;
    // The demo director's draws (the C library's rand in the manner of).
    c_random* random = nullptr;
};

// Starts a race's view: mode, saved mode, time totals and blinks.
void reset_race_view(race_view_state& view, std::uint8_t mode, std::int64_t now_ms, bool demo);

void start_pending_cars(race_view_state& view, const race_view_inputs& in);

void choose_view(race_view_state& view, const race_view_inputs& in);
void run_respawn_blinks(race_view_state& view, std::int64_t now_ms);
// The viewed car's wheels pressed well into their springs lift the camera
// along the car's up axis, so the view does not dip into the road over
// bumps: on three wheels or more with a mean compression above 0.5, by the
// excess (half as much again in the close views 1 and 2). Game mutex held.
float loaded_wheel_lift(const car_state& car, std::uint8_t mode);
// Places the camera for the view mode from the viewed car's drawn pose,
// lifted by the view's wheel lift.
void place_camera(race_view_state& view);
// Writes the renderer's camera (basis rows right, up, forward; position).
void write_race_camera(const std::array<std::array<float, 3>, 3>& basis, const std::array<float, 3>& position);
// Switches the view, accounting the time spent in views 1-4.
void set_race_view_mode(race_view_state& view, std::uint8_t mode, std::int64_t now_ms);

}  // namespace tvl
