#include "games/ostrel/flow/pending_flow_parts.h"

#include "games/ostrel/flow/ostrel_flow.h"

namespace tvl {

void pending_flow_parts::attract_sequence(ostrel_flow& flow, std::int32_t step, bool show) {
    flow.state.attract.shown_step = show ? step : attract_step_none;
}

}  // namespace tvl
