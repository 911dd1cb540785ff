/*
 * Connects the flow's virtual parts to the free functions that do the work, passing the flow
 * through so that state stays there and none is kept here. Where a member and its free function
 * share a name, the tvl:: prefix is essential: without it, lookup would stop at the class and find
 * the member itself, so run_race would call itself without end. A few members also fix an argument
 * the interface doesn't offer, or drop one the function doesn't need.
 */
#include "games/ostrel/flow/program_flow_parts.h"

#include "games/ostrel/cars/car_effects.h"
#include "games/ostrel/flow/attract_demo_race.h"
#include "games/ostrel/flow/front_end_modes.h"
#include "games/ostrel/flow/name_entry.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/flow/race_flow.h"
#include "games/ostrel/screens/logo_screen.h"
#include "games/ostrel/screens/attract_screens.h"
#include "games/ostrel/screens/game_over_screen.h"
#include "games/ostrel/screens/movie_player.h"
#include "games/ostrel/screens/prompt_screens.h"
#include "games/ostrel/race/race_setup.h"
#include "games/ostrel/world/world_objects.h"
#include "runtime/race_globals.h"

namespace tvl {

void program_flow_parts::run_track_select(ostrel_flow& flow) { tvl::run_track_select(flow); }

void program_flow_parts::run_car_select(ostrel_flow& flow) { tvl::run_car_select(flow); }

void program_flow_parts::play_attract_movie(ostrel_flow& flow, std::int32_t movie, bool loop) {
    play_ostrel_movie(flow, movie, false, loop);
}

// The flow's logo is always the game-start kind; the interface gives callers no other choice.
void program_flow_parts::show_logo_screen(ostrel_flow& flow) { tvl::show_logo_screen(flow, logo_kind::game_start); }

void program_flow_parts::attract_sequence(ostrel_flow& flow, std::int32_t step, bool show) {
    show_attract_screen(flow, step, show);
}

bool program_flow_parts::run_attract_demo_race(ostrel_flow& flow, bool on, bool with_sound, std::int32_t track) {
    return tvl::run_attract_demo_race(flow, on, with_sound, track);
}

void program_flow_parts::game_over_screen(ostrel_flow& flow, bool show) { tvl::game_over_screen(flow, show); }

void program_flow_parts::run_name_entry(ostrel_flow& flow) { tvl::run_name_entry(flow); }

void program_flow_parts::run_preparing(ostrel_flow& flow) { tvl::run_preparing(flow); }

void program_flow_parts::run_countdown(ostrel_flow& flow) { tvl::run_countdown(flow); }

void program_flow_parts::run_race_start(ostrel_flow& flow) { tvl::run_race_start(flow); }

void program_flow_parts::run_race(ostrel_flow& flow) { tvl::run_race(flow); }

// The flow goes unused because the free function takes no arguments.
void program_flow_parts::stop_race_engine_sounds(ostrel_flow&) { tvl::stop_race_engine_sounds(); }

void program_flow_parts::release_race_scene(ostrel_flow& flow) { tvl::release_race_scene(flow); }

void program_flow_parts::run_live_effects(ostrel_flow& flow) {
    // Linked object states are applied first, then the effects run on this frame's clock reading
    // rather than a fresh one.
    apply_linked_object_states();
    tvl::run_live_effects(flow.now_ms);
}

}  // namespace tvl
