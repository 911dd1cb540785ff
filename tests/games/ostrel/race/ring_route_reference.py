#!/usr/bin/env python3
"""Reference numbers for race_route_test's ring: the route, the route samples
and the lap length worked out by hand-written rules, apart from the C++ code.

The ring: 40 road nodes on a circle of radius 500 world units (node k at
9k degrees, integer road units of 1/40), range 0..39 wrapping to 0; four
checkpoints at nodes 0, 10, 20, 30; drone path table 0 with 100 samples
every 4.5 degrees on the same circle (one lap and a quarter), last index 99,
loop sample 20.
"""
import math
import struct


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


R = 500.0
nodes = [(int(round(40 * R * math.cos(math.radians(9 * k)))),
          int(round(40 * R * math.sin(math.radians(9 * k)))), 0) for k in range(40)]
samples = [(f32(R * math.cos(math.radians(4.5 * k))), f32(R * math.sin(math.radians(4.5 * k)))) for k in range(100)]
last, loop = 99, 20
checkpoint_nodes = [0, 10, 20, 30]

# Route: from two nodes before node 0 (39, 38 going back), forward round the
# ring until the checkpoint after the one after a repeated checkpoint.
route = [38]
markers = [2]
target, marked, repeats = 1, set(), 0
previous = 0
while repeats < 2:
    n = route[-1] + 1 if route[-1] < 39 else 0
    route.append(n)
    if n == checkpoint_nodes[target]:
        markers.append(len(route) - 1)
        if previous in marked:
            repeats += 1
        marked.add(previous)
        previous = target
        target = (target + 1) % 4

distance = [0]
for b in range(1, 100):
    (x0, y0), (x1, y1) = samples[b - 1], samples[b]
    distance.append(math.trunc(distance[-1] + math.hypot(x1 - x0, y1 - y0)))


def successor(c):
    return c + 1 if c < last else loop


def ahead(p, c):
    sx, sy = samples[c]
    tx, ty = samples[successor(c)]
    return (p[0] - sx) * (tx - sx) + (p[1] - sy) * (ty - sy) >= 0


route_sample = []
c, placed = 0, False
for n in route:
    p = (nodes[n][0] / 40.0, nodes[n][1] / 40.0)
    while True:
        if ahead(p, c) and not ahead(p, successor(c)):
            placed = True
            break
        if not placed and not ahead(p, c):
            break
        c = successor(c)
    route_sample.append(c)

lap = distance[route_sample[markers[4]]] - distance[route_sample[markers[0]]]
print('route length', len(route))
print('markers', markers)
print('lap samples', route_sample[markers[0]], route_sample[markers[4]])
print('lap length', lap)
