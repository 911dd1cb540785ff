/*
 * Advances a dob by the clock time since its last step and writes its transform, opacity or
 * flip-book frame. Follow and spin share the ramp: elapsed ticks are carried through numbered
 * states, and the state's formula gives a distance or angle from the start. Flight and flip-book
 * keep their own state. For all four a last_update of zero marks a first step, in which no time
 * has passed. motion_rate reads the same state without advancing it, so it describes the motion as
 * of the last step.
 */
#include "games/vennix/world/dob_motion.h"

#include <cmath>
#include <limits>

#include "games/vennix/world/dob_actions.h"
#include "games/vennix/world/dob_pools.h"
#include "games/vennix/world/dob_services.h"

namespace tvl {

namespace {

// Beyond this many wraps in one step the rest of the whole periods are
// skipped at once (their segment ends make no sound), so a long pause of
// the clock costs nothing.
constexpr int wraps_stepped = 8;

// A struck dob: gravity per millisecond, when its fade starts (ticks after
// the launch) and how long it lasts (milliseconds).
constexpr float flight_gravity = 3.2e-5f;
// At 0.01 ms a tick this is 100 ms.
constexpr std::int64_t fade_delay_ticks = 10000;
constexpr double flight_fade_ms = 2000.0;
constexpr double ticks_to_ms = 0.01;

// A clock that went back adds nothing, and a sum too large stays at the maximum instead of
// wrapping to a small time.
std::uint64_t add_ticks(std::uint64_t a, std::int64_t dt) {
    if (dt <= 0) return a;
    const auto d = static_cast<std::uint64_t>(dt);
    return a > std::numeric_limits<std::uint64_t>::max() - d ? std::numeric_limits<std::uint64_t>::max() : a + d;
}

std::int64_t add_clock(std::int64_t a, std::int64_t b) {
    if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
    return a + b;
}

// A segment's end: the end sound, then a stop when asked for. True when the
// dob stopped.
bool end_segment(dob& d) {
    // The sound comes before the stop test, so a dob that stops here is still heard.
    if (d.end_sound != no_dob_sound) {
        dob_sound s;
        s.kind = 3;
        s.code = playable_sound_code(d.end_sound);
        s.flags = dob_sound_flags;
        s.dob = index_of(d);
        s.doppler = 0.5f;
        s.volume = 1.0f;
        s.near_radius = 25.0f;
        s.far_radius = 500.0f;
        current_dob_services().add_positional_sound(s);
    }
    if (d.stop_at_end == 0) return false;
    d.active = 0;
    return true;
}

// The segment after k going forward (or back), counting 1..N.
std::int32_t next_segment(std::int32_t k, std::int32_t n, bool forward, std::uint64_t steps) {
    if (n <= 0) return k;
    // Whole rounds are dropped first, which keeps a large step count within range of the signed
    // sum.
    const auto s = static_cast<std::int64_t>(steps % static_cast<std::uint64_t>(n));
    std::int64_t z = static_cast<std::int64_t>(k) - 1;
    z = forward ? z + s : z - s;
    // The remainder of a negative number is negative, hence the added n. With three segments, one
    // step forward from 3 gives 1, and one step back from 1 gives -1, then 2, so segment 3.
    z = ((z % n) + n) % n;
    return static_cast<std::int32_t>(z + 1);
}

// States 0 and 1: loops of the cruise time plus the segment pause.
float loop_value(dob& d) {
    ramp_motion& m = d.ramp;
    const bool forward = m.state == 0;
    const double period = static_cast<double>(m.cruise_time) + static_cast<double>(m.segment_pause);
    int wraps = 0;
    while (period > 0.0 && static_cast<double>(m.elapsed) > period) {
        // With a period of 1000 and 20500 elapsed, eight single wraps leave 12500. The ninth skips
        // floor(12.5) - 1 = 11 periods, leaving 1500, and the step below leaves 500. A dob asked
        // to stop does so at its first end and never needs the skip.
        if (++wraps > wraps_stepped && d.stop_at_end == 0) {
            // Whole periods at once, leaving the last one to the step below.
            const double whole = std::floor(static_cast<double>(m.elapsed) / period) - 1.0;
            if (whole >= 1.0) {
                m.elapsed = static_cast<std::uint64_t>(static_cast<double>(m.elapsed) - whole * period);
                m.segment = next_segment(m.segment, m.segment_count, forward, static_cast<std::uint64_t>(whole));
            }
        }
        // Rounding in the skip can leave no full period, so the test is made again.
        if (!(static_cast<double>(m.elapsed) > period)) break;
        m.elapsed = static_cast<std::uint64_t>(static_cast<double>(m.elapsed) - period);
        if (end_segment(d)) {
            // It rests at the end of the segment it has just run.
            m.elapsed = m.cruise_time;
            break;
        }
        m.segment = next_segment(m.segment, m.segment_count, forward, 1);
    }
    const double v = m.speed;
    // Beyond the cruise time the dob is in its pause and holds the segment's end place.
    const double t = static_cast<double>(std::min(m.elapsed, m.cruise_time));
    if (forward) {
        if (m.segment_count == 0) return static_cast<float>(v * static_cast<double>(m.elapsed));
        // With speed 0.01, cruise time 1000 and distance 10, segment 2 at 300 gives 0.01 x (1000 +
        // 300) = 13. Going back, segment 2 at 700 gives 20 - 7 = 13 as well, which is why a
        // reversal does not jump.
        return static_cast<float>(v * (static_cast<double>(m.segment - 1) * static_cast<double>(m.cruise_time) + t));
    }
    if (m.segment_count == 0) return static_cast<float>(m.distance - v * static_cast<double>(m.elapsed));
    return static_cast<float>(static_cast<double>(m.segment) * m.distance - v * t);
}

// States 2-7: ramp up, cruise, ramp down, and the same back.
float ramp_value(dob& d) {
    ramp_motion& m = d.ramp;
    const std::uint64_t ta = m.ramp_time;
    const std::uint64_t tc = m.cruise_time;
    const std::uint64_t cycle = 4 * ta + 2 * tc;
    // With a ramp time of 100 and a cruise time of 300 a cycle is 1000, and 3250 becomes 1250. One
    // whole cycle is kept for the loop below, so its end sounds are still heard. Less than two
    // cycles remain, at most 12 state changes, which fits the 16 passes.
    if (cycle > 0 && d.stop_at_end == 0 && m.elapsed / cycle >= 2)
        m.elapsed -= (m.elapsed / cycle - 1) * cycle;  // whole back-and-forth cycles change nothing
    // Each pass either moves to the next phase or returns; a cycle of zero
    // length never moves on.
    for (int phases = 0; cycle > 0 && phases < 16; ++phases) {
        const std::uint64_t length = (m.state == 3 || m.state == 6) ? tc : ta;
        if (m.elapsed <= length) break;
        m.elapsed -= length;
        const std::int32_t from = m.state;
        m.state = from == 7 ? 2 : from + 1;
        // The dob turns round after states 4 and 7, its two ends. When it stops there, the time
        // left over is dropped so that it rests exactly at the end; open_dob and close_dob look
        // for that zero.
        if ((from == 4 || from == 7) && end_segment(d)) m.elapsed = 0;
    }
    const double v = m.speed, dd = m.distance, r = m.ramp_distance, a = m.acceleration;
    const double t = static_cast<double>(m.elapsed);
    // The formulas meet at the state changes if speed and ramp distance fit the acceleration. With
    // acceleration 0.002, ramp time 100, speed 0.2, ramp distance 10, cruise time 300 and distance
    // 80, state 2 ends at 10, state 3 at 70 and state 4 at 70 + 20 - 10 = 80.
    switch (m.state) {
    case 2: return static_cast<float>(a / 2 * t * t);
    case 3: return static_cast<float>(r + v * t);
    case 4: return static_cast<float>((dd - r) + v * t - a / 2 * t * t);
    case 5: return static_cast<float>(dd - a / 2 * t * t);
    case 6: return static_cast<float>(dd - r - v * t);
    case 7: return static_cast<float>(r - (v * t - a / 2 * t * t));
    default: return 0.0f;
    }
}

// dt of a follow or spin step; 0 on the first.
std::int64_t step_ticks(dob& d, std::int64_t clock) {
    const std::int64_t dt = d.last_update == 0 ? 0 : clock - d.last_update;
    d.last_update = clock;
    return dt;
}

// An axis outside 0-2 falls back to row 0, which keeps the row index in range.
std::size_t axis_of(const ramp_motion& m) { return m.axis < 3 ? m.axis : 0; }

}  // namespace

// The time is added even in a state outside 0-7, whose value is 0.
float motion_value(dob& d, std::int64_t dt) {
    d.ramp.elapsed = add_ticks(d.ramp.elapsed, dt);
    if (d.ramp.state == 0 || d.ramp.state == 1) return loop_value(d);
    if (d.ramp.state >= 2 && d.ramp.state <= 7) return ramp_value(d);
    return 0.0f;
}

// Row a stays fixed while the two others turn about it. For a = 0 and a quarter turn, row 1
// becomes minus the old row 2 and row 2 the old row 1, so both old values are read before either
// is written.
void turn_rows(matrix3& m, std::size_t a, float angle) {
    const std::size_t b = (a + 1) % 3, c = (a + 2) % 3;
    const float co = std::cos(angle), si = std::sin(angle);
    for (std::size_t k = 0; k < 3; ++k) {
        const float rb = m[3 * b + k], rc = m[3 * c + k];
        m[3 * b + k] = co * rb - si * rc;
        m[3 * c + k] = co * rc + si * rb;
    }
}

void follow_motion(dob& d) {
    ramp_motion& m = d.ramp;
    const std::size_t axis = axis_of(m);
    const vector3 row = d.transform.row(axis);
    if (d.last_update == 0) {
        m.base = d.transform.position;
        // States 1 and 5 begin at the far end, where the value is the full distance. Moving the
        // base back by that distance makes the first step leave the dob where it was placed.
        if (m.state == 1 || m.state == 5)
            for (std::size_t k = 0; k < 3; ++k) m.base[k] -= m.distance * row[k];
    }
    const std::int64_t dt = step_ticks(d, current_dob_services().clock_ticks());
    const float value = motion_value(d, dt);
    // The place is worked out from the base each time, so rounding does not add up over the steps.
    for (std::size_t k = 0; k < 3; ++k) d.transform.position[k] = m.base[k] + value * row[k];
}

void spin_motion(dob& d) {
    ramp_motion& m = d.ramp;
    const std::int64_t dt = step_ticks(d, current_dob_services().clock_ticks());
    const float value = motion_value(d, dt);
    // The rows keep the orientation they were placed with, so only the change is applied: a value
    // of 0.5 after an angle of 0.4 turns them by 0.1.
    const float delta = value - m.angle;
    m.angle = value;
    if (delta != 0.0f) turn_rows(d.transform.rotation, axis_of(m), delta);
}

void flight_motion(dob& d) {
    if (d.active == 0) return;
    flight_state& f = d.flight;
    const std::int64_t clock = current_dob_services().clock_ticks();
    float dt = 0.0f;
    if (d.last_update == 0) {
        f.launch_time = clock;
        f.launch_height = d.transform.position[1];
    } else {
        dt = static_cast<float>(static_cast<double>(clock - d.last_update) * ticks_to_ms);
    }
    d.last_update = clock;
    // Gravity changes the velocity before the position uses it; swapping the two would alter the
    // path.
    f.velocity[1] -= flight_gravity * dt;
    for (std::size_t k = 0; k < 3; ++k) d.transform.position[k] += f.velocity[k] * dt;

    matrix3& r = d.transform.rotation;
    if (const float angle = f.spin_rate[1] * dt; angle != 0.0f) {
        // About row 1 the sense is the other way round: row 0 takes -sin row 2.
        const float co = std::cos(angle), si = std::sin(angle);
        for (std::size_t k = 0; k < 3; ++k) {
            const float r0 = r[k], r2 = r[6 + k];
            r[k] = co * r0 - si * r2;
            r[6 + k] = co * r2 + si * r0;
        }
    }
    // The turns about rows 1, 0 and 2 are applied in this order; another order would give a
    // different orientation.
    if (const float angle = f.spin_rate[0] * dt; angle != 0.0f) turn_rows(r, 0, angle);
    if (const float angle = f.spin_rate[2] * dt; angle != 0.0f) turn_rows(r, 2, angle);

    if (clock - f.launch_time > fade_delay_ticks) {
        const double faded = static_cast<double>(clock - f.launch_time - fade_delay_ticks) * ticks_to_ms;
        d.fading = 1;
        if (faded >= flight_fade_ms) {
            d.opacity = 0;
            d.faded_out = 1;
            d.active = 0;
            d.last_update = 0;
        } else {
            // At 1100 ms after the launch the fade has run 1000 ms, and 255 - 127.5 is cut to 127.
            d.opacity = static_cast<std::uint8_t>(255.0 - 0.0005 * faded * 255.0);
        }
    }
}

void flipbook_motion(dob& d) {
    flipbook_state& b = d.flipbook;
    if (b.first == nullptr) return;
    const std::int64_t clock = current_dob_services().clock_ticks();
    // The first frame gets its full period, counted from this step.
    if (d.last_update == 0) {
        b.current = b.first;
        b.next_frame_time = add_clock(clock, b.period);
        d.last_update = clock;
        return;
    }
    d.last_update = clock;
    if (b.period <= 0) return;  // a still frame
    if (b.next_frame_time > clock) {
        // The clock went back: the wait is never longer than one period.
        if (b.next_frame_time > add_clock(clock, b.period)) b.next_frame_time = add_clock(clock, b.period);
        return;
    }
    // A start action stamps last_update, which bypasses the first-step branch above, so current
    // may still be null here.
    flipbook_frame* next = b.current != nullptr ? b.current->next : b.first;
    if (next == nullptr) {
        // A flip-book that does not loop stops with its last frame still current.
        if (b.loop == 0) {
            d.active = 0;
            return;
        }
        next = b.first;
    }
    b.current = next;
    // Counting from the due time rather than the clock keeps the pace even. With a period of 100
    // and a frame due at 1000, a step at 1030 sets 1100; a step at 1250 is too late for that and
    // sets 1350, so missed frames are not run through in a burst.
    b.next_frame_time = add_clock(b.next_frame_time, b.period);
    if (b.next_frame_time <= clock) b.next_frame_time = add_clock(clock, b.period);
}

void run_dob_motion(dob& d) {
    switch (d.motion) {
    case dob_motion::follow: follow_motion(d); break;
    case dob_motion::spin: spin_motion(d); break;
    case dob_motion::flight: flight_motion(d); break;
    case dob_motion::flipbook: flipbook_motion(d); break;
    case dob_motion::none: break;
    }
}

float motion_rate(const dob& d) {
    if (d.active == 0 || (d.motion != dob_motion::follow && d.motion != dob_motion::spin)) return 0.0f;
    const ramp_motion& m = d.ramp;
    const float t = static_cast<float>(m.elapsed);
    // In the pause between segments the dob stands still although it is active.
    const bool paused = m.segment_count > 0 && m.elapsed > m.cruise_time;
    // Each rate is the slope of the same state's formula in loop_value or ramp_value, so the two
    // must change together. With speed 0.2 and acceleration 0.002, state 4 at 50 gives 0.1 per
    // tick, and at 100 it reaches 0.
    switch (m.state) {
    case 0:
    case 3: return paused && m.state == 0 ? 0.0f : m.speed;
    case 1:
    case 6: return paused && m.state == 1 ? 0.0f : -m.speed;
    case 2: return m.acceleration * t;
    case 4: return m.speed - m.acceleration * t;
    case 5: return -(m.acceleration * t);
    case 7: return m.acceleration * t - m.speed;
    default: return 0.0f;
    }
}

}  // namespace tvl
