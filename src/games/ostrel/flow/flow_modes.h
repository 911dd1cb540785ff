#pragma once

namespace tvl {

struct ostrel_flow;

// The modes the flow runs itself, one call per frame of the mode.
void run_attract(ostrel_flow& flow);           // 0
// The attract tune started again (the settings' music player was turned off
// while the attract mode ran); nothing while the attract music is off.
void resume_attract_music(ostrel_flow& flow);
void run_finished(ostrel_flow& flow);          // 9
void run_game_over(ostrel_flow& flow);         // 10
void run_back_to_attract(ostrel_flow& flow);   // 11

// The common tail's fog (one call per frame, after the mode's work).
void apply_fog_mode(ostrel_flow& flow);

}  // namespace tvl
