#!/usr/bin/env python3
"""Reference model of the car physics' fixed-point and tyre pieces, written
apart from the program, and the cases it predicts.

    physics_reference.py write FOLDER    the case files below
    physics_reference.py record FILE     parse a dumped car-state record

Written files (one case a line, floats as 8 hex digits of their bits):
    torque_table.txt     10 rows of 12 int16 torque table entries
    engine_torque.txt    game step rpm load ignition starter -> result
    wheel_frames.txt     game orientation9 normal3 steer velocity3 angvel3
                         offset3 ground3 -> frame9 contact3
    tyre.txt             inputs -> Fx Fy spin deflection state
    gauges.txt           engine speed -> tachometer; frame float -> packed
"""
import math
import random
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def bits(x):
    return "%08x" % struct.unpack("<I", struct.pack("<f", x))[0]


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def wrap16(v):
    v &= 0xFFFF
    return v - 0x10000 if v >= 0x8000 else v


def sat16(v):
    return max(-32768, min(32767, v))


# ---- engine torque -------------------------------------------------------

def torque_interpolate(step, rpm, load, t):
    c, f = (rpm // step, rpm % step) if rpm > 0 and step > 0 else (0, 0)
    if c >= 11:
        c, f = 10, step - 1
    load = max(load, 0)
    r, w = load // 14, load % 14
    if load >= 126:
        r, w = 8, 13

    def row(rr):
        left, right = t[rr][c], t[rr][c + 1]
        return left + trunc_div((right - left) * f, step - 1) if step >= 2 else left
    a, b = row(r), row(r + 1)
    return a + trunc_div(w * (b - a), 14)


def torque_lookup(step, rpm, load, ignition, starter, t):
    idle = t[0][0]
    if rpm > 499:
        if not ignition:
            return -idle
        if rpm <= 999 and starter:
            return idle
        return torque_interpolate(step, rpm, load, t)
    if rpm < 0:
        if rpm < -1000:
            return 70
        return trunc_div(rpm * t[0][11], 1000) + (idle if starter else 0)
    if not starter:
        return -trunc_div(rpm * idle, 500)
    return idle


def engine_cases(rng):
    table = [[rng.randint(-300, 900) for _ in range(12)] for _ in range(10)]
    table[0][0] = 140
    table[0][11] = -55
    rpms = [-30000, -1001, -1000, -999, -1, 0, 1, 250, 499, 500, 501, 999, 1000, 1099, 1100, 5000, 10999, 11000,
            12099, 12100, 13000, 32767] + [rng.randint(-2000, 32767) for _ in range(20)]
    loads = [-5, 0, 1, 13, 14, 27, 125, 126, 127, 128, 200] + [rng.randint(0, 130) for _ in range(5)]
    lines = []
    for step in (1100, 1000, 1):
        for rpm in rpms:
            for load in loads:
                for ignition in (0, 1):
                    for starter in (0, 1):
                        lines.append("1 %d %d %d %d %d %d" % (step, rpm, load, ignition, starter,
                                                              torque_lookup(step, rpm, load, ignition, starter, table)))
                lines.append("2 %d %d %d 1 1 %d" % (step, rpm, load, torque_interpolate(step, rpm, load, table)))
    return table, lines


# ---- wheel frames --------------------------------------------------------

def steer_parts(angle):
    a = wrap16(int(math.trunc(angle * 10430.378)))
    rad = a * 9.58738e-5
    return int(math.trunc(math.sin(rad) * 16384)), int(math.trunc(math.cos(rad) * 16384))


def contact_velocity(frame, v):
    m = [f32(x / 16384.0) for x in frame]
    return [f32(f32(f32(m[c] * v[0]) + f32(m[3 + c] * v[1])) + f32(m[6 + c] * v[2])) for c in range(3)]


def point_velocity(vel, w, r):
    return [f32(vel[0] + f32(f32(w[1] * r[2]) - f32(w[2] * r[1]))),
            f32(vel[1] + f32(f32(w[2] * r[0]) - f32(w[0] * r[2]))),
            f32(vel[2] + f32(f32(w[0] * r[1]) - f32(w[1] * r[0])))]


def frame_first(m, n, steer):
    if steer == 0.0:
        s, c = 0, 16384
    else:
        s, c = steer_parts(steer)
    S = [c, -s, 0, s, c, 0, 0, 0, 16384]
    nx = wrap16(trunc_div(m[0] * n[0] + m[3] * n[1] + m[6] * n[2], 16384))
    nz = wrap16(trunc_div(m[2] * n[0] + m[5] * n[1] + m[8] * n[2], 16384))
    l2 = float(nx * nx + nz * nz)
    if -1e-4 < l2 < 1e-4:
        l2 = 1e-4
    k = 16384.0 / math.sqrt(l2)
    sp = -math.trunc(nx * k) / 16384.0
    cp = math.trunc(nz * k) / 16384.0
    W = [0] * 9
    for i in range(3):
        w0 = int(math.trunc(S[i * 3] * cp + S[i * 3 + 2] * sp))
        w2 = int(math.trunc(S[i * 3 + 2] * cp - S[i * 3] * sp))
        W[i * 3] = wrap16(w0) if i == 0 else sat16(w0)
        W[i * 3 + 2] = wrap16(w2) if i == 2 else sat16(w2)
        W[i * 3 + 1] = S[i * 3 + 1]
    return W


def frame_second(m, n, steer):
    s, c = steer_parts(steer)
    nx = wrap16(trunc_div(m[0] * n[0] + m[3] * n[1] + m[6] * n[2], 16384))
    ny = wrap16(trunc_div(m[1] * n[0] + m[4] * n[1] + m[7] * n[2], 16384))
    nz = wrap16(trunc_div(m[2] * n[0] + m[5] * n[1] + m[8] * n[2], 16384))
    f0 = wrap16(trunc_div(c * nz, 16384))
    f1 = wrap16(trunc_div(s * nz, 16384))
    f2 = wrap16(trunc_div(-(s * ny + c * nx), 16384))
    g0 = wrap16(trunc_div(ny * f2 - nz * f1, 16384))
    g1 = wrap16(trunc_div(nz * f0 - nx * f2, 16384))
    g2 = wrap16(trunc_div(nx * f1 - ny * f0, 16384))
    return [f0, g0, nx, f1, g1, ny, f2, g2, nz]


def rotation(rng):
    a, b, g = (rng.uniform(-math.pi, math.pi) for _ in range(3))
    ca, sa, cb, sb, cg, sg = math.cos(a), math.sin(a), math.cos(b), math.sin(b), math.cos(g), math.sin(g)
    return [ca * cb, ca * sb * sg - sa * cg, ca * sb * cg + sa * sg,
            sa * cb, sa * sb * sg + ca * cg, sa * sb * cg - ca * sg,
            -sb, cb * sg, cb * cg]


def frame_cases(rng):
    lines = []
    for i in range(400):
        game = 1 + i % 2
        if i % 5 == 4:  # raw 1.14 words anywhere in range
            m = [rng.randint(-32768, 32767) for _ in range(9)]
            n = [rng.randint(-32768, 32767) for _ in range(3)]
        else:
            m = [int(math.trunc(x * 16384)) for x in rotation(rng)]
            tilt = rotation(rng) if i % 3 == 0 else [1, 0, 0, 0, 1, 0, 0, 0, 1]
            n = [int(math.trunc(tilt[k * 3 + 2] * 16384 * (1 if i % 7 else 0.2))) for k in range(3)]
        steer = f32(rng.choice([0.0, rng.uniform(-0.6, 0.6), rng.uniform(-4, 4)]))
        vel = [f32(rng.uniform(-150, 150)) for _ in range(3)]
        w = [f32(rng.uniform(-3, 3)) for _ in range(3)]
        off = [f32(rng.uniform(-6, 6)) for _ in range(3)]
        ground = [f32(rng.uniform(-20, 20)) for _ in range(3)] if game == 2 else [0.0, 0.0, 0.0]
        if game == 1:
            W = frame_first(m, n, steer)
            v = point_velocity(vel, w, off)
        else:
            W = frame_second(m, n, steer)
            v = point_velocity(vel, w, off)
            mf = [f32(x / 16384.0) for x in m]
            v = [f32(v[c] - f32(f32(f32(mf[c] * ground[0]) + f32(mf[3 + c] * ground[1])) + f32(mf[6 + c] * ground[2])))
                 for c in range(3)]
        cv = contact_velocity(W, v)
        fields = [str(game)] + [str(x) for x in m] + [str(x) for x in n] + [bits(steer)]
        fields += [bits(x) for x in vel + w + off + ground] + [str(x) for x in W] + [bits(x) for x in cv]
        lines.append(" ".join(fields))
    return lines


# ---- tyre ----------------------------------------------------------------

def tyre(mass, dt, r, mu, e, J, B, K, E, c2, c3, y, w, vx, vy, L, T):
    g = f32(vx / r)  # the free-rolling spin as the float the program compares
    F = mu * L
    Q = r * F
    state = 0

    def slide(lone):
        sx = vx - w * r
        s = math.hypot(sx, vy)
        if s == 0:
            return lone, 0.0
        return -sx * F / s, -vy * F / s
    if w > g:
        w += (T - Q) * e * dt
        if w > g:
            fx, fy = slide(F)
            return fx, fy, w, y, 20
        w, state = g, 10
    elif w < g:
        w += (T + Q) * e * dt
        if w < g:
            fx, fy = slide(-F)
            return fx, fy, w, y, 40
        w, state = g, 30
    if L <= 0:
        return 0.0, 0.0, w + T * e * dt, y, state + 3
    d = (mass * r * T) / (1.0 / e + mass * r)
    mu2 = mu
    if d == 0:
        fx = 0.0
    elif d >= Q:
        return F, 0.0, w + (T - Q) * e * dt, y, state + 4
    elif d <= -Q:
        return -F, 0.0, w + (T + Q) * e * dt, y, state + 5
    else:
        fx = d / r
        mu2 = math.sqrt(mu * mu - (fx / L) ** 2)
        E = 3 * mu2 / K
        c2 = K * K / (3 * mu2)
        c3 = K ** 3 / (27 * mu2 * mu2)
    if vx > 0:
        t = vy / vx if vx < 400 else vy * 0.0025
    elif vx < 0:
        t = -vy / vx if vx > -400 else vy * 0.0025
    else:
        t = vy
    D = mu2 * L
    if t >= E or t <= -E:
        right = t >= E
        y -= dt * vy
        fy = J * y - B * vy
        if right and fy < -D:
            fy, y = -D, -D / J
        elif not right and fy > D:
            fy, y = D, D / J
        return fx, fy, w + (T - fx * r) * e * dt, y, state + (6 if right else 8)
    sg = 1 if t >= 0 else -1
    H = abs(vx * J / ((K - sg * c2 * t + c3 * t * t) * L))
    code = 7 if t >= 0 else 9
    if H * dt < 0.5:
        u = -H * y - vy
        y += dt * u
        return fx, J * y + B * u, w, y, state + 100 + code
    fy = -(K * t - sg * c2 * t * t + c3 * t ** 3) * L
    return fx, fy, w, fy / J, state + 200 + code


def tyre_cases(rng):
    base = dict(mass=109.47205, dt=0.005, r=1.1, mu=1.2, e=0.2, J=60000.0, B=300.0)

    def curve(load, stiffness=60000.0):
        K = stiffness / load
        return dict(K=K, E=3 * base["mu"] * load / stiffness, c2=K * K / (3 * base["mu"]),
                    c3=K ** 3 / (27 * base["mu"] ** 2))
    named = [
        # a locked wheel braking straight
        dict(y=0.0, w=0.0, vx=60.0, vy=0.0, L=800.0, T=-5000.0),
        # an unloaded wheel spun up by its torque
        dict(y=0.0, w=0.0, vx=0.0, vy=0.0, L=0.0, T=300.0),
        dict(y=0.0, w=30.0, vx=11.0, vy=0.0, L=0.0, T=300.0),
        # at and beyond 400 ft/s the slip tangent divides by 400
        dict(y=0.0, w=400.0 / 1.1, vx=400.0, vy=2.0, L=800.0, T=0.0),
        dict(y=0.0, w=600.0 / 1.1, vx=600.0, vy=-3.0, L=800.0, T=0.0),
        dict(y=0.0, w=-500.0 / 1.1, vx=-500.0, vy=4.0, L=800.0, T=0.0),
    ]
    cases = []
    for c in named:
        cases.append({**base, **curve(800.0), **c})
    for i in range(300):
        L = rng.choice([0.0, rng.uniform(50, 1500)])
        vx = rng.choice([0.0, rng.uniform(-30, 30), rng.uniform(-450, 450)])
        c = dict(y=rng.uniform(-0.05, 0.05), vx=vx, vy=rng.uniform(-40, 40) * rng.choice([0.01, 0.1, 1]),
                 w=vx / base["r"] + rng.choice([0.0, rng.uniform(-20, 20)]), L=L,
                 T=rng.choice([0.0, rng.uniform(-3000, 3000), rng.uniform(-200, 200)]))
        cases.append({**base, **curve(max(L, 400.0)), **c})
    keys = ["mass", "dt", "r", "mu", "e", "J", "B", "K", "E", "c2", "c3", "y", "w", "vx", "vy", "L", "T"]
    lines = []
    for c in cases:
        c = {k: f32(v) for k, v in c.items()}
        out = tyre(*[c[k] for k in keys])
        lines.append(" ".join([bits(c[k]) for k in keys] + ["%.17g" % x for x in out[:4]] + [str(out[4])]))
    return lines


# ---- gauges and packing --------------------------------------------------

def gauge_cases(rng):
    lines = []
    for _ in range(200):
        speed = f32(rng.choice([rng.uniform(-100, 900), rng.uniform(4000, 5000)]))
        tach = sat16(int(math.trunc(speed * 9.549296585513721 * 0.9)))
        frame = f32(rng.choice([rng.uniform(-1, 1), rng.uniform(-3, 3)]))
        packed = sat16(int(math.trunc(frame * 16384.0)))
        lines.append("%s %d %s %d" % (bits(speed), tach, bits(frame), packed))
    return lines


# ---- the second game's car-state record ----------------------------------

def parse_record(path):
    data = open(path, "rb").read()
    assert len(data) == 538, "record length %d" % len(data)
    length, kind, station = struct.unpack_from("<HBB", data, 16)
    time, = struct.unpack_from("<q", data, 24)
    rate, progress = struct.unpack_from("<2f", data, 32)
    position = struct.unpack_from("<3f", data, 40)
    velocity = struct.unpack_from("<3f", data, 52)
    accel = struct.unpack_from("<3f", data, 64)
    control, damage = struct.unpack_from("<2I", data, 76)
    torque, tach = struct.unpack_from("<hH", data, 84)
    ang = struct.unpack_from("<3h", data, 88)
    steer, = struct.unpack_from("<h", data, 94)
    quat = struct.unpack_from("<4h", data, 96)
    comp_neg = struct.unpack_from("<4h", data, 104)
    comp_rate = struct.unpack_from("<4h", data, 112)
    spin, laps = struct.unpack_from("<hH", data, 120)
    assert all(-120.0 <= a <= 120.0 for a in accel), accel
    out = dict(length=length, kind=kind, station=station, time=time, rate=rate, progress=progress,
               control=control, damage=damage, torque=torque, tach=tach, steer=steer, spin=spin, laps=laps)
    for name, values in (("position", position), ("velocity", velocity), ("accel", accel), ("ang", ang),
                         ("quat", quat), ("comp_neg", comp_neg), ("comp_rate", comp_rate)):
        for i, v in enumerate(values):
            out["%s%d" % (name, i)] = v
    for k in sorted(out):
        print(k, repr(out[k]))


def main():
    command, path = sys.argv[1], sys.argv[2]
    if command == "record":
        parse_record(path)
        return
    if command != "write":
        sys.exit("usage: physics_reference.py write FOLDER | record FILE")
    import os
    os.makedirs(path, exist_ok=True)
    rng = random.Random(1957)
    table, torque_lines = engine_cases(rng)
    outputs = {
        "torque_table.txt": [" ".join(str(x) for x in row) for row in table],
        "engine_torque.txt": torque_lines,
        "wheel_frames.txt": frame_cases(rng),
        "tyre.txt": tyre_cases(rng),
        "gauges.txt": gauge_cases(rng),
    }
    for name, lines in outputs.items():
        with open(os.path.join(path, name), "w") as out:
            out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
