#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tvl {

struct collision_instance;
class vennix_sound_calls;
class vennix_sound_layer;

// The frame's own sound state. Main thread.
struct frame_sound_state {
    // The looping keypad tone (cue 2112) the front end starts: its call's
    // handle (0 none) and start time; the frame fades it out.
    std::uint32_t keypad_tone = 0;
    std::int64_t keypad_tone_start_ms = 0;
    // The race ambience channel's level, 0..1.
    float ambience = 0.0f;
    // Events the sound side reports (kind 2: the start prompt may show).
    std::array<std::uint32_t, 16> pending_events{};
    std::size_t pending_event_count = 0;
    // The attract screens show the start prompt once this is set.
    bool start_prompt = true;
};

inline constexpr std::int32_t keypad_tone_cue = 2112;

// What the sound phase works on: the cue layer (calls, emitters, music),
// the race code's sound calls, the world's sound zones and the lamp word.
struct frame_sound_context {
    vennix_sound_layer& layer;
    vennix_sound_calls& calls;
    std::span<const collision_instance* const> zones;
    std::uint64_t& lamps;
    // The volume settings the end of a music fade sends again.
    float game_volume = 1.0f;
    float attract_volume = 1.0f;
    // The front end's race set-up byte: set from the game start until the
    // next attract start, it lets a waiting race track start while the
    // race's music is asked for.
    bool race_set_up = false;
};

// The frame's sound phase after the state handler, with the game mutex held:
// the timed cues due within 20 ms, the keypad tone's fade (full for 4 s,
// silent and stopped at 7001 ms), the race ambience (up by 0.04 a frame from
// 0.04, down by 0.03), in the race states (and demo races with sound) the
// cars' mode sounds and the emitters' pass, the pending sound events, the
// end of the start's mute, the music fade (its end stops the music and
// sends the volume levels again), a queued music track, the radio lamp in
// states 8 and 14 and the effect channels' refresh marks.
void run_frame_sound(frame_sound_state& sound, frame_sound_context& context, std::uint16_t state,
                     std::int64_t now_ms);

// The looping keypad tone starts now (the front end's call).
void start_keypad_tone(frame_sound_state& sound, vennix_sound_layer& layer, std::int64_t now_ms);
// A sound event for the next sound phase; dropped when 16 are waiting.
void post_sound_event(frame_sound_state& sound, std::uint32_t kind);

}  // namespace tvl
