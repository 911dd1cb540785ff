/*
 * Follows the player's gear changes, clutch and spins during a race and leaves the findings in
 * driving_hint_state. Each frame first steps the stage held in the flag bits, then runs the spin
 * sampler, which keeps its own ring of nine car directions. The two meet only in the flags, where
 * a spin can drop the stage back. The inputs pointer in hint_inputs must be set, since both the
 * stage and the gear choice read through it.
 */
#include "games/vennix/flow/driving_hints.h"

#include <algorithm>
#include <cmath>

#include "games/vennix/flow/vennix_states.h"
#include "games/vennix/race/race_services.h"

namespace tvl {

namespace {

constexpr float accelerating = 0.5f;
constexpr std::int64_t gear_watch_delay_ms = 1000;
constexpr std::int64_t sample_gap_ms = 201;
constexpr std::int64_t spin_gap_ms = 2001;
constexpr float spin_upright = 0.25f;
constexpr float turned_round = -0.25f;
// A spin ends the monitor when the car landed within this many seconds and
// stayed upright through the samples.
constexpr float landing_window = 1.0f;
constexpr float upright_landing = 0.8f;

// A change with the clutch down adds 1 to the balance, one without it takes 1 away. The flag moves
// only when the balance arrives at 1 or -1, so from 3 it takes four clutchless changes to clear
// it.
void watch_gears(driving_hint_state& h, vennix_race_flags& gears, const hint_inputs& in, std::int64_t now) {
    const std::int8_t g = selected_gear_of(*in.inputs);
    gears.selected_gear = g;
    if (g != 0 && g != h.last_gear) {
        h.clutch_balance += in.inputs->clutch > 0.0f ? 1 : -1;
        if (h.clutch_balance == -1) {
            h.flags &= ~hint_flag::uses_clutch;
            // Going 2, neutral, 2 counts for the balance but is no new gear, so it leaves the time
            // alone.
            if (g != h.last_nonzero_gear) gears.gear_change_time_ms = now;
        } else if (h.clutch_balance == 1) {
            h.flags |= hint_flag::uses_clutch;
        }
    }
    h.last_gear = g;
    if (g != 0) h.last_nonzero_gear = g;
}

void run_stage(driving_hint_state& h, vennix_race_flags& gears, const hint_inputs& in, std::int64_t now) {
    switch (h.flags & hint_flag::stage) {
    case 0:
        if (in.state == state_word(vennix_state::racing) && in.inputs->accelerator > accelerating)
            h.flags |= hint_flag::armed;
        // Zero matches no driven gear, so the first gear seen under watch differs from it.
        h.last_nonzero_gear = 0;
        return;
    case hint_flag::armed: {
        const std::int8_t previous = gears.previous_gear.load();
        const std::int8_t selected = gears.selected_gear.load();
        // Previous follows selected even before the delay is over, so a change made in the first
        // second is absorbed and only a later one starts the watching.
        gears.previous_gear = selected;
        if (now - in.timer_start_ms >= gear_watch_delay_ms && previous != selected) h.flags |= hint_flag::watching;
        return;
    }
    case hint_flag::armed | hint_flag::watching:
    case hint_flag::stage:
        watch_gears(h, gears, in, now);
        return;
    default:
        return;
    }
}

float dot(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void sample_spins(driving_hint_state& h, const hint_inputs& in, std::int64_t now) {
    if (now - h.last_sample_ms < sample_gap_ms) return;
    h.last_sample_ms = now;
    if (in.state != state_word(vennix_state::racing) || !in.car.drives_normally) {
        if (h.samples_cleared) return;
        h.samples_cleared = true;
        // Zeroed directions give a dot product of 0, which is not below -0.25, so slots not yet
        // refilled cannot pass for a spin. Zeroed upright values likewise fail the landing test
        // until all nine slots are sampled again.
        h.directions = {};
        h.upright = {};
        h.similarity.fill(1.0f);
        h.sample_index = 0;
        h.last_spin_ms = now;
        return;
    }
    h.samples_cleared = false;
    const auto i = static_cast<std::size_t>(std::clamp(h.sample_index, 0, static_cast<std::int32_t>(spin_samples) - 1));
    h.directions[i] = in.car.direction;
    h.upright[i] = in.car.upright;
    // Entry j compares the direction now with the one j samples ago. Adding spin_samples first
    // keeps the unsigned index from wrapping: i = 2 and j = 5 give slot 6.
    for (std::size_t j = 0; j < spin_samples; ++j)
        h.similarity[j] = std::clamp(dot(h.directions[(i + spin_samples - j) % spin_samples], h.directions[i]), -1.0f, 1.0f);
    // The direction turned by more than about 104 degrees within 1.0-1.2 s.
    const bool spin = in.car.upright > spin_upright && (h.similarity[5] < turned_round || h.similarity[6] < turned_round);
    if (spin && now - h.last_spin_ms >= spin_gap_ms) {
        h.last_spin_ms = now;
        ++h.landing_hint_count;
        const bool landed = std::fabs(in.car.run_time - in.car.airborne_time) < landing_window;
        const bool stayed_upright = std::all_of(h.upright.begin(), h.upright.end(), [](float u) { return u >= upright_landing; });
        // Only uses_clutch survives. With it set, run_stage matches no working stage and rests;
        // without it the stage is 0 and can arm again.
        if (landed && stayed_upright) h.flags &= hint_flag::uses_clutch;
    }
    h.sample_index = static_cast<std::int32_t>((i + 1) % spin_samples);
}

}  // namespace

std::int8_t selected_gear_of(const vennix_frame_inputs& in) {
    if (in.shifter) {
        // The control numbers equal the gear numbers, so the bit found is the gear.
        for (std::uint32_t g = vennix_control::gear1; g <= vennix_control::gear4; ++g)
            if (in.is_held(g)) return static_cast<std::int8_t>(g);
        return 0;
    }
    if (in.is_held(vennix_control::gear_reverse)) return -1;
    return static_cast<std::int8_t>(in.sequential_gear);
}

void monitor_driving_hints(driving_hint_state& h, vennix_race_flags& gears, const hint_inputs& in, std::int64_t now) {
    run_stage(h, gears, in, now);
    sample_spins(h, in, now);
}

void clear_driving_hints(driving_hint_state& h) {
    h.flags = 0;
    h.landing_hint_count = 0;
    h.clutch_balance = 0;
}

}  // namespace tvl
