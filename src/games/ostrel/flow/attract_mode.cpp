/*
 * Runs one frame of the attract mode: wheel force, sounds, the choice of step, its screen and its
 * content, and the start of a game. The order matters, because the radio control may change the
 * step and its timer before the schedule reads them, and the screen is switched before content
 * runs for the new step. Name entry takes over the frame after the sounds, so the schedule stands
 * still meanwhile. The current step, the step on show and the sound timers live in the flow state
 * and carry over between frames.
 */
#include <algorithm>

#include "games/ostrel/flow/attract_schedule.h"
#include "games/ostrel/flow/flow_modes.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/screens/attract_steps.h"
#include "games/ostrel/screens/digit_groups.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/fog_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::uint32_t unclaimed_station = 255;
constexpr std::int64_t game_over_sound_wait_ms = 3000;
constexpr std::int64_t attract_music_wait_ms = 23000;
constexpr std::int64_t radio_freeze_ms = 1000;
constexpr std::int64_t radio_long_hold_ms = 2000;
constexpr std::int32_t radio_jump_step = 5;
// Lamps 5-9 and the one mirrored on the LEDs go out when a game starts.
constexpr std::uint64_t game_start_lamps = 0x3E0 | (std::uint64_t{1} << 32);

// The wheel pulled back to the centre, damped by its rate.
float attract_centring_force(const frame_inputs& in) {
    // The shift divides the negated position by 32, rounding down. Position 320 at rest gives -10,
    // or -10 / 127 = -0.079; from 640 on the first clamp holds it at -20, so the force stays
    // within about 0.157 either way.
    const auto push = static_cast<float>(-static_cast<std::int32_t>(in.steering_position) >> 5);
    const float f = std::clamp(in.steering_rate * (-1.0f / 2048.0f) + push, -20.0f, 20.0f);
    return std::clamp(f / 127.0f, -1.0f, 1.0f);
}

// The sounds after a race: the game-over jingle, then the attract music again.
void run_attract_sounds(ostrel_flow& flow) {
    // A timer of 0 is not armed. The game-over timer arms the music timer when it fires, so the
    // music returns about 26 seconds after the first was set. With music_on at 0 the second stays
    // armed and waits.
    attract_sound_timers& t = flow.state.sound_timers;
    const std::int64_t now = flow.now_ms;
    ostrel_sound_output& sound = flow.services->sound();
    if (t.game_over_sound_ms != 0 && now - t.game_over_sound_ms > game_over_sound_wait_ms) {
        flow.services->sound().queue_word(0x8043);
        flow.services->sound().queue_word(0x805C);
        t.game_over_sound_ms = 0;
        t.music_restart_ms = now;
    }
    if (t.music_restart_ms != 0 && now - t.music_restart_ms > attract_music_wait_ms &&
        flow.state.attract.music_on != 0) {
        sound.send(race_globals.demo_race_active.load() != 0 ? 0x805D : 0x8000);
        t.music_restart_ms = 0;
        flow.services->sound().queue_word(0x8001);
        sound.music(2, static_cast<std::uint8_t>(flow.state.attract.tune + 8));
    }
}

// Radio held freezes the step; a hold of over two seconds starts the
// sequence again from step 5.
void run_radio_shortcut(ostrel_flow& flow) {
    attract_state& a = flow.state.attract;
    const frame_inputs& in = flow.inputs;
    if (in.was_pressed(flow_control::radio)) a.radio_press_ms = flow.now_ms;
    // Set again on every held frame, so the step cannot run out before the release.
    if (in.is_held(flow_control::radio)) set_mode_timer(flow, radio_freeze_ms);
    if (!in.was_released(flow_control::radio)) return;
    set_mode_timer(flow, 0);
    // A hold of 2500 ms jumps to step 5, one of 1500 ms just ends the current step. Cycle 0 is one
    // of the cycles on which next_attract_step does not leave out steps 6, 7, 16, 17 and 22.
    if (flow.now_ms - a.radio_press_ms > radio_long_hold_ms) {
        a.step = radio_jump_step;
        a.cycle = 0;
        set_mode_timer(flow, attract_step_of(radio_jump_step).seconds * 1000);
    }
}

void schedule_attract_step(ostrel_flow& flow) {
    attract_state& a = flow.state.attract;
    const track_select_report report = flow.services->track_select_cabinets(flow.now_ms);
    const bool running = !race_globals.timer.expired(flow.now_ms);
    // A running step is cut short when cabinets appear at track select, unless the join step is
    // already up.
    const bool keep = running && a.step != attract_step_advance && (!report.any || a.step == attract_step_join);
    if (!keep) {
        if (report.any) {
            a.step = attract_step_join;
        } else {
            const attract_advance next =
                next_attract_step(a.step, a.cycle, flow.now_ms, [&flow] { return flow.services->random15(); });
            a.step = next.step;
            a.cycle = next.cycle;
        }
        set_mode_timer(flow, std::int64_t{attract_step_of(a.step).seconds} * 1000);
    }
    // The join screen runs as long as the cabinets at track select have left.
    if (a.step == attract_step_join && report.any) set_mode_timer(flow, std::max<std::int64_t>(report.longest_remaining_ms, 0));
}

// The old step is taken down before the new one goes up. shown_step is not written here, so unless
// attract_sequence updates it, the same step is put up again next frame.
void show_attract_step(ostrel_flow& flow) {
    attract_state& a = flow.state.attract;
    if (a.step == a.shown_step) return;
    if (a.shown_step != attract_step_none) flow.parts->attract_sequence(flow, a.shown_step, false);
    flow.parts->attract_sequence(flow, a.step, true);
}

bool game_start_requested(ostrel_flow& flow) {
    // Asked every frame: the accelerator arms itself while it is released.
    const bool accelerator = flow.services->accelerator_pressed();
    return accelerator || flow.inputs.was_pressed(flow_control::abort);
}

void start_game(ostrel_flow& flow) {
    attract_state& a = flow.state.attract;
    // Cleared before the shown step is taken down, because ending a demo race with sound starts
    // the next tune while music_on is set.
    a.music_on = 0;
    flow.services->sound().stop_tune();
    flow.services->sound().queue_word(0x8002);
    if (a.shown_step != attract_step_none) flow.parts->attract_sequence(flow, a.shown_step, false);
    a.step = attract_step_game_start;
    reset_digit_groups();
    a.demo_race_prepared = 0;
    fog.fade_mode = 1;
    fog.fade_level = 0.0f;
    fog.fade_white = true;
    flow.services->clear_lamps(game_start_lamps);
    flow.services->leds_off();
    flow.parts->show_logo_screen(flow);
    // Equal to a.step again, so show_attract_step finds nothing to change.
    a.shown_step = attract_step_game_start;
}

void run_attract_step_content(ostrel_flow& flow) {
    const std::int32_t step = flow.state.attract.step;
    // Step 27, which next_attract_step gives after 26, has no content to run.
    if (step < 1 || step > 26) return;
    const attract_step_row row = attract_step_of(step);
    switch (row.content) {
        case attract_content::movie: flow.parts->play_attract_movie(flow, row.movie, row.loop); break;
        case attract_content::demo_race: flow.parts->run_attract_demo_race(flow, true, true, -1); break;
        case attract_content::nothing: break;
    }
}

}  // namespace

void resume_attract_music(ostrel_flow& flow) {
    if (flow.state.attract.music_on == 0) return;
    // Drops a pending restart, which would otherwise start the music a second time in
    // run_attract_sounds.
    flow.state.sound_timers.music_restart_ms = 0;
    flow.services->sound().music(2, static_cast<std::uint8_t>(flow.state.attract.tune + 8));
}

void run_attract(ostrel_flow& flow) {
    flow_state& s = flow.state;
    flow_services& services = *flow.services;
    if (s.name_entry.active != 0 && s.name_entry.first_frame == 0) {
        services.compute_detent_force(2, 13, 40, 1);
    } else {
        services.set_wheel_force(attract_centring_force(flow.inputs));
    }
    // Nothing goes on until this cabinet has its station number.
    if (services.claimed_station_number() == unclaimed_station) return;
    run_attract_sounds(flow);
    if (s.name_entry.active != 0) {
        flow.parts->run_name_entry(flow);
        return;
    }
    run_radio_shortcut(flow);
    schedule_attract_step(flow);
    show_attract_step(flow);
    // Returns before the step content, since start_game has cleared demo_race_prepared and a demo
    // step would set its race up again.
    if (game_start_requested(flow)) {
        start_game(flow);
        return;
    }
    run_attract_step_content(flow);
}

}  // namespace tvl
