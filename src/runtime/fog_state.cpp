/*
 * Builds fog density tables and publishes them for the renderer. The ramp and the uniform fade
 * both fill the working table and set the working colour, then end in the same publishing step,
 * which copies them to the published fields and turns the fog on. The working values must
 * therefore be complete before that step.
 */
#include "runtime/fog_state.h"

#include <algorithm>
#include <cmath>

namespace tvl {

namespace {

float clamp_density(float d) {
    // std::clamp would pass NaN through, as its comparisons with NaN are false.
    if (std::isnan(d)) return 0.0f;
    return std::clamp(d, 0.0f, 1.0f);
}

constexpr float fog_byte_scale = 0.003921569f;

void publish(fog_state& state, std::uint32_t packed) {
    // The table is copied on every call, but the colour only when its packed value changes.
    if (packed != state.packed_colour) {
        state.packed_colour = packed;
        state.published_colour = state.colour;
    }
    state.table = state.work_table;
    state.enabled = true;
}

}  // namespace

float fog_step_depth(std::size_t step) {
    // Step 5 gives 2^4 / 7, about 2.29.
    const double numerator = std::ldexp(1.0, static_cast<int>(3 + step / 4));
    return static_cast<float>(numerator / static_cast<double>(8 - step % 4));
}

void set_fog_table(const fog_params& params, fog_state& state) {
    const float end = params.end;
    const float start = params.start > end ? end : params.start;
    const float near_density = clamp_density(params.near_density);
    const float far_density = clamp_density(params.far_density);
    for (std::size_t i = 0; i < fog_table_size; ++i) {
        const float d = fog_step_depth(i);
        if (d <= start) {
            state.work_table[i] = near_density;
        } else if (d >= end) {
            state.work_table[i] = far_density;
        } else {
            // Reached only between start and end, so equal limits never divide by zero. From
            // density 0 at 10 to 1 at 20, depth 16 gives 0.6.
            state.work_table[i] = (d - start) / (end - start) * (far_density - near_density) + near_density;
        }
    }
    publish_fog_table(params.packed_colour, state);
}

void publish_fog_table(std::uint32_t packed_colour, fog_state& state) {
    state.colour = {static_cast<float>(packed_colour & 0xFF) * fog_byte_scale,
                    static_cast<float>((packed_colour >> 8) & 0xFF) * fog_byte_scale,
                    static_cast<float>((packed_colour >> 16) & 0xFF) * fog_byte_scale};
    publish(state, packed_colour);
}

void clear_fog(fog_state& state) {
    state.work_table.fill(0.0f);
    state.colour = {};
    // Zeroed together with the published colour so the two still agree when publish() next
    // compares them.
    state.packed_colour = 0;
    state.published_colour = {};
    state.table.fill(0.0f);
    state.enabled = false;
}

void set_uniform_fog(fog_state& state) {
    const std::uint32_t colour = state.fade_white ? 0xFFFFFFu : 0u;
    // The remembered level is a whole number, so a repeated 1.0 is skipped while 0.5, stored as 0,
    // is published again.
    if (state.fade_mode == 2 && state.fade_level == static_cast<float>(state.fade_last_level) &&
        colour == state.fade_last_colour) {
        return;
    }
    state.work_table[0] = 0.0f;
    for (std::size_t i = 1; i < fog_table_size; ++i) state.work_table[i] = state.fade_level;
    const float c = state.fade_white ? 1.0f : 0.0f;
    state.colour = {c, c, c};
    publish(state, colour);
    // Truncated like the games did; a level outside the 32-bit range saturates.
    const float level = std::isnan(state.fade_level) ? 0.0f : std::clamp(state.fade_level, 0.0f, 4294967040.0f);
    // The upper clamp is the largest float below 2^32, which keeps this conversion defined.
    state.fade_last_level = static_cast<std::uint32_t>(level);
    state.fade_last_colour = colour;
}

}  // namespace tvl
