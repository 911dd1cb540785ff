/*
 * Per-frame helpers that turn shared game state into output: blinking lamps, race time text,
 * camera projection values and the highest road marker. The lamps take their rhythm from the race
 * timer and keep their current state in a global bit set, so gamepad LEDs are written on a change
 * rather than on each call. The projection follows the current screen size and also updates the
 * overlay window and the light.
 */
#include "runtime/frame_helpers.h"

#include <algorithm>
#include <cmath>

#include "input/input_manager.h"
#include "runtime/camera_state.h"
#include "runtime/game_clock.h"
#include "runtime/overlay_quads.h"
#include "runtime/race_globals.h"
#include "runtime/screen_size.h"

namespace tvl {

namespace {

void set_gamepad_leds(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    if (!lamp_input_manager) return;
    for (std::size_t i = 0; i < lamp_input_manager->device_count(); ++i) {
        lamp_input_manager->device(i).set_led(red, green, blue);
    }
}

struct half_angle {
    float cosine;
    float tangent;
    float cotangent;
};

half_angle half_of(double angle) {
    const double c = std::cos(angle / 2.0);
    const double s = std::sin(angle / 2.0);
    const auto tangent = static_cast<float>(s / c);
    return {static_cast<float>(c), tangent, 1.0f / tangent};
}

}  // namespace

void set_lamps(std::uint64_t lamp_bits, std::uint64_t hold_mask) {
    // Without an input manager nothing counts as held, so the lamps simply blink.
    const std::uint64_t held = lamp_input_manager ? lamp_input_manager->game_inputs.held.load() : 0;
    const game_timer& timer = race_globals.timer;
    const std::int64_t phase = timer.remaining_ms(game_time().now_ms.load());
    // Bit 256 of the remaining time flips every 256 ms, giving a 512 ms blink; holding a button in
    // the mask keeps the lamps lit.
    const bool lit = (hold_mask & held) != 0 || (static_cast<std::uint32_t>(phase) & 256u) != 0;
    if (lit) {
        if (cabinet_lamps & lamp_bits) return;
        cabinet_lamps |= lamp_bits;
        if (lamp_bits & lamp_gamepad_led) set_gamepad_leds(32, 16, 0);
    } else {
        if (!(cabinet_lamps & lamp_bits)) return;
        cabinet_lamps &= ~lamp_bits;
        if (lamp_bits & lamp_gamepad_led) set_gamepad_leds(0, 0, 0);
    }
}

std::array<char, 10> format_race_time(std::int64_t ms) {
    // The cap is 99'59"999, whose nine characters and terminator exactly fill the array.
    const std::int64_t t = std::clamp<std::int64_t>(ms, 0, 5999999);
    std::array<char, 10> text{};
    std::size_t n = 0;
    auto digit = [&](std::int64_t value) { text[n++] = static_cast<char>('0' + value); };
    // The tens of minutes appear only from ten minutes on: 83456 ms reads 1'23"456.
    if (t >= 600000) digit(t / 600000);
    digit((t / 60000) % 10);
    text[n++] = '\'';
    digit((t / 10000) % 6);
    digit((t / 1000) % 10);
    text[n++] = '"';
    digit((t / 100) % 10);
    digit((t / 10) % 10);
    digit(t % 10);
    text[n] = '\0';
    return text;
}

void setup_camera_projection(projection_state& state) {
    const float width = screen_size.width;
    const float height = screen_size.height;
    state.field_of_view = 1.5707964f;
    state.computed_width = width;
    state.computed_height = height;
    state.half_width = width / 2.0f;
    state.half_height = height / 2.0f;
    // Before the window has a size a 4:3 shape is assumed.
    const double aspect = width > 0.0f && height > 0.0f ? static_cast<double>(width) / height : 4.0 / 3.0;
    // The vertical half-angle has tangent 0.75, so scaling it by the aspect gives both axes the
    // same focal length: at 640x480, 320 / 1.0 and 240 / 0.75 are both about 320.
    const double horizontal = 2.0 * std::atan(aspect * 0.7499999908297853);
    state.horizontal_fov = static_cast<float>(horizontal);
    state.vertical_fov = 1.2870022f;
    const half_angle h = half_of(horizontal);
    const half_angle v = half_of(static_cast<double>(state.vertical_fov));
    state.cos_half_horizontal = h.cosine;
    state.tan_half_horizontal = h.tangent;
    state.inv_tan_half_horizontal = h.cotangent;
    state.cos_half_vertical = v.cosine;
    state.tan_half_vertical = v.tangent;
    state.inv_tan_half_vertical = v.cotangent;
    state.focal_x = h.cotangent * state.half_width;
    state.focal_y = v.cotangent * state.half_height;
    state.near_plane = 0.3f;
    overlay_window.width = width;
    overlay_window.height = height;
    // A unit vector: each component is 1 / sqrt(3) in size.
    light.direction = {0.57735026f, -0.57735026f, 0.57735026f};
    light.in_view_space = true;
}

// road_markers must hold at least one entry, because the iterator found is dereferenced directly.
std::int16_t max_road_marker() { return *std::max_element(road_markers.begin(), road_markers.end()); }

}  // namespace tvl
