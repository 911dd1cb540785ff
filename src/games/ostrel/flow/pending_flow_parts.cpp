/*
 * Keeps the attract step on record, tears the race scene down once per request, and runs the live
 * effects on the clock reading taken for this frame.
 */
#include "games/ostrel/flow/pending_flow_parts.h"

#include "games/ostrel/cars/car_effects.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/race/race_setup.h"
#include "games/ostrel/world/world_objects.h"
#include "runtime/race_globals.h"

namespace tvl {

void pending_flow_parts::attract_sequence(ostrel_flow& flow, std::int32_t step, bool show) {
    flow.state.attract.shown_step = show ? step : attract_step_none;
}

void pending_flow_parts::release_race_scene(ostrel_flow& flow) {
    // The flag is cleared before the work, so further calls do nothing until it is 1 again.
    if (flow.state.scene_release_pending != 1) return;
    flow.state.scene_release_pending = 0;
    race_globals.explorer_race = 0;
    release_race_cars();
}

void pending_flow_parts::run_live_effects(ostrel_flow& flow) {
    apply_linked_object_states();
    tvl::run_live_effects(flow.now_ms);
}

}  // namespace tvl
