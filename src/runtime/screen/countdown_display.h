#pragma once

#include <cstdint>

namespace tvl {

class game_clock;

// What the running game does around the shared race-start countdown: each
// game sets its own cues at session start and clears them at teardown, so the
// countdown picture lives once and neither game reaches into the other.
class countdown_cues {
public:
    virtual ~countdown_cues() = default;
    // A new digit (3, 2 or 1) went up whose sound has not played yet.
    virtual void digit_shown(std::int32_t state) = 0;
    // The countdown's first frame, after the digit's sound. `fresh_three`: it
    // opens on 3 and the 3 had not sounded before this frame (a countdown
    // shown again without being taken down is not fresh).
    virtual void countdown_opened(std::int32_t state, bool fresh_three) {
        (void)state;
        (void)fresh_three;
    }
};

// When the countdown on screen began; the second game's race code reads it.
struct countdown_marks {
    double start_ms = 0.0;     // the session time of the first frame
    std::uint8_t started = 0;  // set by that frame; the game's race code clears it
};

// The running game's cues; nullptr runs the countdown silently.
void set_countdown_cues(countdown_cues* cues);

// Called every frame of a race-start countdown. On: shows the zooming digit
// of `race_globals.countdown_seconds` (3, 2 or 1) in the middle of the 4:3
// area, replaced when the number changes and restarted when its zoom ends
// first, and plays each digit's sound once. Any other number shows nothing.
// Off: takes the digit down and forgets which sound played last.
void show_countdown(bool on);
// The same on a given clock (its session time).
void show_countdown(bool on, const game_clock& clock);

// Frees the countdown record and its element; the session teardown calls it
// while the element list and the renderer still live.
void release_countdown();

countdown_marks& countdown_started();
// The digit whose sound played last, -1 when none.
std::int32_t countdown_sound_state();

}  // namespace tvl
