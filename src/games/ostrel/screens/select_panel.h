#pragma once

#include <cstdint>

namespace tvl {

struct ostrel_flow;

// The track select panel of the first game's front end (mode 4): the track
// boards, an icon for every linked cabinet in the box of the track it chose,
// the chosen track's picture and number, the link light or "SOLO", the
// prompts, the 16-second select timer and the waiting texts. Main thread.

// Opens the panel (show) when it is closed, closes it (not show) when it is
// open; otherwise nothing.
void show_select_panel(ostrel_flow& flow, bool show);
bool select_panel_open();

// Where a linked cabinet's icon sits for a track choice, in 4:3 area units
// from the area's top-left corner: the track's box (left column tracks 0-3
// from the bottom up, right column 4 and up from the top down, 67 units a
// row) and the station's place in it (four a row, 14 apart, rows 24 apart).
struct station_icon_place {
    float x = 0.0f;
    float y = 0.0f;
};
station_icon_place station_icon_units(std::int32_t track, std::int32_t station);

}  // namespace tvl
