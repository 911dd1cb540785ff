#!/usr/bin/env python3
"""Where the race HUD's track map pictures sit and the map transform, for a
640 x 480 window (HUD scale 1.25, safe right edge 630, safe top 5).

Each line: track mirrored picture x y hidden scale_x scale_y origin_x origin_y
(the transform only for picture 1; zeros otherwise).
"""

SX = SY = 480 / 384
SAFE_RIGHT = 640 - 10
SAFE_TOP = 5

# Per track: world points X0, Z0, X1, Z1; picture points P0x, P0y, P1x, P1y;
# offsets Ox, Oy and the mirrored offset Mx.
REFERENCE = {
    0: (1996.686, -6510.893, -3557.542, 3124.747, 0, 0, 101, 174, 33, 56, -11),
    1: (-6050, 600, 1430, -4540, 0, 0, 128, 89, 97, 75, -103),
    2: (-8510, -1680, -1250, 4150, 0, 136, 169, 0, 184, -43, -232),
    5: (2900, 2320, 10, 550, 57, 50, 116, 13, 54, -42, -106),
}
WIDTH = {0: 100, 1: 125, 2: 165, 5: 122}


def place(track, mirrored, picture):
    x = SAFE_RIGHT - WIDTH[track] * SX
    if mirrored and track == 0:
        x = SAFE_RIGHT - 128 * SX
    y = SAFE_TOP + 82 * SY
    if picture == 2:
        hidden = track not in (0, 2)
        if track == 0:
            return (x + (58 if mirrored else 62) * SX, y + 128 * SY, hidden, 0, 0, 0, 0)
        if track == 2 and not mirrored:
            return (x + 128 * SX, y, hidden, 0, 0, 0, 0)
        return (x, y, hidden, 0, 0, 0, 0)
    if mirrored and track == 2:
        x = SAFE_RIGHT - 133 * SX
    x0, z0, x1, z1, p0x, p0y, p1x, p1y, ox, oy, mx = REFERENCE[track]
    scale_x = (p1x - p0x) * SX / 40 / (x1 - x0)
    scale_y = (p1y - p0y) * SY / 40 / (z1 - z0)
    if mirrored:
        origin_x = x + p1x * SX + x0 * scale_x + mx * SX
    else:
        origin_x = x + p0x * SX - x0 * scale_x + ox * SX
    origin_y = y + p0y * SY - z0 * scale_x + oy * SY
    return (x, y, False, scale_x, scale_y, origin_x, origin_y)


for track in (0, 1, 2, 5):
    for mirrored in (0, 1):
        for picture in (1, 2):
            x, y, hidden, sx, sy, ox, oy = place(track, mirrored, picture)
            print(f"{track} {mirrored} {picture} {x:.6f} {y:.6f} {int(hidden)} {sx:.9g} {sy:.9g} {ox:.6f} {oy:.6f}")
