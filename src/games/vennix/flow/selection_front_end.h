#pragma once

#include <array>
#include <cstdint>

namespace tvl {

struct vennix_flow;

// Per car (0-11) and paint job (0-7): the selection texture of its icon;
// 255 none. The twelfth row has none.
extern const std::array<std::array<std::uint8_t, 8>, 12> car_icon_table;

// The car announcement of each car item.
extern const std::array<std::int32_t, 12> car_announcement_cues;

// The force that pulls the wheel to the centre of the nearest of n items
// (or towards `target` when `towards` is set), -64..64 before scaling.
float detent_pull(float pos, std::int32_t n, std::int32_t target, bool towards);

// States 4 to 6 after the selection prologue: the wheel detents, view2's
// sign-in, the sub-state's handler and the common selection work.
void run_selection_front_end(vennix_flow& flow);

// The sign-in handlers (sub-states 9, 7 and 6); true when the frame's front
// end work ends with them.
bool run_sign_in_prompt(vennix_flow& flow);
bool run_text_entry(vennix_flow& flow);

// The choice handlers (sub-states 0, 2 and 3); true when the frame's front
// end work ends with them.
bool run_track_choice(vennix_flow& flow);
bool run_car_choice(vennix_flow& flow);
bool run_gearbox_choice(vennix_flow& flow);
// What follows the handlers: view buttons, track bests, preview movies and
// the keypad sign-in step.
void run_common_selection_work(vennix_flow& flow);

// State 7: the guest's keypad sign-in only.
void run_guest_keypad_sign_in(vennix_flow& flow);

}  // namespace tvl
