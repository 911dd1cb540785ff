#!/usr/bin/env python3
"""Expected set-up values of the second game's car with its default load
factor 1.5, computed apart from the program's code from the set-up formulas."""
import math

MASS, G, LOAD_FACTOR = 109.47205, 32.2, 1.5
WHEEL_X = [3.925, 3.925, -3.925, -3.925]
FRONT_MU, FRONT_C = 2.6, 16000.0
REAR_MU, REAR_C = 2.8, 32000.0
RATIO, FEEL = 16.0, 4.0
BODY = (6.2, 5.9, 3.0, 2.0)

if __name__ == "__main__":
    weight = MASS * LOAD_FACTOR * G
    wheelbase = WHEEL_X[0] - WHEEL_X[2]
    f, b, h, z = BODY
    print("weight", weight, "radius", math.sqrt(max(f, b) ** 2 + h * h + z * z))
    steer_gain = FEEL * RATIO / ((WHEEL_X[2] / wheelbase) * weight)
    print("steer_gain", steer_gain, "ffb_gain", steer_gain * 614.4 / RATIO)
    load = WHEEL_X[0] * weight / wheelbase * 0.5
    print("static load", load, "slide limits", 3 * FRONT_MU * load / FRONT_C, 3 * REAR_MU * load / REAR_C)
