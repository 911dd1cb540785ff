#pragma once

#include <cstdint>

namespace tvl {

class overlay_draw_list;
class race_display_effects;
struct race_view;

// The second game's 2-D race display for one frame, called in every game
// state: in the race states the lap list, clock and pre-race lines, then
// either the race's gauges, place, standings and signs or, once the player
// has finished, the results overlay; each race display fades in over 125 ms.
void draw_race_hud_text(overlay_draw_list& list, const race_view& view, race_display_effects& effects);

// The pieces it draws after the region texts (also called by the tests).
void draw_place_and_leader(overlay_draw_list& list, const race_view& view, race_display_effects& effects);
void draw_side_standings(overlay_draw_list& list, const race_view& view);
void draw_wrong_way_sign(overlay_draw_list& list, const race_view& view, race_display_effects& effects);
void draw_lap_time_popup(overlay_draw_list& list, const race_view& view);
void draw_coin_counter(overlay_draw_list& list, const race_view& view, race_display_effects& effects);
// The results overlay, in place of the race display once it is shown.
void draw_results_overlay(overlay_draw_list& list, const race_view& view, race_display_effects& effects);

// The results' message triple (ids 69-116), or 255s for none; `clutch` tells
// whether the clutch hint was chosen.
struct results_messages {
    std::uint32_t first = 255;
    std::uint32_t second = 255;
    std::uint32_t third = 255;
    bool clutch = false;
};
results_messages choose_results_messages(const race_view& view);

// The mileage marks the results celebrate.
inline constexpr std::int32_t mileage_marks[8] = {100, 200, 400, 1000, 1500, 2500, 5000, 10000};

}  // namespace tvl
