#pragma once

namespace tvl {

struct ostrel_flow;

// The car select panel of the first game's front end (mode 6) over the
// showroom: the gauges of the car under the wheel, the drones, wheel-force
// and danger labels, the transmission labels, the prompts and select timer,
// the waiting text and the invisible element that drives the turntable.
// Main thread.

// Opens the panel (show) when it is closed, closes it (not show) when it is
// open; otherwise nothing.
void show_car_select_panel(ostrel_flow& flow, bool show);
bool car_select_panel_open();

}  // namespace tvl
