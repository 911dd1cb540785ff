#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "assets/asset_refs.h"
#include "games/vennix/flow/front_end_state.h"
#include "runtime/text/text_writer.h"

namespace tvl {

class overlay_draw_list;
struct keypad_state;
struct vennix_flow;

// Shared drawing routines of the second game's selection screens (also used
// by the race screens for the stats block and the option icons). Every one
// appends quads or text to the overlay list; times are game-clock ms.

// An arc band of 8 quads around (320, 240) from angle `start` to `end` (0
// up, positive to the right) between two radii. Kind 0 spans the texture's
// width from start to end, kind 1 reversed; kind 3 its second half, kind 2
// that half reversed. v runs from 0 at the outer radius to 254.5 x fraction.
void add_ring_arc(overlay_draw_list& list, texture_ref texture, std::int32_t kind, std::uint32_t colour, float start,
                  float end, float inner, float outer, float fraction);

// The multi-tap letter being composed (name entry) at the writer's pen and,
// while bit 8 of `now_ms` is set, the colour-cycling cursor box.
void draw_pending_key_char(overlay_draw_list& list, const text_writer& writer, const keypad_state& keypad,
                           std::int64_t now_ms);

// Message ids of the six cabinet-button hints: view 1, view 2, view 3,
// radio, reverse, abort; no_message (255) for none.
using button_labels = std::array<std::uint32_t, 6>;
// The cabinet buttons, lit as the lamps show them (reverse while held), with
// their labels in colour cycles.
void draw_button_panel(overlay_draw_list& list, const selection_textures& textures, std::uint64_t held,
                       std::uint64_t lamps, const button_labels& labels, std::int64_t now_ms);

// A looping picture animation: a step each 33 ms, restarted after 10 s.
struct hint_animation {
    std::int64_t start_ms = 0;
    std::int32_t steps = 0;
    std::int32_t position = 0;
    bool downwards = false;
};
// The steering-wheel hint with "Turn wheel" / "to choose.".
void draw_wheel_hint(overlay_draw_list& list, const selection_textures& textures, hint_animation& animation,
                     bool arcade, std::int64_t now_ms);
// Advances the wheel hint's animation; the frame 0-9 to show.
std::int32_t step_wheel_hint(hint_animation& animation, std::int64_t now_ms);
// Advances the pedal hint's animation (down to -32 before it turns); the
// frame 0-9 to show.
std::int32_t step_pedal_hint(hint_animation& animation, std::int64_t now_ms);

// The keypad picture centred at (x, y) with `number`'s digits as dashes on
// it; alpha below 1 fades both.
void draw_keypad_picture(overlay_draw_list& list, const selection_textures& textures, std::string_view number,
                         float x, float y, float scale, float alpha);

// The race options as icons (catch-up, drones, feedback strength) from a
// station's flags; options at their defaults show only while `slide` is above
// 0 and after a non-default one was shown.
struct option_icon_state {
    bool shown = false;
};
void draw_option_icons(overlay_draw_list& list, const selection_textures& textures, option_icon_state& state,
                       std::uint16_t flags, std::uint32_t colour, float x, float y, float slide, float size);

// What the stats block shows of one station.
struct station_stats {
    std::int16_t chosen_track = -1;
    std::uint32_t best_race_ms = 0;
    std::uint32_t best_lap_word = 0;
    std::uint16_t wins = 0;
    std::int32_t mileage = 0;
    // The current player's coins on the chosen track (-1: no player).
    std::int32_t coins = -1;
    bool linked = false;
    // The fastest race and lap of the chosen track's score lists (0 none).
    std::int32_t fastest_race_ms = 0;
    std::int32_t fastest_lap_ms = 0;
    // This race set new bests (slot 0 only).
    bool new_best_race = false;
    bool new_best_lap = false;
};
// A station's stats of the flow: slot 0 from the signed-in player's bests,
// the others from their station records.
station_stats gather_station_stats(vennix_flow& flow, std::int32_t slot);
// Best race time, best lap, coins or wins, and mileage, offset by (dx, dy)
// in 512 x 384 units.
void draw_player_stats_block(overlay_draw_list& list, const station_stats& stats, float dx, float dy,
                             std::int64_t now_ms);

// The same for a station of the flow at this frame's clock.
void draw_player_stats_block(vennix_flow& flow, overlay_draw_list& list, std::int32_t slot, float dx, float dy);

// Another present station takes part: it is in a race mode, not solo, and
// has chosen this cabinet's track (the "Linked" variant of the bests).
bool race_is_linked(vennix_flow& flow);

}  // namespace tvl
