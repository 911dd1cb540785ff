#pragma once

#include <cstdint>
#include <memory>

#include "runtime/screen/screen_element.h"

namespace tvl {

struct ostrel_flow;

// The behaviours the track select panel, the car select panel and the name
// entry share: the wheel and pedal prompts, the "turn to choose" and "press
// select" texts, the select timer's digits, the darkening overlay and the
// transmission labels, and the waiting texts. They animate from the mode
// timer's milliseconds left at the frame's clock. Main thread.

std::unique_ptr<element_behaviour> make_swing_prompt_behaviour(const ostrel_flow& flow);
std::unique_ptr<element_behaviour> make_choose_text_behaviour(const ostrel_flow& flow);
// Parameter: digit group 6 in bits 4-7; bits 0-3 0 the tens, else the units;
// bits 12-15 the hiding rule (0 also once the transmission is chosen, 1 also
// while no linked cabinet is at car select, 3 placed 220 units down, 4 always).
std::unique_ptr<element_behaviour> make_select_timer_digit_behaviour(const ostrel_flow& flow);
// Parameter 0 the automatic label, 1 the manual label, 2 and 3 a darkening
// overlay (of the car select and of the track select).
std::unique_ptr<element_behaviour> make_choice_overlay_behaviour(const ostrel_flow& flow);
// Glyphs of the waiting texts: parameter 0 shown once the track is taken,
// 1 once the transmission is chosen.
std::unique_ptr<element_behaviour> make_wait_text_behaviour(const ostrel_flow& flow);

// The swing prompts' frame at `time_left_ms` on the timer: 0, 1, 2, 3, 2, 1,
// 0, 0, 0, 0, a step every 128 ms.
std::int32_t swing_frame(std::int64_t time_left_ms);

}  // namespace tvl
