/*
 * Runs the sound work of one frame and keeps the small state that work needs between frames.
 * run_frame_sound calls the helpers in a fixed order: cues and keypad tone first, then ambience
 * and car sounds, then events, the music fade and a queued track. The front end feeds it between
 * passes through start_keypad_tone and post_sound_event, which only write to the shared
 * frame_sound_state. Each fade keeps its progress there or in the music fade, so the phase has to
 * run every frame for levels to move.
 */
#include "games/vennix/flow/frame_sound.h"

#include <array>

#include "audio/vennix/cue_tables.h"
#include "audio/vennix/sound_call_codes.h"
#include "audio/vennix/vennix_sound_layer.h"
#include "games/vennix/flow/emitter_pass.h"
#include "games/vennix/flow/vennix_states.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

// Timed cues this close to their time play in this frame.
constexpr std::int64_t cue_lead_ms = 20;
constexpr std::size_t timed_cue_batch = 32;

// The tone's volume falls in a straight line from 4000 ms over 3000 ms, so it reaches zero at 7000
// ms and the call is released from the next millisecond on.
constexpr std::int64_t tone_full_ms = 4000;
constexpr std::int64_t tone_fade_ms = 3000;
constexpr std::int64_t tone_end_ms = 7001;

constexpr float ambience_start = 0.04f;
constexpr float ambience_rise = 0.04f;
constexpr float ambience_fall = 0.03f;
constexpr float ambience_cut = 0.97f;
// This is the start level in the sender's 15-bit scale: 0.04 * 32767 is 1310.68, cut to 1310.
// Change it together with ambience_start.
constexpr std::uint16_t ambience_start_level = 1310;
constexpr std::uint8_t ambience_wanted_bits = 0x30;

// Bits of a car's race flags word that pick its mode sound.
constexpr std::uint32_t mode_sound_bits = 0x300001;
constexpr std::uint32_t start_prompt_event = 2;
constexpr std::uint64_t radio_lamp = std::uint64_t{1} << 9;

bool in_state(std::uint16_t state, vennix_state s) { return state == state_word(s); }

// A demo race counts only when its sound is enabled too, and then in whatever state the flow is.
bool race_sound_state(std::uint16_t state) {
    const bool demo = race_globals.demo_race_active.load() != 0 && race_globals.demo_sound_enabled.load() != 0;
    return demo || in_state(state, vennix_state::racing) || in_state(state, vennix_state::finished) ||
           in_state(state, vennix_state::countdown);
}

bool muted() { return sound_calls_muted.load() != 0; }

void play_timed_cues(vennix_sound_layer& layer, std::int64_t now) {
    std::array<sound_event, timed_cue_batch> due{};
    const std::size_t count = layer.calls.take_due_events(now + cue_lead_ms, due);
    for (std::size_t i = 0; i < count; ++i)
        layer.calls.play_sound_cue(static_cast<std::int32_t>(due[i].code), static_cast<std::uint8_t>(due[i].value));
}

// The handle may outlive its call, so the call is looked up again each frame and may be null.
void fade_keypad_tone(frame_sound_state& s, vennix_sound_layer& layer, std::int64_t now) {
    if (s.keypad_tone == 0) return;
    const std::int64_t t = now - s.keypad_tone_start_ms;
    sound_call* call = layer.calls.find(s.keypad_tone);
    if (t >= tone_end_ms) {
        if (call) {
            layer.calls.touch(*call);
            layer.calls.release(*call, true);
        }
        // Cleared even when the call is already gone, so that later frames return at once.
        s.keypad_tone = 0;
    } else if (t > tone_full_ms && call) {
        layer.calls.touch(*call);
        // Here t is at most 7000, so the factor stays within 0 and 1. At t = 5500 it is 0.5, which
        // gives volume 127 of 255.
        const double left = 1.0 - static_cast<double>(t - tone_full_ms) / static_cast<double>(tone_fade_ms);
        layer.calls.set_volume(*call, static_cast<std::uint8_t>(static_cast<int>(left * 255.0) & 0xFF), 255);
    }
}

// Scales 0..1 to 0..32767 for both channels, so 0.5 is sent as 16383. While muted nothing is sent,
// but the caller's level keeps moving.
void send_ambience(vennix_sound_layer& layer, float level) {
    if (muted()) return;
    const auto v = static_cast<std::uint16_t>(static_cast<std::int32_t>(level * 32767.0f) & 0x7FFF);
    layer.calls.sender().push(sound_code::reverb_levels, v, v, 0, 0, 2);
}

// Moves the level one step per frame towards on or off. A viewed car outside the cars in use
// counts as not asking, and that test comes before its race state is read.
void update_ambience(frame_sound_state& s, vennix_sound_layer& layer, std::uint16_t state) {
    const auto viewed = static_cast<std::size_t>(race_globals.viewed_car.load());
    const bool asked =
        viewed < race_cars_used && (player_race_states[viewed].race_flags_byte & ambience_wanted_bits) != 0;
    if (race_sound_state(state) && asked) {
        if (s.ambience <= 0.0f) {
            s.ambience = ambience_start;
            if (!muted()) {
                layer.calls.sender().push(sound_code::reverb_levels, ambience_start_level, ambience_start_level, 0, 0, 2);
                layer.calls.sender().push(sound_code::reverb_preset, 1, 0, 0, 0, 1);
            }
        } else if (s.ambience <= 1.0f) {
            // Capped at full level, and sent again on each frame that still asks for it.
            s.ambience = std::min(s.ambience + ambience_rise, 1.0f);
            send_ambience(layer, s.ambience);
        }
        return;
    }
    if (s.ambience > 1.0f) {
        s.ambience = ambience_cut;
        send_ambience(layer, s.ambience);
    } else if (s.ambience > 0.0f) {
        s.ambience -= ambience_fall;
        // The last step may land just below zero, which the start test above also takes as off.
        // The preset is then switched to 0 in place of sending a level.
        if (s.ambience <= 0.0f) {
            if (!muted()) layer.calls.sender().push(sound_code::reverb_preset, 0, 0, 0, 0, 1);
        } else {
            send_ambience(layer, s.ambience);
        }
    }
}

void update_mode_sounds(vennix_sound_calls& calls) {
    // Only bits 0, 20 and 21 of the flags reach the call, and cars without an active engine sound
    // are passed over.
    for (std::size_t car = 0; car < race_cars_used; ++car) {
        if (car_states[car].engine_sound_active == 0) continue;
        calls.update_car_mode_sound(static_cast<int>(car), player_race_states[car].race_flags & mode_sound_bits);
    }
}

// Raises the prompt flag but never lowers it. Other kinds are dropped with the rest when the count
// returns to zero.
void take_sound_events(frame_sound_state& s) {
    for (std::size_t i = 0; i < s.pending_event_count; ++i)
        if (s.pending_events[i] == start_prompt_event) s.start_prompt = true;
    s.pending_event_count = 0;
}

// A fade that reached silence ends the music: a track that waited for it
// has been selected by then; otherwise the silent stream is stopped. Either
// way the next race-music switch acts again, and the levels of the mode the
// race's music asks for are sent.
void end_faded_music(frame_sound_context& c) {
    music_selection& music = c.layer.music;
    if (music.music_playing() && music.current_track != 0 && music.fade_idle && c.calls.music.level <= 0.0f) {
        music.current_track = 0;
        music.stop_music();
    }
    c.calls.music.restart = 1;
    music.send_volume_levels(music.track_music ? attract_mode_levels : game_mode_levels, c.game_volume,
                             c.attract_volume);
}

void start_queued_music(music_selection& music, bool race_set_up) {
    if (music.music_lock || music.pending_track == 0 || music.music_playing()) return;
    // While the race's music is asked for between a game's start and the
    // next attract start, a track waiting for a fade that can no longer end
    // (the music stopped by itself) starts as well.
    const bool waiting_race_track = music.track_music && race_set_up;
    if (!music.fade_idle && !waiting_race_track) return;
    // The request is taken out before the track is selected, so the next frame does not start it
    // again.
    const int track = music.pending_track;
    music.pending_track = 0;
    music.fade_idle = true;
    music.select_music_track(track, false);
}

}  // namespace

void start_keypad_tone(frame_sound_state& s, vennix_sound_layer& layer, std::int64_t now) {
    s.keypad_tone = layer.calls.play_sound_cue(keypad_tone_cue, default_cue_priority);
    s.keypad_tone_start_ms = now;
}

void post_sound_event(frame_sound_state& s, std::uint32_t kind) {
    // The size check also keeps take_sound_events within the array, since it reads up to the
    // count.
    if (s.pending_event_count < s.pending_events.size()) s.pending_events[s.pending_event_count++] = kind;
}

void run_frame_sound(frame_sound_state& s, frame_sound_context& c, std::uint16_t state, std::int64_t now) {
    play_timed_cues(c.layer, now);
    fade_keypad_tone(s, c.layer, now);
    update_ambience(s, c.layer, state);
    set_sound_game_state(state);
    if (race_sound_state(state)) {
        update_mode_sounds(c.calls);
        run_emitter_pass(c.layer.emitters, c.layer.calls, c.calls, c.zones, now);
    }
    take_sound_events(s);
    // Lifted only after the ambience step, so that step still honours a mute set before this
    // frame.
    sound_calls_muted = 0;
    // Sampled before the step so that only the frame in which the fade finishes is caught. Testing
    // the level alone would end the music again on every silent frame.
    const bool fading = c.calls.music.fade_rate != 0.0f;
    c.calls.step_music_fade();
    // Only a fade to silence ends the music; the race start's fade back in
    // leaves it playing.
    if (fading && c.calls.music.fade_rate == 0.0f && c.calls.music.level <= 0.0f) end_faded_music(c);
    // Comes after the fade's end, so a track that waited for the old music to stop can start in
    // the same frame.
    start_queued_music(c.layer.music, c.race_set_up);
    if (in_state(state, vennix_state::racing) || in_state(state, vennix_state::countdown)) {
        // The lamp follows whether the current sound environment lets music through. In other
        // states the bit is left as it was.
        if (sound_environment_row(c.layer.calls.environment).music_factor != 0) {
            c.lamps |= radio_lamp;
        } else {
            c.lamps &= ~radio_lamp;
        }
    }
    c.layer.effects.mark_refresh();
}

}  // namespace tvl
