#pragma once

namespace tvl {

struct ostrel_flow;

// The first game's whole frame on the main thread, once per presented frame:
// the clock and inputs read once; on a session's first frame the start
// sounds and this cabinet's link presence; the link queue drained and, each
// second, the link status sent; the current mode's work; then what every
// mode shares (screen elements, live effects, fading skid marks, fog, the
// race flags the simulation thread reads). A mode word the first game does
// not use throws "Invalid game mode" after the link work.
//
// Never called with the game mutex held: the link and the services take it
// where they share data with the simulation thread.
void game_mode_tick(ostrel_flow& flow);

}  // namespace tvl
