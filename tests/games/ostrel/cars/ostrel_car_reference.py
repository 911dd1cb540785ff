#!/usr/bin/env python3
"""Expected set-up values of the first game's cars, computed apart from the
program's code from the set-up formulas and the car data: variant 0's brakes,
steering gains, static loads and slide limits, and the bounding radius of each
body type."""
import math

MASS = 109.47205
G = 32.2
WHEEL_X = [3.925, 3.925, -3.925, -3.925]
FRONT_MU, FRONT_C = 2.6, 16000.0
REAR_MU, REAR_C = 2.8, 32000.0
BIAS = 1.0
RATIO, FEEL = 16.0, 4.0
BODIES = [(5.75, 6.5, 3.0, 2.0), (6.29, 6.58, 2.9, 2.0), (6.05, 6.65, 2.9, 2.0), (6.25, 5.75, 3.0, 2.0),
          (6.44, 6.64, 3.0, 2.0), (6.25, 6.75, 3.0, 2.0), (5.75, 6.0, 3.0, 2.0), (6.7, 6.97, 2.8, 2.0)]

if __name__ == "__main__":
    weight = MASS * G
    wheelbase = WHEEL_X[0] - WHEEL_X[2]
    print("weight", weight)
    print("front brake", FRONT_MU * weight * 1.1 * 0.5, "rear brake", (1 - BIAS) * (REAR_MU * weight * 0.55) / BIAS)
    print("steer_scale", math.radians(540 / RATIO))
    steer_gain = FEEL * RATIO / ((WHEEL_X[2] / wheelbase) * weight)
    print("steer_gain", steer_gain, "ffb_gain", steer_gain * 614.4 / RATIO)
    load = WHEEL_X[0] * weight / wheelbase * 0.5
    print("static load", load)
    print("slide limits", 3 * FRONT_MU * load / FRONT_C, 3 * REAR_MU * load / REAR_C)
    print("radii", [math.sqrt(max(f, b) ** 2 + h * h + z * z) for f, b, h, z in BODIES])
