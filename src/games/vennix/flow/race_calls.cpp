#include "games/vennix/flow/race_calls.h"

#include "games/vennix/flow/attract_steps.h"
#include "games/vennix/flow/race_start_state.h"
#include "games/vennix/flow/split_time.h"

namespace tvl {

// The race start state, the movie players, the HUD model sets and the split
// times are the race loads' own; a test's calls may stand in for them.
void vennix_race_calls::run_race_start_state(vennix_flow& flow) { tvl::run_race_start_state(flow); }
void vennix_race_calls::release_movie_players(vennix_flow& flow) { tvl::release_movie_players(flow); }
void vennix_race_calls::set_race_hud_models(vennix_flow& flow, bool show) { tvl::set_race_hud_models(flow, show); }
void vennix_race_calls::show_split_time(vennix_flow& flow, std::int64_t t) { show_race_split_time(flow, t); }

vennix_race_calls& no_race_calls() {
    static vennix_race_calls none;
    return none;
}

}  // namespace tvl
