/*
 * Turns the tick counter into a bounded time step and scales it by the car's rate, with
 * `last_tick_time` carried from call to call.
 */
#include "runtime/car_physics/car_time_step.h"

namespace tvl {

namespace {

constexpr double tick_seconds = 1e-5;
constexpr float longest_step = 0.1f;
constexpr float shortest_step = 0.001f;

}  // namespace

void take_time_step(car_state& car, std::int64_t ticks) {
    float dt = static_cast<float>(static_cast<double>(ticks - car.last_tick_time) * tick_seconds);
    if (dt > longest_step) dt = longest_step;
    // A counter that stood still or ran backwards also ends up with the shortest step.
    if (!(dt >= shortest_step)) dt = shortest_step;
    car.last_tick_time = ticks;
    const double surface = static_cast<std::uint16_t>(car.surface_param[0]);
    // A surface value of 3 raises the rate by about a fifth.
    car.rate = static_cast<float>(static_cast<double>(car.time_scale) * car.time_factor * (1.0 + 0.06667 * surface));
    car.dt_input = dt * car.rate;
}

}  // namespace tvl
