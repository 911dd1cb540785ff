/*
 * Carries a car from one place to its respawn place over a raised middle point. The pose is worked
 * out afresh from the flight time at each call, so no progress is stored between calls.
 */
#include "runtime/car_physics/respawn_flight.h"

#include <algorithm>
#include <cmath>

#include "runtime/car_physics/car_pose.h"

namespace tvl {

vector3 respawn_lift_point(const vector3& from, const vector3& to) {
    vector3 lift;
    float d2 = 0.0f;
    for (std::size_t a = 0; a < 3; ++a) {
        lift[a] = (from[a] + to[a]) * 0.5f;
        d2 += (to[a] - from[a]) * (to[a] - from[a]);
    }
    // Places 400 ft apart give a lift of 50 ft, and from 800 ft on it stays at 100.
    lift[2] -= std::min(std::sqrt(d2) / 8.0f, 100.0f);
    return lift;
}

void place_on_respawn_flight(car_state& car, const vector3& from, const vector3& lift, std::int64_t t) {
    vector3 p;
    if (t >= respawn_lift_ms) {
        // Runs from 0 at 750 ms to 1 at 1500 ms without a clamp, so `t` must stay within the
        // flight.
        const float s = static_cast<float>(t - respawn_lift_ms) / static_cast<float>(respawn_lift_ms);
        for (std::size_t a = 0; a < 3; ++a) p[a] = lift[a] + (car.respawn_position[a] - lift[a]) * s;
    } else {
        const float f = static_cast<float>(t) / static_cast<float>(respawn_lift_ms);
        // Squaring makes the car start gently: at 375 ms it has covered a quarter of the way.
        const float s = f * f;
        for (std::size_t a = 0; a < 3; ++a) p[a] = from[a] + (lift[a] - from[a]) * s;
        quaternion q;
        for (std::size_t i = 0; i < 4; ++i)
            q[i] = car.crash_quaternion[i] + (car.respawn_quaternion[i] - car.crash_quaternion[i]) * s;
        // The blended quaternion is generally not of unit length, which the division inside
        // matrix_from_quaternion makes up for.
        set_orientation_matrix(car.orientation, matrix_from_quaternion(q));
    }
    car.position = p;
    for (std::size_t a = 0; a < 3; ++a) car.position_split[a] = {p[a], 0.0f};
}

}  // namespace tvl
