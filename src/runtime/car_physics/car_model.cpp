/*
 * Advances one car by one time step: driver input becomes engine, clutch and brake torque, these
 * and the road contact become tyre forces, and the summed forces move the body. step_car_model
 * runs the stages in a fixed order, and they communicate through car_state fields rather than
 * return values. Several early stages therefore read the previous step's results, such as the
 * total force, tyre loads and driven wheel speed, until later stages overwrite them. The two games
 * share the drivetrain and integration but differ in brakes, wheel forces, drag, yaw help and
 * force fields.
 */
#include "runtime/car_physics/car_model.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "runtime/car_damage_bits.h"
#include "runtime/car_physics/car_pose.h"
#include "runtime/car_physics/engine_torque.h"
#include "runtime/car_physics/wheel_frames.h"
#include "runtime/car_physics/wheel_step.h"
#include "runtime/game_math.h"
#include "runtime/vector_ops.h"

namespace tvl {

namespace {

constexpr std::uint8_t second_game = 2;
// Surface types held per wheel in surface_type. They are distinct: no_road selects the
// reduced-grip drivetrain and drag rules, off_ground decides whether the car counts as airborne.
constexpr std::int32_t no_road = 1;
constexpr std::int32_t off_ground = 6;
constexpr double rad_per_s_to_rpm = 9.549296585513721;
constexpr float stall_guard = 10.471975511965976f;      // 100 rpm
constexpr float clutch_open_speed = 157.07963267948966f;  // 1500 rpm
constexpr float clutch_full_speed = 314.1592653589793f;   // 3000 rpm
constexpr float clutch_ramp = 0.006366197723675813f;      // 1 / (3000 - 1500 rpm)
constexpr float vennix_idle_speed = 104.71976f;           // 1000 rpm
constexpr float vennix_engine_ramp_ms = 1333.3333f;
constexpr float automatic_torque_share = 0.925f;
constexpr float speed_cap = 1000.0f;
// Indexed by the 4-bit mask of wheels that raised the bump level in crash_rules, bit w standing
// for wheel w.
constexpr std::array<std::int16_t, 16> bump_sounds{0, 64, 448, 0, 192, 128, 0, 64, 320, 0, 384, 448, 256, 192, 320, 0};
// Indexed by the low two bits of car_variant; used for first-game cars whose drone_flag is zero.
constexpr std::array<float, 4> yaw_assist_gain{1200.0f, 600.0f, 100.0f, 0.0f};

void add_to(vector3& a, const vector3& b) {
    for (std::size_t i = 0; i < 3; ++i) a[i] += b[i];
}

// Gear -1 maps to entry 0, neutral to 1 and fourth gear to 5; the clamp keeps an out-of-range gear
// inside the table.
float gear_ratio_of(const car_state& car, std::int32_t gear) {
    const std::int32_t index = std::clamp(gear + 1, 0, static_cast<std::int32_t>(car.gear_ratios.size()) - 1);
    return car.gear_ratios[static_cast<std::size_t>(index)];
}

// The torque table's load: throttle x 128, truncated.
std::int32_t throttle_load(float throttle) { return saturate_int16(static_cast<double>(throttle * 128.0f)); }

// Only a zero state is raised, so a crash state already set to another value is kept.
void mark_crashed(car_state& car, bool immune) {
    if (!immune && car.crashed == 0) car.crashed = 1;
}

bool all_wheels(const car_state& car, std::int32_t type) {
    return std::all_of(car.surface_type.begin(), car.surface_type.end(), [&](std::int32_t t) { return t == type; });
}

// Turns the raw inputs, where 4096 is full travel, into pedal and steering values. It must run
// before the drivetrain stages; throttle is written here only when the race is finished or
// stopping.
void pedals_and_steering(car_state& car, const car_model_context& ctx, bool vennix) {
    const float dt = car.dt;
    const float steer = static_cast<float>(car.steering_input) * car.steer_scale / 4096.0f;
    car.steer_angle = vennix ? std::atan(steer) : steer;
    car.clutch_pedal = static_cast<float>(car.clutch_input) / 4096.0f;

    if (ctx.finished || ctx.race_stopping) {
        // The brake closes the remaining gap to 1 by a fixed fraction per unit of time, whatever
        // the step length. With dt 0.005 the exponent is 1, so a finished car at pedal 0.5 goes to
        // 1 - 0.99 x 0.5 = 0.505. It builds on the pedal value left by the last step, so
        // brake_input is ignored here.
        const double keep = ctx.finished ? 0.99 : 0.999;
        car.brake_pedal = static_cast<float>(1.0 - std::pow(keep, 200.0 * dt) * (1.0 - car.brake_pedal));
        car.clutch_pedal = 1.0f;
        car.throttle = 0.0f;
    } else {
        car.brake_pedal = static_cast<float>(car.brake_input) / 4096.0f;
    }
    // Ends the gradual approach above, which would otherwise come ever closer to 1 without
    // settling on it.
    if (car.brake_pedal > 0.99f) car.brake_pedal = 1.0f;

    car.transmission_mode = car.transmission_request;
    // Only mode 0 takes the requested gear directly; in mode 1 automatic_gearbox chooses later in
    // the step.
    if (car.transmission_mode == 0) car.gear = car.gear_request;
    car.gear_request_seen = car.gear_request;
    // The countdown overrides the pedals and gear set above, so it has to come after them.
    if (ctx.game_mode == countdown_game_mode) {
        car.gear = 0;
        car.clutch_pedal = 1.0f;
        car.brake_pedal = 1.0f;
    } else if (car.gear < -1 || car.gear > 4) {
        car.gear = 0;
    }
    car.ignition = car.ignition_input;
    car.starter = car.starter_input;
    car.crash_limit = static_cast<std::int32_t>(car.crash_limit_input) * 100;
}

// Raises the crash state from speed, force, contact, spin or a roof landing. It runs after
// step_car_model has applied the crashed-car pedal override, so a crash found here changes the
// pedals from the next step on.
void crash_rules(car_state& car, const car_model_context& ctx, bool vennix) {
    const bool immune = ctx.crash_immunity && car.player_slot == 0;
    const float dt = car.dt;
    const float vsum = car.velocity[0] + car.velocity[1] + car.velocity[2];
    if (std::fabs(vsum) > (vennix ? 600.0f : 400.0f)) mark_crashed(car, immune);

    // Exponential smoothing of last step's force, since sum_forces_and_torques has not yet run.
    // The weight is 0.25 at dt 0.005 and is capped at 0.5 from dt 0.01 upwards. The second game
    // smooths the force's length, the first the sum of its components.
    const float k = std::min(0.5f, 50.0f * dt);
    const float push = vennix ? std::sqrt(dot(car.force, car.force)) : car.force[0] + car.force[1] + car.force[2];
    car.accel_smoothed = k * push + (1.0f - k) * car.accel_smoothed;
    if (std::fabs(car.accel_smoothed) > static_cast<float>(car.crash_limit)) {
        mark_crashed(car, immune);
        // Starting again from zero keeps the same peak from tripping the limit again on the
        // following steps.
        car.accel_smoothed = 0.0f;
    }
    if (ctx.contact_crash && car.contact_force[0] + car.contact_force[1] + car.contact_force[2] != 0.0f) {
        mark_crashed(car, immune);
        car.accel_smoothed = 0.0f;
    }

    // A new bump is published only once the previous level has been acknowledged, so an unread one
    // is not overwritten.
    if (car.player_slot == ctx.local_player_slot && car.bump_level == car.bump_level_ack) {
        std::int32_t level = 0;
        std::uint32_t mask = 0;
        // The mask collects only wheels that raised the level, in wheel order. Compressions 1.0,
        // 1.4, 0.5 and 1.9 give levels 1, 2, 2, 3 and mask 1 + 2 + 8 = 11, which selects sound
        // 448. Level 3 ends the scan, as nothing can exceed it.
        for (std::size_t w = 0; w < 4; ++w) {
            const float c = car.compression_pos[w];
            if (c > 1.8f) {
                level = 3;
                mask |= 1u << w;
                break;
            }
            if (c > 1.3f && level < 2) {
                level = 2;
                mask |= 1u << w;
            } else if (c > 0.9f && level == 0) {
                level = 1;
                mask |= 1u << w;
            }
        }
        car.bump_sound = bump_sounds[mask & 15];
        car.bump_level = level;
    }

    if (std::fabs(car.ang_vel[2]) > 10.0f) mark_crashed(car, immune);

    car.flipped = 0;
    const matrix3& m = car.orientation.matrix;
    const matrix3& road = car.surface[0].frame;
    // Cosine of the angle between the body's vertical axis and that of the road under wheel 0: 1
    // is upright, -1 fully inverted. The limit of -0.7071 means tipped more than 135 degrees.
    const float upright = m[2] * road[2] + m[5] * road[5] + m[8] * road[8];
    if (upright < -0.7071f &&
        std::none_of(car.surface_type.begin(), car.surface_type.end(), [](std::int32_t t) { return t == off_ground; })) {
        mark_crashed(car, immune);
        car.flipped = 1;
        car.damage = car_damage::with_zone_level(car.damage, car_damage::roof_zone, vennix ? 1u : 3u);
    }

    const float compression_sum = car.compression[0] + car.compression[1] + car.compression[2] + car.compression[3];
    const auto& cf = car.corner_force;
    // The roof counts as resting on the road when two diagonally opposite corners both carry
    // vertical force; one corner or one side is not enough.
    const bool roof_on_road = (cf[0][2] != 0.0f && cf[3][2] != 0.0f) || (cf[1][2] != 0.0f && cf[2][2] != 0.0f);
    if (compression_sum < 0.0f && roof_on_road) {
        if (car.speed < 100.0f) mark_crashed(car, immune);
        car.flipped = 1;
        if (!vennix) {
            const std::uint32_t level = car_damage::zone_level(car.damage, car_damage::roof_zone);
            // The level climbs by one per step while contact lasts and stops at 2; a level of 3
            // set by the inverted test above stays.
            if (level < 2) car.damage = car_damage::with_zone_level(car.damage, car_damage::roof_zone, level + 1);
        }
    }
}

// Chooses the gear for mode 1 from engine and driven wheel speeds left by the previous step.
// Reverse and neutral requests are obeyed at once; other requests leave the choice to the shift
// rules.
void automatic_gearbox(car_state& car, const car_model_context& ctx, bool vennix) {
    // The countdown holds the car in neutral: no start gear is chosen.
    if (car.transmission_mode != 1 || ctx.game_mode == countdown_game_mode) return;
    if (car.gear_request == -1 || car.gear_request == 0) {
        car.gear = car.gear_request;
        return;
    }
    const float shift_scale = vennix ? car.vennix_factors[vennix_factor::upshift_scale] : 1.0f;
    const float ratio_scale = vennix ? car.vennix_factors[vennix_factor::gear_ratio_scale] : 1.0f;
    // Scales both shift points with throttle, from 0.75 when closed to 1 when full. An upshift
    // factor of 600 rad/s therefore shifts at 450 off the throttle.
    const float s = (car.throttle + 3.0f) * 0.25f;
    const float up = car.upshift_factor * shift_scale * s;
    const float down = car.downshift_factor * shift_scale * s;
    // Leaving neutral or reverse, picks the lowest gear that would keep the engine below the
    // upshift point at the present wheel speed. Top gear is the default, which is why the loop
    // stops short of it.
    if (car.gear == 0 || car.gear == -1) {
        std::int16_t chosen = 1;
        if (car.gear_count >= 2) {
            chosen = car.gear_count;
            for (std::int16_t g = 1; g < car.gear_count; ++g) {
                if (gear_ratio_of(car, g) * ratio_scale * car.final_drive * car.driven_wheel_speed < up) {
                    chosen = g;
                    break;
                }
            }
        }
        car.gear = chosen;
    }
    if (car.engine_speed > up && car.gear < car.gear_count && car.run_time > car.next_shift_time) {
        // Blocks shifts in both directions for one second, so the speed change caused by a shift
        // cannot trigger the opposite one at once.
        car.next_shift_time = car.run_time + 1.0f;
        car.gear = static_cast<std::int16_t>(car.gear + 1);
    } else if (car.engine_speed < down && car.gear >= 2 && car.run_time > car.next_shift_time) {
        car.next_shift_time = car.run_time + 1.0f;
        car.gear = static_cast<std::int16_t>(car.gear - 1);
    }
}

// Looks up engine torque from rpm and throttle for clutch_and_engine to pass on; a null table
// gives zero torque. In the second game a crashed car is looked up at zero load.
void engine_torque_step(car_state& car, bool vennix) {
    const auto rpm = static_cast<std::int32_t>(saturate_int16(car.engine_speed * rad_per_s_to_rpm));
    // Outside manual mode, gears below the top one deliver 92.5 percent of the torque.
    const bool below_top = car.transmission_mode != 0 && car.gear < car.gear_count;
    if (vennix) {
        const std::int32_t load = car.crashed != 0 ? 0 : throttle_load(car.throttle);
        float torque = 0.0f;
        if (car.torque_table != nullptr)
            torque = static_cast<float>(interpolate_engine_torque(car.rpm_step, rpm, load, *car.torque_table));
        torque *= car.vennix_factors[vennix_factor::torque_scale];
        if (below_top) torque *= automatic_torque_share;
        car.engine_torque = torque;
        return;
    }
    const engine_torque_table* table = car.torque_table;
    float scale = car.torque_scale[2];
    // With both rear wheels off the road above speed 40, the alternate table and the fourth scale
    // take priority over the per-gear scales.
    if (car.surface_type[2] == no_road && car.surface_type[3] == no_road && car.speed > 40.0f) {
        table = car.torque_table_alt;
        scale = car.torque_scale[3];
    } else if (car.gear == 1) {
        scale = car.torque_scale[0];
    } else if (car.gear == 2) {
        scale = car.torque_scale[1];
    }
    float torque = 0.0f;
    if (table != nullptr)
        torque = static_cast<float>(engine_torque_lookup(car.rpm_step, rpm, throttle_load(car.throttle),
                                                         car.ignition != 0, car.starter != 0, *table));
    torque *= scale;
    if (below_top) torque *= automatic_torque_share;
    car.engine_torque = torque;
}

// Couples engine and driven wheels through a clutch of limited torque, updating engine speed and
// leaving drive_torque and coupled_inv_inertia for drive_to_rear_wheels.
void clutch_and_engine(car_state& car, const car_model_context& ctx, bool vennix) {
    const float dt = car.dt;
    const float ratio_scale = vennix ? car.vennix_factors[vennix_factor::gear_ratio_scale] : 1.0f;
    car.gear_ratio = gear_ratio_of(car, car.gear) * ratio_scale;
    car.total_ratio = car.gear_ratio * car.final_drive;
    car.driven_wheel_speed = (car.wheel[2].spin_rate + car.wheel[3].spin_rate) * 0.5f;
    const float te = car.engine_torque;

    // In neutral the engine spins up on its own torque alone and the wheels carry only the axle's
    // inertia.
    if (car.gear == 0) {
        car.clutch_torque = 0.0f;
        car.drive_torque = 0.0f;
        car.gearbox_speed = car.engine_speed;
        car.engine_speed += te * car.engine_inv_inertia * dt;
        car.coupled_inv_inertia = car.axle_inv_inertia;
        return;
    }

    // Wheel speed seen from the engine side of the gearbox; comparing it with engine speed gives
    // the direction of clutch slip.
    const float g = car.driven_wheel_speed * car.total_ratio;
    car.gearbox_speed = g;
    float e = car.engine_speed;
    if (vennix && e < vennix_idle_speed) e = vennix_idle_speed;
    const float capacity = car.clutch_capacity * (vennix ? car.vennix_factors[vennix_factor::clutch_scale] : 1.0f);
    float c = 0.0f;
    // Manual clutch: full capacity with the pedal at 0, falling linearly to none at 0.8. A pedal
    // at 0.4 gives (0.8 - 0.4) x 1.25, half the capacity.
    if (car.transmission_mode == 0) {
        const float pedal = car.clutch_pedal;
        if (pedal < 0.0f)
            c = capacity;
        else if (pedal > 0.8f)
            c = 0.0f;
        else
            c = (0.8f - pedal) * 1.25f * capacity;
    } else if (e < g - stall_guard) {
        // When the gearbox turns the engine more than 100 rpm faster than it runs, the automatic
        // clutch closes fully so the wheels can pull it up.
        c = capacity;
    } else {
        // Otherwise the clutch closes gradually as the engine revs. At 2500 rpm with the gearbox
        // at 1000, z is 2250 rpm, halfway between 1500 and 3000, giving half capacity.
        const float z = e - 0.25f * g;
        if (z < clutch_open_speed)
            c = 0.0f;
        else if (z > clutch_full_speed)
            c = capacity;
        else
            c = capacity * (z - clutch_open_speed) * clutch_ramp;
    }
    c = std::max(c, 0.0f);

    const float k = car.engine_inv_inertia * dt;
    // Inverse of the inertia felt at the wheels: the engine's inertia times the ratio squared,
    // plus the axle's. With engine inverse 5, ratio 10 and axle inverse 0.05 this is 1 / (20 + 20)
    // = 0.025.
    const float coupled = 1.0f / (car.total_ratio * car.total_ratio / car.engine_inv_inertia + 1.0f / car.axle_inv_inertia);
    float locked_torque = te;
    // For player slot 0 the torque passed by a locked clutch fades in over 1333 ms from the engine
    // start; a start time of 0 means no fade. Slipping torque is not scaled.
    if (vennix && car.player_slot == 0 && ctx.engine_start_ms != 0) {
        const float share = static_cast<float>(ctx.now_ms - ctx.engine_start_ms) / vennix_engine_ramp_ms;
        locked_torque *= std::clamp(share, 0.0f, 1.0f);
    }
    float passed = 0.0f;
    float inv = coupled;
    // The clutch slips while its torque cannot bring both speeds together within the step;
    // otherwise it locks and passes the engine's torque. With e 200, g 199, te 100, c 300 and k
    // 0.01, next is 198, below g, so the engine is set to 199 and 100 is passed. Equal speeds take
    // the second branch, which mirrors this one.
    if (g < e) {
        const float next = e + (te - c) * k;
        if (next >= g) {
            car.engine_speed = next;
            passed = c;
        } else if (te < -c) {
            car.engine_speed = next + (te + c) * k;
            passed = -c;
            inv = car.axle_inv_inertia;
        } else {
            car.engine_speed = g;
            passed = locked_torque;
        }
    } else {
        const float next = e + (te + c) * k;
        if (next <= g) {
            car.engine_speed = next;
            passed = -c;
        } else if (te > c) {
            car.engine_speed = next + (te - c) * k;
            passed = c;
            inv = car.axle_inv_inertia;
        } else {
            car.engine_speed = g;
            passed = locked_torque;
        }
    }
    car.clutch_torque = passed;
    car.drive_torque = passed * car.total_ratio;
    car.coupled_inv_inertia = inv;
}

// Adds the drive torque to brake_torque, which from here on holds each rear wheel's combined
// torque. It must follow the brake set-up in step_car_model, which overwrites that field, and
// precede wheel_forces.
void drive_to_rear_wheels(car_state& car, bool vennix) {
    float left_share = 0.5f;   // wheel 3
    float right_share = 0.5f;  // wheel 2
    const float z2 = car.tyre_force[2][2];
    const float z3 = car.tyre_force[3][2];
    float sum = z2 + z3;
    if (vennix) {
        const auto normal_of = [&](std::size_t w) {
            const matrix3& f = car.wheel_frame[w].matrix;
            return f[2] * car.tyre_force[w][0] + f[5] * car.tyre_force[w][1] + f[8] * car.tyre_force[w][2];
        };
        sum = normal_of(2) + normal_of(3);
    }
    // Vertical tyre force is negative under load, so this needs at least 500 of rear load; below
    // that the even split stays. Forces of -600 and -200 give wheel 2 a share of 0.75 and wheel 3
    // 0.25, while a wheel without load gets nothing.
    if (car.load_split != 0 && sum <= -500.0f) {
        if (z2 >= 0.0f) {
            right_share = 0.0f;
            left_share = 1.0f;
        } else if (z3 >= 0.0f) {
            right_share = 1.0f;
            left_share = 0.0f;
        } else {
            right_share = z2 / sum;
            left_share = z3 / sum;
        }
    }
    car.brake_torque[2] += car.drive_torque * right_share;
    car.brake_torque[3] += car.drive_torque * left_share;
    // Each rear wheel carries half of the pair's inertia, hence twice the inverse.
    car.wheel[2].inv_inertia = 2.0f * car.coupled_inv_inertia;
    car.wheel[3].inv_inertia = 2.0f * car.coupled_inv_inertia;
}

// Adds second-game brake torque per wheel. It runs after drive_to_rear_wheels because the stopping
// torque below needs the rear inverse inertia set there.
void vennix_brakes(car_state& car) {
    if (!(car.brake_pedal > 0.0f)) return;
    for (std::size_t w = 0; w < 4; ++w) {
        const float u = w < 2 ? car.brake_bias : 1.0f - car.brake_bias;
        const float spin = car.wheel[w].spin_rate;
        float torque = 0.0f;
        if (car.tyre_force[w][2] >= 0.0f) {
            torque = (spin > 0.0f ? -3000.0f : 3000.0f) * u * car.brake_pedal;
        } else if ((spin > 0.0f && car.contact_velocity[w][0] < 0.0f) ||
                   (spin < 0.0f && car.contact_velocity[w][0] > 0.0f)) {
            torque = 0.0f;
        } else if (spin != 0.0f) {
            // Torque that would bring the wheel to rest in exactly this step: spin 20, inverse
            // inertia 0.5 and dt 0.01 give 4000. Taking the smaller of this and the grip limit
            // keeps the brake alone from reversing the wheel.
            const float stop = std::fabs(spin) / (car.wheel[w].inv_inertia * car.dt);
            const float grip = car.axle[w]->radius * std::fabs(car.tyre_force[w][2]) * car.axle[w]->friction *
                               car.brake_pedal * u;
            torque = (spin > 0.0f ? -1.0f : 1.0f) * std::min(stop, grip);
        }
        car.brake_torque[w] += torque;
    }
}

// Rebuilds the wheel frames, then computes tyre forces from them. Only wheels 0 and 1 are steered,
// and each wheel is paired with the other one on its axle.
void wheel_forces(car_state& car, bool vennix) {
    if (vennix) {
        for (std::size_t w = 0; w < 4; ++w)
            vennix_compute_wheel_frame(car.velocity, car.ang_vel, car.wheel_offset[w], car.orientation,
                                       car.surface[w], car.wheel_frame[w], w < 2 ? car.steer_angle : 0.0f,
                                       car.contact_velocity[w], car.push_vector[w]);
        static constexpr std::array<std::size_t, 4> other{1, 0, 3, 2};
        for (std::size_t w = 0; w < 4; ++w) vennix_step_wheel_forces(car, w, other[w]);
        return;
    }
    for (std::size_t w = 0; w < 4; ++w)
        compute_wheel_frame(car.orientation, car.surface[w], car.wheel_frame[w], car.contact_velocity[w],
                            car.velocity, car.ang_vel, car.wheel_offset[w], w < 2 ? car.steer_angle : 0.0f);
    const auto one_wheel = [&](std::size_t w, std::size_t o) {
        step_wheel_forces(car, w, car.contact_velocity[w], car.wheel_frame[w], *car.axle[w], car.wheel[w],
                          car.brake_torque[w], car.compression[w], car.compression[o], car.spring_rate[w],
                          car.anti_roll, car.damping_down[w], car.damping_up[w], car.tyre_force[w]);
    };
    one_wheel(0, 1);
    one_wheel(1, 0);
    for (std::size_t w = 0; w < 2; ++w)
        if (car.tyre_force[w][0] < 0.0f) car.tyre_force[w][0] *= 1.0f - car.throttle;
    one_wheel(2, 3);
    one_wheel(3, 2);
}

// Adds speed-dependent forces from the car's table, each enabled for airborne or grounded use. It
// adds to force and torque, so it must follow sum_forces_and_torques, which overwrites both.
void apply_force_fields(car_state& car) {
    const std::int32_t mask = all_wheels(car, off_ground) ? force_field_flag::airborne : force_field_flag::grounded;
    for (force_field_entry& f : car.force_field) {
        // The first entry without flags ends the table; later entries are not looked at.
        if (f.flags == 0) break;
        if (f.strength == 0.0f || car.speed <= 0.001f || (f.flags & mask) == 0) continue;
        const double q = static_cast<double>(dot(car.velocity, f.direction)) / car.speed * -0.003;
        // Done once per entry: the direction is normalised and the point's length stored. An entry
        // without a direction is dropped, and one whose point is at the centre can give no torque.
        if ((f.flags & force_field_flag::prepared) == 0) {
            const float n = std::sqrt(dot(f.direction, f.direction));
            if (n <= 1e-7f) {
                f.flags = 0;
                continue;
            }
            for (float& d : f.direction) d /= n;
            const float p = std::sqrt(dot(f.point, f.point));
            f.point_length = p;
            f.flags |= force_field_flag::prepared;
            if (p <= 1e-7f) {
                f.flags |= force_field_flag::prepared | force_field_flag::no_torque;
                f.point_length = 0.0f;
            }
        }
        // Grows with the square of speed and, for positive strength, opposes motion along the
        // direction. Strength 10 at speed 100 straight along it gives -0.003 x 10 x 10000 = -300.
        const auto size = static_cast<float>(q * f.strength * car.speed * car.speed);
        const vector3 force{f.direction[0] * size, f.direction[1] * size, f.direction[2] * size};
        if ((f.flags & force_field_flag::no_torque) == 0) add_to(car.torque, cross(f.point, force));
        if ((f.flags & force_field_flag::no_force) == 0) {
            // For an off-centre point only the part of the force along the line to the centre
            // pushes the body; the turning effect was already added as torque.
            if (f.point_length > 0.001f) {
                const float along = dot(force, f.point) / dot(f.point, f.point);
                add_to(car.force, {f.point[0] * along, f.point[1] * along, f.point[2] * along});
            } else {
                add_to(car.force, force);
            }
        }
    }
    // The damping factor is a percentage: 5 leaves 95 percent of the whole torque, not just the
    // part added here.
    const float keep = 1.0f - car.vennix_factors[vennix_factor::angular_damping] * 0.01f;
    for (float& t : car.torque) t *= keep;
}

// Helps a nearly stopped car that rolls back with a front corner being pushed rearward: it is
// thrown backwards and turned by the steering sign. After more than 250 ms the forward velocity is
// cleared, so the start test cannot pass again in that same call.
void reverse_kick(car_state& car, const car_model_context& ctx) {
    if (car.kick_time != 0) {
        if (ctx.now_ms - car.kick_time < 251) return;
        car.velocity[0] = 0.0f;
        car.kick_time = 0;
    }
    if ((car.damage & car_damage::wrecked) == 0 && car.speed < 5.0f && car.velocity[0] < 0.0f &&
        car.orientation.matrix[8] > 0.5f && (car.corner_force[0][0] < 0.0f || car.corner_force[1][0] < 0.0f)) {
        car.kick_time = ctx.now_ms;
        car.ang_vel[2] += car.steer_angle > 0.0f ? 5.0f : -5.0f;
        car.velocity[0] += -50.0f;
    }
}

void sum_forces_and_torques(car_state& car, const car_model_context& ctx, bool vennix) {
    const matrix3& m = car.orientation.matrix;
    const vector3& g = car.gravity_world;
    // Multiplies by the transposed orientation, turning world gravity into body axes, where all
    // forces are summed.
    car.gravity_body = {m[0] * g[0] + m[3] * g[1] + m[6] * g[2], m[1] * g[0] + m[4] * g[1] + m[7] * g[2],
                        m[2] * g[0] + m[5] * g[1] + m[8] * g[2]};
    const bool airborne = all_wheels(car, off_ground);
    if (vennix && ctx.car_number == 0 && airborne) {
        // Reduces gravity for car 0 while all wheels are off the ground: an analog value of 0.5
        // with factor 0.4 leaves 80 percent.
        const float lift = 1.0f - ctx.clutch_analog * car.vennix_factors[vennix_factor::airborne_lift_factor];
        for (float& v : car.gravity_body) v *= lift;
    }

    car.force = car.gravity_body;
    if (!vennix) car.force[0] += car.drag_force[0];
    for (std::size_t w = 0; w < 4; ++w) {
        add_to(car.force, car.tyre_force[w]);
        add_to(car.force, car.corner_force[w]);
    }
    add_to(car.force, car.contact_force);

    const float vx = car.velocity[0];
    const float vy = car.velocity[1];
    const float yaw = car.ang_vel[2];
    float yaw_torque = 0.0f;
    if (vennix) {
        const float y = car.vennix_factors[vennix_factor::yaw_damping];
        // Opposite signs of yaw and sideways velocity are required, so a torque with the sign of
        // vy works against the rotation when the factor is positive.
        if (y != 0.0f && yaw * vy < 0.0f) yaw_torque = vy * y;
    } else if (car.speed < 5.0f && vx < 0.0f && m[8] > 0.0f &&
               (car.corner_force[0][0] < 0.0f || car.corner_force[1][0] < 0.0f)) {
        yaw_torque = car.steer_angle > 0.0f ? 90000.0f : -90000.0f;
    } else if (car.drone_flag != 0) {
        yaw_torque = yaw * vy < 0.0f ? vy * 100.0f : 0.0f;
    } else if (yaw * vy < 0.0f) {
        // q is 0 when travelling straight ahead and 1 when sliding fully sideways. Full throttle
        // uses q itself, closed throttle the much weaker fourth power. With q 0.5 and throttle 0.5
        // the factor is 0.4375 x 0.5 + 0.0625 = 0.28125.
        const float q = car.speed < 0.1f ? 0.0f : 1.0f - vx / car.speed;
        const float q4 = q * q * q * q;
        const float gain = yaw_assist_gain[static_cast<std::size_t>(car.car_variant & 3)];
        yaw_torque = std::copysign(car.speed * ((q - q4) * car.throttle + q4) * gain, vy);
    }
    // Only the yaw component is replaced; the other two keep their values and enter the torque sum
    // below.
    car.extra_torque[2] = yaw_torque;

    car.torque = car.extra_torque;
    for (std::size_t w = 0; w < 4; ++w) {
        if (!(vennix && car.surface_type[w] == off_ground)) {
            vector3 r = car.wheel_offset[w];
            // The tyre force acts at the wheel's position shifted by its suspension travel, so
            // compression changes the lever arm.
            r[2] -= car.compression[w];
            add_to(car.torque, cross(r, car.tyre_force[w]));
        }
        add_to(car.torque, cross({car.wheel_offset[w][0], car.wheel_offset[w][1], 0.0f}, car.corner_force[w]));
    }
}

// Widens running extremes and never resets them. The four corners share one maximum and one
// minimum per axis.
void keep_extremes(car_state& car) {
    for (std::size_t a = 0; a < 3; ++a) {
        car.contact_force_max[a] = std::max(car.contact_force_max[a], car.contact_force[a]);
        car.contact_force_min[a] = std::min(car.contact_force_min[a], car.contact_force[a]);
        for (const vector3& c : car.corner_force) {
            car.corner_force_max[a] = std::max(car.corner_force_max[a], c[a]);
            car.corner_force_min[a] = std::min(car.corner_force_min[a], c[a]);
        }
    }
}

}  // namespace

// Derives steering torque, centring and damping from the front tyre forces. With no net vertical
// force on the front pair, torque and centring drop to zero and damping is fixed at 32.
void compute_steering_feel(car_state& car) {
    const auto& f = car.tyre_force;
    if (f[0][2] + f[1][2] == 0.0f) {
        car.steering_torque = 0.0f;
        car.centring = 0.0f;
        car.damping = 32.0f;
        return;
    }
    float torque = (f[0][1] + f[1][1]) * car.ffb_gain - (f[0][0] + f[1][0]) * car.ffb_gain * car.steer_angle;
    // After a crash and in the first half second the torque is limited to 4096 x 0.3, about 1229
    // either way, to avoid violent jolts.
    if (car.crashed != 0 || car.run_time < 0.5f) torque = std::clamp(torque, -4096.0f, 4096.0f) * 0.3f;
    car.steering_torque = torque;
    const float vx = std::fabs(car.velocity[0]);
    // Centring grows linearly with forward speed up to 88, so 44 gives half the base value.
    car.centring = vx < 88.0f ? car.centring_base * vx / 88.0f : car.centring_base;
    const float q = std::fabs((car.wheel[0].spin_rate + car.wheel[1].spin_rate) * 2.5f);
    // Blends from the slow to the fast damping value; front wheels both spinning at 10 give q 50,
    // the midpoint.
    car.damping = q < 100.0f ? car.damping_slow + (car.damping_fast - car.damping_slow) * q / 100.0f : car.damping_fast;
}

// Scales first-game brake torque by wheel spin and gives its sign; the caller negates it so that
// braking opposes rotation. A spin of 5 gives 0.5, and within 2 of standstill the size stays at
// 0.2, with exactly 0 giving -0.2.
float brake_spin_factor(float w) {
    if (w >= 10.0f) return 1.0f;
    if (w <= -10.0f) return -1.0f;
    if (w >= 2.0f || w <= -2.0f) return w * 0.1f;
    return w > 0.0f ? 0.2f : -0.2f;
}

// Runs one step. The stage order matters: torques must exist before wheel_forces, and tyre forces
// and drag before sum_forces_and_torques.
void step_car_model(car_state& car, const car_model_context& ctx) {
    const bool vennix = ctx.game == second_game;
    car.dt = car.dt_input;
    car.inv_dt = car.dt > 0.0f ? 1.0f / car.dt : 0.0f;

    pedals_and_steering(car, ctx, vennix);
    // First-game brake torque is taken before the crashed-car override below clears the pedal, so
    // a crashed car still brakes by its input. The second game starts from zero and adds its
    // brakes later.
    for (std::size_t w = 0; w < 4; ++w)
        car.brake_torque[w] =
            vennix ? 0.0f : -car.brake_capacity[w] * car.brake_pedal * brake_spin_factor(car.wheel[w].spin_rate);
    if (car.crashed != 0) {
        car.steer_angle = 0.0f;
        car.throttle = 0.0f;
        car.brake_pedal = vennix ? 1.0f : 0.0f;
        car.clutch_pedal = vennix ? 1.0f : 0.0f;
    }
    crash_rules(car, ctx, vennix);
    automatic_gearbox(car, ctx, vennix);
    engine_torque_step(car, vennix);
    clutch_and_engine(car, ctx, vennix);
    drive_to_rear_wheels(car, vennix);
    if (vennix) vennix_brakes(car);

    if (ctx.collision_step != nullptr) ctx.collision_step(car);
    // On the first step there is no previous step to build on, so suspension travel and forces
    // start from zero.
    if (car.run_time <= car.dt) {
        car.compression = {};
        car.drag_force = {};
        car.tyre_force = {};
    }
    // Holds the last run time at which all four wheels were off the ground.
    if (all_wheels(car, off_ground)) car.airborne_time = car.run_time;

    wheel_forces(car, vennix);

    const float vx = car.velocity[0];
    if (vennix) {
        std::int32_t unsupported = 0;
        for (std::int32_t t : car.surface_type) unsupported += t == no_road ? 1 : 0;
        // Must be set before apply_force_fields reads it; each wheel on no_road adds 10 to the
        // base strength.
        car.force_field[3].strength =
            car.vennix_factors[vennix_factor::ground_clearance_base] + 10.0f * static_cast<float>(unsupported);
        const float mean = (car.tyre_force[2][0] + car.tyre_force[3][0]) * 0.5f;
        // Partly evens out the rear drive forces, only while their mean is positive. Blend 0.25
        // turns 400 and 200 into 325 and 275; a wheel off the ground gets none.
        if (mean > 0.0f) {
            const float blend = car.vennix_factors[vennix_factor::spool_blend];
            for (std::size_t w = 2; w < 4; ++w)
                car.tyre_force[w][0] =
                    car.surface_type[w] == off_ground ? 0.0f : car.tyre_force[w][0] * blend + mean * (1.0f - blend);
        }
    } else {
        const float resist = car.drag_coefficient * vx * vx + car.rolling_resistance;
        // The resistance opposes motion in either direction, while the constant 30 acts rearward
        // in both cases.
        car.drag_force[0] = vx > 0.0f ? -(resist + 30.0f) : resist - 30.0f;
        if (car.surface_type[2] == no_road && car.surface_type[3] == no_road) car.drag_force[0] += -10.0f * vx;
        if (car.spool != 0) {
            const float mean = (car.tyre_force[2][0] + car.tyre_force[3][0]) * 0.5f;
            car.tyre_force[2][0] = mean;
            car.tyre_force[3][0] = mean;
        }
    }

    sum_forces_and_torques(car, ctx, vennix);
    if (vennix) {
        if (car.drone_flag == 0) apply_force_fields(car);
        reverse_kick(car, ctx);
    }

    const float mass_scale = vennix ? car.vennix_factors[vennix_factor::inverse_mass_scale] : 1.0f;
    const float dt = car.dt;
    for (std::size_t a = 0; a < 3; ++a) {
        car.accel[a] = car.force[a] * car.inv_mass * mass_scale;
        car.ang_accel[a] = car.torque[a] * car.inv_inertia[a];
        // Velocity is updated before integrate_car_pose, so the pose moves with this step's new
        // velocity.
        car.velocity[a] += car.accel[a] * dt;
    }
    car.speed = std::sqrt(dot(car.velocity, car.velocity));
    if (car.speed > speed_cap) {
        // Scaling all three components by the same factor limits speed without changing the
        // direction of travel.
        const float s = speed_cap / car.speed;
        for (float& v : car.velocity) v *= s;
        car.speed = speed_cap;
    }
    for (std::size_t a = 0; a < 3; ++a) car.ang_vel[a] += car.ang_accel[a] * dt;

    integrate_car_pose(car);

    if (!vennix) compute_steering_feel(car);
    update_car_gauges(car);
    if (!vennix) {
        // Launch state goes from 0 to 1 only in manual mode with throttle above half and a low
        // tachometer; once begun, losing any of these sets 3, and nothing here returns it to 0.
        // The gauges must be updated first, as the tachometer is read.
        if (car.transmission_mode != 0 || car.throttle <= 0.5f || std::abs(car.tachometer) >= 600) {
            if (car.launch_state != 0) car.launch_state = 3;
        } else if (car.launch_state == 0) {
            car.launch_state = 1;
        }
    }
    if (car.player_slot == ctx.local_player_slot) keep_extremes(car);
}

// Road speed comes from the surface speed of the rear wheels, not the body, so wheelspin shows on
// the speedometer. The tachometer reads 90 percent of the true rpm, limited to the 16-bit range.
void update_car_gauges(car_state& car) {
    car.speedometer =
        road_speed_mph(car.wheel[2].spin_rate * car.axle[2]->radius, car.wheel[3].spin_rate * car.axle[3]->radius);
    car.tachometer = saturate_int16(static_cast<double>(car.engine_speed) * rad_per_s_to_rpm * 0.9);
}

}  // namespace tvl
