/*
 * Derives a car's physics constants from a parameter block and puts its controls and drive train
 * back to rest. init_car_dynamics sets weight, wheelbase and wheel offsets first, because
 * init_wheel_dynamics builds the static loads and tyre curves from them; the rear axle inertia and
 * the steering gains then use those results. The car's velocity is read but not reset, so it must
 * be set before the call. Tables and axles are kept by address, not copied.
 */
#include "runtime/car_setup.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/current_game.h"

namespace tvl {

namespace {

constexpr float gravity = 32.2f;
constexpr double degrees_to_radians = 0.017453292519943295;
// Steering-wheel degrees at full lock.
constexpr double full_lock_degrees = 540.0;
constexpr float force_feedback_scale = 614.4f;
constexpr float tyre_relaxation_constant = 18181.8184f;

// The second game uses only the first body, whatever the car type. The reference points into the
// caller's data.
const body_size& body_of(const car_state& car, const game_car_data& data) {
    if (data.body_sizes.empty()) throw std::invalid_argument("Car set-up: no body sizes");
    if (data.game == game_vennix) return data.body_sizes.front();
    // The body type also arrives from linked cabinets; an unknown one gets the first body.
    const auto index = static_cast<std::size_t>(car.car_type);
    return car.car_type >= 0 && index < data.body_sizes.size() ? data.body_sizes[index] : data.body_sizes.front();
}

void check_axles(const car_parameters& p) {
    if (!p.front_axle || !p.rear_axle) throw std::invalid_argument("Car set-up: parameter block without axles");
}

}  // namespace

void init_wheel_dynamics(car_state& car, const car_parameters& p) {
    // Checked before the first write, so a block without axles leaves the car unchanged.
    check_axles(p);
    // Each wheel carries the share of the weight that the other axle's lever arm gives it.
    const std::array<float, 4> arm{-car.wheel_offset[2][0], -car.wheel_offset[3][0], car.wheel_offset[0][0],
                                   car.wheel_offset[1][0]};
    for (std::size_t w = 0; w < 4; ++w) {
        const axle_parameters& axle = w < 2 ? *p.front_axle : *p.rear_axle;
        // Only the address is stored, so the axle record must outlive the car's use of it.
        car.axle[w] = &axle;
        wheel_block& b = car.wheel[w];
        b.inv_inertia = axle.inv_inertia;
        // The half splits an axle's load over its two wheels. With weight 3220, front wheels at +4
        // and rear wheels at -6, each front wheel carries 6 * 3220 / 10 * 0.5 = 966 and each rear
        // wheel 644, which add up to 3220.
        const float load = arm[w] * car.weight / car.wheelbase * 0.5f;
        b.static_load = load;
        const float mu = axle.friction;
        const float k = axle.cornering_stiffness / load;
        // This equals 3 mu / k. At that slip t the curve k t - quadratic t^2 + cubic t^3 gives 3
        // mu - 3 mu + mu = mu with slope 0, so it meets the friction limit smoothly. Changing one
        // coefficient alone breaks this.
        b.slide_limit = 3.0f * mu * load / axle.cornering_stiffness;
        b.cornering_ratio = k;
        b.lateral_quadratic = k * k / (3.0f * mu);
        b.lateral_cubic = k * k * k / (27.0f * mu * mu);
        b.lateral_quadratic_slope = b.lateral_quadratic * 2.0f;
        b.lateral_cubic_slope = b.lateral_cubic * 3.0f;
        const double e = 2.08 / (static_cast<double>(mu) * 0.5);
        b.longitudinal_constant = static_cast<float>(e);
        b.longitudinal_quadratic = static_cast<float>(e * e / 3.4);
        b.longitudinal_cubic = static_cast<float>(e * e * e / 46.3);
        b.relaxation_constant = tyre_relaxation_constant;
        b.lateral_deflection = 0.0f;
        // The wheel starts rolling at the car's forward speed: 88 ft/s on a 1.1 ft radius gives 80
        // rad/s.
        b.spin_rate = car.velocity[0] / axle.radius;
    }
}

void init_car_dynamics(car_state& car, const car_parameters& p, const game_car_data& data) {
    check_axles(p);
    const bool second_game = data.game == game_vennix;
    const float load_factor = second_game ? car.vennix_factors[vennix_factor::load_factor] : 1.0f;

    car.mass = p.mass;
    car.inv_mass = 1.0f / p.mass;
    if (second_game) car.brake_bias = p.brake_bias;
    // The load factor changes weight and gravity but not mass, so the tyres are loaded more or
    // less while the inertia stays the same.
    car.weight = p.mass * load_factor * gravity;

    car.inertia = p.inertia;
    car.inv_inertia = {1.0f / p.inertia[0], 1.0f / p.inertia[1], 1.0f / p.inertia[2]};
    car.drag_coefficient = p.drag_coefficient;
    car.rolling_resistance = p.rolling_resistance;
    car.wheelbase = p.wheel_offset[0][0] - p.wheel_offset[2][0];

    // Lower body corners (z negative is up): front right, front left, rear right, rear left.
    const body_size& body = body_of(car, data);
    car.body_corner = {vector3{body.front, body.half_width, -body.height},
                       vector3{body.front, -body.half_width, -body.height},
                       vector3{-body.rear, body.half_width, -body.height},
                       vector3{-body.rear, -body.half_width, -body.height}};
    // The longer end gives the farthest corner, so the sphere about the body origin holds all the
    // lower corners: front 7, rear 8, half width 3 and height 2 give the root of 77, about 8.8.
    const float reach = std::max(body.front, body.rear);
    car.bounding_radius =
        std::sqrt(reach * reach + body.half_width * body.half_width + body.height * body.height);

    car.wheel_offset = p.wheel_offset;
    init_wheel_dynamics(car, p);

    car.spring_rate = p.spring_rate;
    car.damping_down = p.damping_down;
    car.damping_up = p.damping_up;
    car.compression = {};
    car.contact_velocity = {};

    if (!second_game) {
        // Capacity of each wheel: half its axle's friction limit with a 10 % margin,
        // the rear share scaled by the bias.
        const double w = static_cast<double>(p.mass) * static_cast<double>(gravity);
        // Bias is the front share and must not be 0, as the rear is multiplied by (1 - bias) /
        // bias. With w = 3220, friction 1 and bias 0.6, each front wheel gets 1771 and each rear
        // wheel about 1181.
        const double bias = p.brake_bias;
        const double front = static_cast<double>(p.front_axle->friction) * w * 1.1 * 0.5;
        const double rear = (1.0 - bias) * (static_cast<double>(p.rear_axle->friction) * w * 1.1 * 0.5) / bias;
        car.brake_capacity = {static_cast<float>(front), static_cast<float>(front), static_cast<float>(rear),
                              static_cast<float>(rear)};
    }

    car.engine_inv_inertia = 1.0f / p.engine_inertia;
    car.final_drive = p.final_drive;
    // Two rear wheels turning together have twice the inertia, hence half the inverse. It needs
    // the wheel block filled above.
    car.axle_inv_inertia = car.wheel[2].inv_inertia * 0.5f;
    car.spool = p.spool;
    car.load_split = p.load_split;
    car.torque_scale = p.torque_scale;
    car.gear_ratios = p.gear_ratios;
    car.rpm_step = p.rpm_step;
    car.gear_count = p.gear_count;
    car.upshift_factor = p.upshift_factor;
    car.downshift_factor = p.downshift_factor;
    car.torque_table = data.torque_table;
    // Without a second table both pointers share the first.
    car.torque_table_alt = data.torque_table_alt ? data.torque_table_alt : data.torque_table;

    car.anti_roll = p.anti_roll;
    const float ratio = p.steering_ratio;
    car.steering_ratio = ratio;
    car.steer_feel = p.steer_feel;
    car.centring_base = p.centring_base;
    car.damping_fast = p.damping_fast;
    car.damping_slow = p.damping_slow;
    // Road-wheel angle in radians at full lock: a ratio of 18 gives 540 / 18 = 30 degrees, about
    // 0.524.
    car.steer_scale = static_cast<float>(full_lock_degrees / static_cast<double>(ratio) * degrees_to_radians);
    // Minus the steering feel over the front axle's share of the weight.
    car.steer_gain = p.steer_feel * ratio / ((car.wheel_offset[2][0] / car.wheelbase) * car.weight);
    // The division cancels the ratio inside steer_gain, so this gain does not depend on the
    // steering ratio.
    car.ffb_gain = car.steer_gain * force_feedback_scale / ratio;

    car.clutch_capacity = p.clutch_capacity;
    car.gravity_world = {0.0f, 0.0f, p.mass * load_factor * gravity};

    // Gear, request and last seen request all start at neutral, so no shift is left over from
    // before the reset.
    car.gear_request = 0;
    car.gear = 0;
    car.gear_request_seen = 0;
    car.inv_dt = 0.0f;
    car.dt_input = 0.0f;
    car.gravity_body = {};
    car.extra_torque = {};
    car.brake_pedal = 0.0f;
    car.engine_torque = 0.0f;
    car.drive_torque = 0.0f;
    car.coupled_inv_inertia = 0.0f;
    car.driven_wheel_speed = 0.0f;
    car.ignition = 0;
    car.starter = 0;
    car.steering_torque = 0.0f;
    car.centring = 0.0f;
    car.damping = 0.0f;
    car.clutch_torque = 0.0f;
    car.gearbox_speed = 0.0f;
    car.gear_ratio = 0.0f;
    car.total_ratio = 0.0f;
    car.drag_force = {};
    car.tyre_force = {};
    car.transmission_mode = 1;
}

}  // namespace tvl
