/*
 * Works out the drawn pose of the joined cars for one moment. A car run here is advanced from its
 * physics fields, with the result written only to its view fields; another car is handed to the
 * caller's function. In both cases the compression offsets are extended along their rate.
 */
#include "runtime/car_pose_extrapolation.h"

#include "runtime/orientation.h"

namespace tvl {

namespace {

bool run_here(const car_state& car, std::size_t slot) { return slot == 0 || car.drone_flag != 0; }

// The stamps are subtracted as 64-bit integers first, since a float of a large tick count would
// lose the small difference: 500 ticks at rate 1 give 0.005 s.
float seconds_since(std::int64_t ticks, std::int64_t stamp, float rate) {
    return rate * static_cast<float>(static_cast<double>(ticks - stamp) * 1e-5);
}

}  // namespace

void extrapolate_joined_cars(std::int64_t ticks, remote_car_flight fly) {
    for (std::size_t slot = 0; slot < race_cars_used; ++slot) {
        car_state& car = car_states[slot];
        if (car.joined == 0) continue;
        if (!run_here(car, slot)) {
            const float f = seconds_since(ticks, car.snapshot_time, car.snapshot_rate);
            // Without a flight function only the compression offsets of such a car are updated.
            if (fly != nullptr) fly(car, f);
            for (std::size_t w = 0; w < 4; ++w)
                car.view_compression_offset[w] = car.snapshot_compression_neg[w] + f * car.snapshot_compression_rate[w];
            continue;
        }
        const float f = seconds_since(ticks, car.last_tick_time, car.rate);
        car.view_velocity = car.world_velocity;
        for (std::size_t a = 0; a < 3; ++a) car.view_position[a] = car.position[a] + car.world_velocity[a] * f;
        // A turn of a copy: the car's own orientation (and its count to the
        // next re-orthonormalising) stays the simulation's.
        orientation turned = car.orientation;
        rotate_orientation({car.ang_vel[0] * f, car.ang_vel[1] * f, car.ang_vel[2] * f}, turned);
        car.view_orientation = turned.matrix;
        car.view_compression = car.compression;
        for (std::size_t w = 0; w < 4; ++w)
            car.view_compression_offset[w] = car.compression_neg[w] + f * car.compression_rate[w];
    }
}

}  // namespace tvl
