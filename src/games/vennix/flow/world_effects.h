#pragma once

#include <cstdint>

#include "runtime/fading_quads.h"

namespace tvl {

struct vennix_flow;

// The world's fading road marks of the second game: its car effects take
// nodes here and hand them over to fade; the frame fades them.
inline fading_quads vennix_skid_fades{fading_quads::capacity};

// The HUD's sideways shake: car 0's shake value / 6000 while the style asks
// for it and the race runs (states 8, 9 and 10); 0 otherwise.
float hud_shift_of(std::uint16_t state, bool hud_shake_on, float shake);

// The frame's world effects after the sound phase: the fading marks, the
// fog and the HUD shake.
void run_vennix_world_effects(vennix_flow& flow);

}  // namespace tvl
