#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/fading_quads.h"
#include "runtime/game_math.h"

namespace tvl {

// Everything the first game's flow keeps from one frame to the next, main
// thread only. Each session start replaces it with `flow_state{}`, so nothing
// survives a game switch by accident. Words the simulation thread reads are
// not here: they live in race_globals and ostrel_flags.

// Attract steps with a meaning of their own.
inline constexpr std::int32_t attract_step_advance = 0;   // advance at once
inline constexpr std::int32_t attract_step_last = 27;     // 1..27: the sequence
inline constexpr std::int32_t attract_step_game_start = 29;  // the logo screen of a game being started
inline constexpr std::int32_t attract_step_join = 30;     // another cabinet is at track select
inline constexpr std::int32_t attract_step_name_entry = -1;  // the name entry is starting
inline constexpr std::int32_t attract_step_none = -1;     // as the shown step: nothing shown

inline constexpr std::int16_t demo_track_unset = -2;

// The last attract demo race that was skipped because it could not be set
// up or run: its track and why (the failure's own text). Kept for the
// screens that tell the player; the log has it too.
struct demo_race_skip {
    std::int16_t track = -1;  // -1: none skipped this session
    std::string reason;
    std::int64_t at_ms = 0;
};

struct attract_state {
    std::int32_t step = 20;  // where each session starts
    std::uint8_t cycle = 0;  // times the sequence wrapped from 27 to 1
    // The step whose screen is up; written by the attract screens.
    std::int32_t shown_step = attract_step_none;
    std::int64_t radio_press_ms = 0;  // when radio was last pressed
    std::uint8_t tune = 0;            // the attract tune (music numbers 8 + tune)
    // The live flag and the setting it takes at every race end.
    std::uint8_t music_on = 1;
    std::uint8_t music_setting = 1;
    // The attract demo race is running (set up, or its set-up failed);
    // cleared by every attract screen call, by its end and when a game starts.
    std::uint8_t demo_race_prepared = 0;
    // Its race data loaded, so it may be ticked; cleared with the flag above.
    std::uint8_t demo_race_loaded = 0;
    // The track of the last demo race (demo_track_unset before the first).
    std::int16_t last_demo_track = demo_track_unset;
    demo_race_skip last_skip;
};

// The two attract sound timers (ms of the game clock, 0 = not armed).
struct attract_sound_timers {
    std::int64_t game_over_sound_ms = 0;
    std::int64_t music_restart_ms = 0;
};

struct name_entry_state {
    std::uint8_t active = 0;       // the attract mode runs the name entry
    std::uint8_t first_frame = 0;  // cleared by the name entry after its first frame
    // The name typed so far (8 characters and a NUL) and the wheel's strip.
    std::array<char, 9> name{};
    std::int16_t length = 0;
    std::int16_t letters_left = 6;  // characters that still restart the entry timer
    std::int16_t highlight = 12;    // index into the name alphabet
    std::int16_t strip_first = 8;   // the nine visible characters
    std::int16_t strip_last = 16;
    std::int16_t wheel_slot = 5;    // 0 scroll left, 1..9 a visible character, 10 scroll right
    std::int16_t last_scroll_step = 0;  // the letter strip's shared slide
    std::int16_t scroll_step = 0;       // this frame's slide of every letter
    std::int64_t scroll_ms = 0;
    std::int64_t scroll_interval_ms = 50;
    std::uint8_t scroll_left = 0;   // the wheel is in a scroll zone that can still scroll
    std::uint8_t scroll_right = 0;
    std::uint8_t prefill_done = 0;  // the remembered name was copied in this entry
};

// The fog zone the viewed car is in, chosen each frame by the race update.
struct fog_zone {
    bool active = false;
    std::int16_t level_code = 0;  // below 1000: a ground fog; 1000 and up: fades with distance
    vector3 position{};           // simulation axes
    float radius = 0.0f;
};

// What the fog step applied last, so that nothing is rebuilt while it holds.
enum class fog_source : std::uint8_t { none, track_row, zone, faded_row };

struct fog_memory {
    std::int32_t applied_mode = 0;
    fog_source source = fog_source::none;
    std::int32_t row = -1;  // track fog row of the track and faded rows
    float level = 0.0f;     // zone level, or the fade level of a faded row
    float density = 0.0f;
    std::uint8_t colour_kind = 0;  // zones: 0 black, 1 the haze colour
};

// The front end's memory between frames (the choices themselves are in
// ostrel_choices, where the panels read them).
struct ostrel_front_end_memory {
    // The asynchronous loads the logo screen started (0 none pending).
    std::uint32_t model_request = 0;
    std::uint32_t colour_request = 0;
    std::uint32_t race_request = 0;
    // Per showroom car the texture sets of its colours, in colour order.
    std::array<std::vector<std::int32_t>, 12> colour_rows;

    // -1 until track select's first frame has set the choosing up.
    std::int16_t last_track_sent = -1;
    std::uint8_t last_solo_sent = 0;
    std::int64_t track_detent_ms = 0;  // the wheel detents' last frames
    std::int64_t car_detent_ms = 0;
    std::int64_t transmission_detent_ms = 0;
    std::int64_t track_announce_ms = 0;  // 0 none due
    std::int16_t join_count = 0;        // other cabinets seen on this track
    std::int32_t linked_cabinet_count = 0;
    std::uint32_t status_mask = 0;      // the cabinets last seen choosing
    std::int64_t proposal_sent_ms = 0;  // the group negotiation's clocks
    std::int64_t round_start_ms = 0;
};

// The first game keeps 98 skid-mark segments.
inline constexpr std::size_t skid_segment_count = 98;

struct flow_state {
    // Set by the first tick of a session, after its one-time sound and link work.
    std::uint8_t tick_started = 0;
    std::int64_t last_link_status_ms = 0;
    attract_state attract;
    attract_sound_timers sound_timers;
    name_entry_state name_entry;
    // The race scene is being let go (set when the game-over screen ends).
    std::uint8_t scene_release_pending = 0;
    ostrel_front_end_memory front_end;

    fog_zone zone;
    fog_memory fog;
    // Skid marks that have ended fade out through these.
    fading_quads skid_fades{skid_segment_count};
};

}  // namespace tvl
