#pragma once

#include <cstdint>

#include "runtime/screen/element_group.h"

namespace tvl {

struct ostrel_flow;

// The movie screen of an attract step (nothing while a movie runs): a new
// scene with the attract pictures, movie 1..5 started, a hidden backdrop with
// the start prompt chained behind it.
void show_prompt_screen(ostrel_flow& flow, std::int32_t movie);
// Takes it down with its prompt and destroys the movie player (nothing when
// it is down).
void hide_prompt_screen(ostrel_flow& flow);

// Chains a start prompt behind the last element of `group`, so that taking
// the group off the screen takes the prompt too: START (or its picture in
// the picture language), JOIN NOW while a linked cabinet is at track select,
// and the two seconds-left digits. `join` (0 everywhere in the game) goes to
// the START element's parameter; `reset_count` restarts the overlay text
// count.
void show_start_prompt(ostrel_flow& flow, const screen_element_group& group, std::int64_t join, bool reset_count);

}  // namespace tvl
