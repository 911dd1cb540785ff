#pragma once

#include <array>
#include <string_view>
#include <cstdint>
#include <string>

#include "games/vennix/flow/race_memory.h"
#include "games/vennix/flow/screen_feed.h"

namespace tvl {

class overlay_draw_list;
struct vennix_flow;

// The race-start countdown's second, 0 once it has run out: 16 at 15000 ms,
// 1 down to -999 ms.
std::int32_t race_start_countdown_second(std::int64_t remaining_ms);
// The two-character text it shows ("16", " 1", or two blanks for 0).
std::string race_start_countdown_text(std::int32_t second);

// What the countdown asks of the music fader this frame.
struct music_fade_request {
    enum kind_t { none, fade_out, silence, fade_in, full } kind = none;
    float rate_per_ms = 0.0f;  // signed; fade_out and fade_in
};
music_fade_request race_start_music_fade(bool waiting, std::int64_t remaining_ms, bool music_selected,
                                         float current_gain);

// Carries a request out on the second game's music fader; `level` is what
// `full` sends (the selected stream's level for the radio channel).
class vennix_sound_calls;
void apply_music_fade(vennix_sound_calls& calls, const music_fade_request& request, std::uint8_t level);
// A music stream's level at full gain for the radio channel (the race start's
// fade-in and the radio button in a race): the stream's row level, scaled by
// the channel unless the row is fixed or the attract runs.
std::uint8_t radio_music_level_of_stream(std::int32_t stream, std::int32_t radio_channel, std::uint16_t state);

// Draws the countdown when not waiting and at most 15 s are left.
void draw_race_start_countdown(overlay_draw_list& list, bool waiting, std::int64_t remaining_ms);

// The cheat texts' visibility: 1 for the first 1.5 s after the stamp, then
// fading to 0 over one second.
float cheat_text_fade(double stamp_ms, double now_ms);
// The cheat message (race state): draws it, or drops it once it has faded.
void draw_cheat_message(overlay_draw_list& list, cheat_message& message, double now_ms, bool original_font);

// The radio's tune icon for 3 s after a channel change, in the race states.
void draw_tune_icon(overlay_draw_list& list, std::uint16_t state, std::int64_t now_ms, std::int32_t channel,
                    std::int64_t changed_ms);

// The join step's countdown colour by whole seconds left.
std::uint32_t join_countdown_colour(std::int32_t seconds);
void draw_join_countdown(overlay_draw_list& list, std::int64_t remaining_ms);

// The fast-time pages' track and variant, stepped by the view buttons.
struct fast_time_page {
    std::int32_t shown_track = 0;
    std::int32_t shown_variant = 0;
    std::int32_t saved_variant = 0;
};
// The buttons of one frame (view1, view2, view3, keypad "0" in the pressed
// mask). True when one was pressed: the caller then lengthens the step.
bool step_fast_time_page(fast_time_page& page, std::uint64_t pressed);
inline constexpr std::int64_t fast_time_page_extension_ms = 180000;

// "v0.7.1 <build>" of attract step 4.
std::string attract_version_text();
// The fixed seven-line block of attract step 4.
const std::array<std::string_view, 7>& attract_text_block();

// "Press gas" / "to start." at the foot of the attract screens.
void draw_start_prompt(overlay_draw_list& list, bool original_font);

// The frame's screens in their order, for the program's frame.
void draw_frame_screens(vennix_flow& flow);

}  // namespace tvl
