/*
 * Runs one pass of the attract: it takes over a pending step, sends the wheel a weak centring
 * force and then hands the frame to the attract part.
 */
#include <algorithm>

#include "games/vennix/flow/state_handlers.h"
#include "games/vennix/flow/vennix_flow.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {
constexpr float centring_limit = 20.0f;
constexpr float centring_scale = 1.0f / 127.0f;
constexpr float rate_scale = -1.0f / 2048.0f;
}  // namespace

float attract_wheel_force(std::int16_t steering, float rate, bool mirrored) {
    // An arithmetic shift: -s >> 5 rounds towards minus infinity.
    const std::int32_t pull = (-static_cast<std::int32_t>(steering)) >> 5;
    // Steering 100 gives -100 >> 5 = -4, about -0.031 after scaling, while -100 gives 3. The limit
    // of 20 keeps the result within 20/127, about 0.157.
    float f = std::clamp(static_cast<float>(pull) + rate * rate_scale, -centring_limit, centring_limit);
    f = std::clamp(f * centring_scale, -1.0f, 1.0f);
    return mirrored ? -f : f;
}

void run_attract_state(vennix_flow& flow) {
    attract_memory& attract = flow.state.attract;
    if (attract.pending_step != 0) {
        attract.step = attract.pending_step;
        attract.pending_step = 0;
    }
    const bool mirrored = race_globals.mirrored_track.load() != 0;
    flow.services->set_wheel_force(
        attract_wheel_force(flow.inputs.steering_position, flow.inputs.steering_rate, mirrored));
    flow.parts->run_attract(flow);
}

}  // namespace tvl
