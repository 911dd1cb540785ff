#pragma once

namespace tvl {

struct ostrel_flow;

// The music banner of a race: the "CDPLAYER" picture and the number of the
// tune that plays, for three seconds after the race starts and after each
// radio press that changes the tune. Main thread.

// Builds the banner at the first call of a race (racing mode only, and not
// over an attract movie's picture), then shows it for 3000 ms from now.
void build_cd_player_hud(ostrel_flow& flow);
// Takes the banner off the screen (the game-over screen).
void remove_cd_player_hud();

}  // namespace tvl
