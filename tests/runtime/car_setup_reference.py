#!/usr/bin/env python3
"""Expected set-up values of a made-up, deliberately lopsided car (every wheel
with its own lever arm, axles with different radius, friction and stiffness),
computed apart from the program's code from the set-up formulas: weight with
the load factor, static loads from the other axle's lever arm, tyre curve
coefficients, brake capacities, steering gains and the bounding radius."""
import math

G = 32.2
MASS = 100.0
WHEEL_X = [4.0, 3.5, -3.0, -2.5]
FRONT = dict(radius=1.1, friction=2.0, cornering=15000.0, inv_inertia=0.2)
REAR = dict(radius=0.9, friction=3.0, cornering=30000.0, inv_inertia=0.05)
BIAS = 0.7
RATIO = 12.0
FEEL = 3.0
BODIES = [(5.0, 6.5, 3.0, 2.0), (6.0, 5.0, 2.8, 1.5), (7.0, 7.5, 3.1, 2.2)]
SPEED_X = 30.0


def set_up(load_factor, body):
    weight = MASS * load_factor * G
    wheelbase = WHEEL_X[0] - WHEEL_X[2]
    arms = [-WHEEL_X[2], -WHEEL_X[3], WHEEL_X[0], WHEEL_X[1]]
    wheels = []
    for w in range(4):
        axle = FRONT if w < 2 else REAR
        mu, c = axle["friction"], axle["cornering"]
        load = arms[w] * weight / wheelbase * 0.5
        k = c / load
        e = 2.08 / (mu * 0.5)
        wheels.append(dict(load=load, slide=3 * mu * load / c, k=k, quad=k * k / (3 * mu),
                           cubic=k ** 3 / (27 * mu * mu), e=e, e2=e * e / 3.4, e3=e ** 3 / 46.3,
                           spin=SPEED_X / axle["radius"]))
    f, b, h, z = body
    radius = math.sqrt(max(f, b) ** 2 + h * h + z * z)
    steer_gain = FEEL * RATIO / ((WHEEL_X[2] / wheelbase) * weight)
    w0 = MASS * G
    front_brake = FRONT["friction"] * w0 * 1.1 * 0.5
    rear_brake = (1 - BIAS) * (REAR["friction"] * w0 * 1.1 * 0.5) / BIAS
    return dict(weight=weight, radius=radius, steer_scale=math.radians(540.0 / RATIO), steer_gain=steer_gain,
                ffb_gain=steer_gain * 614.4 / RATIO, wheels=wheels, brakes=(front_brake, rear_brake))


if __name__ == "__main__":
    for game, car_type, load_factor, body in ((1, 1, 1.0, BODIES[1]), (1, 9, 1.0, BODIES[0]),
                                             (2, 12, 2.0, BODIES[0])):
        r = set_up(load_factor, body)
        print(f"game {game} type {car_type}: weight {r['weight']!r} radius {r['radius']!r} "
              f"steer_scale {r['steer_scale']!r} steer_gain {r['steer_gain']!r} ffb_gain {r['ffb_gain']!r}")
        print("  loads", [w["load"] for w in r["wheels"]])
        print("  slide", [w["slide"] for w in r["wheels"]])
    r = set_up(1.0, BODIES[1])
    print("brakes", r["brakes"])
    for w in r["wheels"]:
        print("  {%r, %r, %r, %r, %r, %r, %r, %r}," % (w["k"], w["quad"], w["cubic"], w["e"], w["e2"], w["e3"],
                                                       w["spin"], w["load"]))
