/*
 * Forwards each of these flow-state handlers to the matching step of flow.parts and keeps no state
 * of its own. flow.parts is not tested for null, so it has to be set before a handler runs.
 */
#include "games/vennix/flow/state_handlers.h"
#include "games/vennix/flow/vennix_flow.h"

namespace tvl {

void run_race_start_handler(vennix_flow& flow) { flow.parts->run_race_start(flow); }
void run_loading_state(vennix_flow& flow) { flow.parts->run_loading(flow); }
void run_countdown_state(vennix_flow& flow) { flow.parts->run_countdown(flow); }
void run_start_state(vennix_flow& flow) { flow.parts->run_start(flow); }
void run_racing_state(vennix_flow& flow) { flow.parts->run_racing(flow); }
void run_finished_state(vennix_flow& flow) { flow.parts->run_finished(flow); }
void run_results_state(vennix_flow& flow) { flow.parts->run_results(flow); }

}  // namespace tvl
