/*
 * Does a race's work for one frame: code entry, ghost visibility, track objects, catch-up factors,
 * drone targets, the end check, sounds and car resets. Everything passes through flow, with the
 * cars reached by slot through flow.race and pending resets kept in flow.state.race between
 * frames. Catch-up and resets each work from copies of the cars' facts taken when they start. Both
 * rely on being run every frame: one eases its factors a little at a time, the other compares a
 * stored request time with the current one.
 */
#include "games/vennix/flow/race_frame.h"

#include <algorithm>
#include <cstdint>

#include "base/style_presets.h"
#include "games/vennix/flow/front_end_state.h"
#include "games/vennix/flow/race_clock.h"
#include "games/vennix/flow/race_codes.h"
#include "games/vennix/flow/race_flow_states.h"
#include "games/vennix/flow/race_sounds.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

inline constexpr std::uint64_t reset_lamp = 256;

// Clamped to 0-7 because it indexes the boost and distance tables: a selected track of -1 reads
// entry 0, and 9 reads entry 7.
std::size_t catch_up_track() {
    return static_cast<std::size_t>(std::clamp<std::int32_t>(race_globals.selected_track.load(), 0, 7));
}

bool station_catches_up(vennix_flow& flow, std::size_t slot) {
    // A station number above 7 reads record 7 instead of running past the eight records.
    const std::size_t station = std::min<std::size_t>(flow.link->slots.station_of_slot[slot].load(), 7);
    return (flow.link->station_records()[station].flags.load() & station_flag::catch_up) != 0;
}

void adjust_catch_up(vennix_flow& flow) {
    std::array<race_car_facts, 8> cars{};
    for (std::int32_t s = 0; s < 8; ++s) cars[static_cast<std::size_t>(s)] = flow.race->car(s);
    if (!station_catches_up(flow, 0)) {
        flow.race->set_catch_up_factor(0, 1.0f);
        for (std::int32_t s = 0; s < 8; ++s)
            if (cars[static_cast<std::size_t>(s)].in_race) flow.race->set_catch_up_factor(s, 1.0f);
        return;
    }
    std::array<std::int32_t, 8> humans{};
    std::size_t count = 0;
    for (std::int32_t s = 0; s < 8; ++s)
        if (cars[static_cast<std::size_t>(s)].in_race && cars[static_cast<std::size_t>(s)].human) humans[count++] = s;
    if (count == 0) return;
    if (count == 1) {
        flow.race->set_catch_up_factor(0, 1.0f);
        return;
    }
    std::int32_t leader = humans[0];
    for (std::size_t k = 1; k < count; ++k) {
        const std::int32_t h = humans[k];
        if (cars[static_cast<std::size_t>(h)].progress > cars[static_cast<std::size_t>(leader)].progress) {
            leader = h;
            if (!station_catches_up(flow, static_cast<std::size_t>(h))) break;
        }
    }
    const float boost = catch_up_boost[catch_up_track()];
    const float distance = catch_up_distance[catch_up_track()];
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t h = humans[k];
        const float d = cars[static_cast<std::size_t>(leader)].progress - cars[static_cast<std::size_t>(h)].progress;
        // The boost grows linearly with the gap and is capped at the track's full value: half the
        // distance gives half the boost. The leader's own gap is 0, so its factor eases back
        // towards 1.0.
        const float b = d > distance ? boost : d * boost / distance;
        // Moves 3% of the way to the target per call, so a changing gap causes no jump in speed.
        // From 1.0 with a boost of 0.1, the first frame gives 0.97 + 0.033 = 1.003.
        flow.race->set_catch_up_factor(h, 0.97f * flow.race->catch_up_factor(h) + 0.03f * (1.0f + b));
    }
}

// A slot's reset request: a manual abort late enough acts at once, any
// other request waits out the reset delay.
void run_car_reset(vennix_flow& flow, std::int32_t slot) {
    // A stored request time of 0 means nothing is pending, so a withdrawn request clears it and
    // the next one starts a fresh delay.
    vennix_race_memory& race = flow.state.race;
    const auto s = static_cast<std::size_t>(slot);
    const race_car_facts car = flow.race->car(slot);
    if (car.reset_request == 0) {
        race.reset_request_ms[s] = 0;
    } else if (race.reset_request_ms[s] == 0) {
        // Before the grace time is over, a manual abort falls through to the time stamp below and
        // waits out the delay like a crash.
        if (car.reset_request == 2 && flow.now_ms - race.race_start_ms >= manual_abort_grace_ms) {
            flow.race->trim_car_flags(slot);
            if (flow.race->style_flag(enable_manual_abort_sound)) play_race_cue(flow, 58, 0);
            race.reset_now[s] = true;
        } else if (car.reset_request == 1) {
            flow.race->start_crash_sequence(slot);
        }
        race.reset_request_ms[s] = flow.now_ms;
    } else {
        if (slot == race_globals.viewed_car.load()) flow.services->set_lamp_bits(reset_lamp, true);
        if (flow.now_ms - race.reset_request_ms[s] > car_reset_delay_ms) race.reset_now[s] = true;
    }
    // Tested outside the branches above so that a late manual abort resets the car in the same
    // frame it is first seen.
    if (race.reset_now[s]) {
        race.reset_now[s] = false;
        race.reset_request_ms[s] = 0;
        flow.race->reset_car(slot);
        if (slot == 0) flow.services->set_wheel_force(race_globals.mirrored_track.load() ? -0.0f : 0.0f);
    }
}

}  // namespace

void vennix_race_frame(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    // Codes are not read while a demo race is active.
    if (race_globals.demo_race_active.load() == 0) {
        handle_race_codes(flow, flow.services->settings());
        handle_handling_codes(flow, flow.services->settings());
    }
    if (race.modifiers.unlimited_time) hold_race_time_left(flow.now_ms, 60000);
    // The cars waiting at the start were released by this frame's car step.
    const std::uint16_t state = current_state(flow);
    if (state == state_word(vennix_state::racing) || state == state_word(vennix_state::results)) {
        // The ghost cars drive in the frame's car step; here the player
        // shows and hides them.
        flow.race->apply_ghost_visibility(flow.inputs.was_pressed(vennix_control::ghost_visibility),
                                          flow.state.keypad.entered_code);
    }
    // The track's objects live in the race frame alone: their clock starts
    // with the race's first frame, and they stand still on the grid and on
    // the results.
    flow.race->run_world_objects(flow);
    adjust_catch_up(flow);
    flow.race->assign_drone_targets();
    check_race_end(flow);
    flow.race->update_viewed_car_sounds();
    // Runs after the catch-up step, so this frame's factors come from the progress the cars had
    // before being reset.
    for (std::int32_t s = 0; s < 8; ++s)
        if (flow.race->car(s).in_race) run_car_reset(flow, s);
    flow.race->check_stuck_cars(flow);
}

}  // namespace tvl
