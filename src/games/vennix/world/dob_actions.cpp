/*
 * Carries out dob actions by changing a dob's state in place: its running flag, its ramp phase, or
 * a switch to flight. run_dob_action picks the function by code, and each function finds its
 * target through taken_dob, doing nothing when there is none. Nothing moves here. The motion code
 * reads the changed fields at its next step and measures time from last_update, so starting a
 * stopped dob has to stamp the clock first. Sounds and coin results go out through the current dob
 * services.
 */
#include "games/vennix/world/dob_actions.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

#include "games/vennix/players/player_record.h"
#include "games/vennix/world/dob_motion.h"
#include "games/vennix/world/dob_pools.h"
#include "games/vennix/world/dob_services.h"
#include "runtime/player_race_state.h"

namespace tvl {

namespace {

// Code 13's turns.
constexpr std::array<std::int32_t, 4> rotating_codes{13, 48, 49, 50};
// Segment end sounds draw on this counter too, and their motion steps can run on the simulation
// thread.
std::atomic<std::uint32_t> rotation{0};

constexpr float tan_10_degrees = 0.17632698070846498f;
// Radians of tumble per millisecond for each unit of launch speed, scaled by a random draw: 4
// degrees about rows 0 and 2, 2 degrees about row 1.
constexpr float tumble_fast = 0.06981317007977318f;
constexpr float tumble_slow = 0.03490658503988659f;
constexpr std::int64_t coin_time_bonus_ms = 2000;
constexpr std::uint8_t cue_priority = 10;

bool moves_back_and_forth(const dob& d) { return d.motion == dob_motion::follow || d.motion == dob_motion::spin; }

// The clock is stamped only when the dob was stopped. Without that, the whole time it stood still
// would count as one step; stamping a running dob would lose the time since its last step.
void start(dob& d) {
    if (d.active == 0) {
        d.last_update = current_dob_services().clock_ticks();
        d.active = 1;
    }
}

// The reverse_dob rule: the same place, the other direction.
void reverse(dob& d) {
    // Each state pairs with the one covering the same stretch the other way, and the elapsed time
    // is mirrored so the dob does not jump. With a ramp time of 1000, state 2 at 300 becomes state
    // 7 at 700, the same distance from the start.
    ramp_motion& m = d.ramp;
    // The times are unsigned, so a plain subtraction would wrap when elapsed lies in the pause
    // after the cruise time; that case gives 0.
    const auto left = [](std::uint64_t whole, std::uint64_t part) { return whole > part ? whole - part : 0; };
    switch (m.state) {
    case 0: m.state = 1; m.elapsed = left(m.cruise_time, m.elapsed); break;
    case 1: m.state = 0; m.elapsed = left(m.cruise_time, m.elapsed); break;
    case 3: m.state = 6; m.elapsed = left(m.cruise_time, m.elapsed); break;
    case 6: m.state = 3; m.elapsed = left(m.cruise_time, m.elapsed); break;
    case 2: m.state = 7; m.elapsed = left(m.ramp_time, m.elapsed); break;
    case 7: m.state = 2; m.elapsed = left(m.ramp_time, m.elapsed); break;
    case 4: m.state = 5; m.elapsed = left(m.ramp_time, m.elapsed); break;
    case 5: m.state = 4; m.elapsed = left(m.ramp_time, m.elapsed); break;
    default: break;
    }
}

void reverse_and_start(dob& d) {
    reverse(d);
    start(d);
    d.stop_at_end = 1;
}

void start_to_end(dob& d) {
    start(d);
    d.stop_at_end = 1;
}

void launch(dob& d, std::uint8_t car, std::int32_t argument) {
    // Flight moves per millisecond, hence the last factor: 1001500 gives (1001.5 - 1000) x 0.001 =
    // 0.0015, which is 1.5 times a velocity per second.
    const float g = static_cast<float>((static_cast<double>(argument) * 0.001 - 1000.0) * 0.001);
    const vector3 v = car < player_race_states.size() ? player_race_states[car].velocity : vector3{};
    flight_state& f = d.flight;
    f.velocity[0] = v[0] * g;
    f.velocity[2] = v[2] * g;
    const float m = std::sqrt(f.velocity[0] * f.velocity[0] + f.velocity[2] * f.velocity[2]);
    // For a car moving level, the dob rises at 10 degrees above its horizontal path.
    f.velocity[1] = m * tan_10_degrees - v[1] * g;
    dob_random& random = dob_world().random;
    const float r1 = random.draw(), r2 = random.draw(), r3 = random.draw();
    f.spin_rate = {r1 * m * tumble_fast, r2 * m * tumble_slow, r3 * m * tumble_fast};
    d.motion = dob_motion::flight;
    // Zero makes the next flight step the first one, which records the launch time and moves
    // nothing.
    d.last_update = 0;
    d.active = 1;
}

}  // namespace

// Leaves stop_at_end as it was, unlike start_dob and stop_dob.
void toggle_dob(std::uint16_t target, std::uint8_t, const std::int32_t*) {
    dob* d = taken_dob(target);
    if (d == nullptr) return;
    d->active = d->active != 0 ? 0 : 1;
    if (d->active != 0) d->last_update = current_dob_services().clock_ticks();
}

void start_dob(std::uint16_t target, std::uint8_t, const std::int32_t*) {
    dob* d = taken_dob(target);
    if (d == nullptr) return;
    start(*d);
    d->stop_at_end = 0;
}

// The ramp's state and elapsed time stay, so a later start goes on from the same place.
void stop_dob(std::uint16_t target, std::uint8_t, const std::int32_t*) {
    dob* d = taken_dob(target);
    if (d == nullptr) return;
    d->active = 0;
    d->stop_at_end = 0;
}

void reverse_dob(std::uint16_t target, std::uint8_t, const std::int32_t*) {
    dob* d = taken_dob(target);
    // The running flag is untouched: a stopped dob stays put and takes the new direction when it
    // is started.
    if (d != nullptr && moves_back_and_forth(*d)) reverse(*d);
}

// Open is the far end of the forward states 0, 2, 3 and 4. A dob running forward is left alone,
// one running back is turned round, and a stopped one is sent to the far end unless it rests
// there.
void open_dob(std::uint16_t target, std::uint8_t, const std::int32_t*) {
    dob* d = taken_dob(target);
    if (d == nullptr || !moves_back_and_forth(*d)) return;
    const ramp_motion& m = d->ramp;
    if (d->active != 0) {
        if (m.state > 7) {
            d->stop_at_end = 1;
        } else if (m.state == 1 || m.state >= 5) {
            reverse_and_start(*d);
        }
        return;
    }
    switch (m.state) {
    case 0:
        // A loop stopped at its end rests with elapsed equal to the cruise time, so equality means
        // open already.
        if (m.elapsed != m.cruise_time) start_to_end(*d);
        break;
    case 2:
    case 3:
    case 4: start_to_end(*d); break;
    case 5:
        // State 5 at zero is where a ramp rests after reaching the far end.
        if (m.elapsed != 0) reverse_and_start(*d);
        break;
    case 1:
    case 6:
    case 7: reverse_and_start(*d); break;
    default: break;
    }
}

void close_dob(std::uint16_t target, std::uint8_t, const std::int32_t*) {
    dob* d = taken_dob(target);
    if (d == nullptr || !moves_back_and_forth(*d)) return;
    const ramp_motion& m = d->ramp;
    if (d->active != 0) {
        if (m.state >= 5 && m.state <= 7) return;
        if (m.state == 1 || m.state > 7) {
            d->stop_at_end = 1;
            return;
        }
        reverse_and_start(*d);
        return;
    }
    // A dob resting open in state 5 at zero runs through 5, 6 and 7 and stops as it enters state 2
    // at zero, the closed rest place tested below.
    if (m.state > 4) {
        start_to_end(*d);
    } else if (m.state == 1) {
        if (m.elapsed != m.cruise_time) start_to_end(*d);
    } else if (m.state == 2 && m.elapsed == 0) {
        // Closed already.
    } else {
        reverse_and_start(*d);
    }
}

void bounce_dob(std::uint16_t target, std::uint8_t car, const std::int32_t* argument) {
    dob* d = taken_dob(target);
    if (d == nullptr) return;
    launch(*d, car, argument != nullptr ? *argument : default_bounce_argument);
}

void play_dob_sound(std::uint16_t target, std::uint8_t car, const std::int32_t* argument) {
    dob* d = taken_dob(target);
    // An index of -1, find_dob_sound's answer for an unknown name, ends here too.
    if (d == nullptr || argument == nullptr || *argument < 0 ||
        *argument >= static_cast<std::int32_t>(dob_sound_table.size()))
        return;
    const std::int32_t code = playable_sound_code(dob_sound_table[static_cast<std::size_t>(*argument)].code);
    dob_services& services = current_dob_services();
    if (code == player_only_sound) {
        if (car == 0) services.play_sound_cue(code, cue_priority);
        return;
    }
    dob_sound s;
    s.kind = d->motion == dob_motion::flipbook || d->motion == dob_motion::none ? 3 : 2;
    s.code = code;
    s.flags = dob_sound_flags;
    s.dob = target;
    // Sounds set off by the local player's own car get no Doppler shift.
    s.doppler = car != 0 ? 0.5f : 0.0f;
    s.volume = 1.0f;
    s.near_radius = 25.0f;
    s.far_radius = 500.0f;
    services.add_positional_sound(s);
}

void collect_coin(std::uint16_t target, std::uint8_t car, const std::int32_t* argument) {
    dob* d = taken_dob(target);
    if (d == nullptr) return;
    dob_services& services = current_dob_services();
    // Only car 0 gains from the coin; the cue and the launch below happen for whichever car took
    // it.
    if (car == 0) {
        services.count_coin();
        // Without an argument the number is -1 and fails the range test, so the coin is counted
        // but not entered in the player's record.
        const std::int32_t number = argument != nullptr ? *argument : -1;
        const std::int32_t track = services.track_index();
        player_record* player = services.signed_in_player();
        if (player != nullptr && track >= 0 && track < static_cast<std::int32_t>(player_record::tracks) &&
            number >= 0 && number <= 99)
            player->collect_coin(static_cast<unsigned>(track), static_cast<unsigned>(number));
        if (timed_race_clock* timed = services.timed_race()) {
            // The bonus stops at the cap: with a limit of 59000 and a cap of 60000 it is 1000, not
            // 2000, and a limit already past the cap gives 0. The totals move by the same amount
            // to stay in step with the limit.
            const std::int64_t bonus = std::max<std::int64_t>(0, std::min(coin_time_bonus_ms, timed->cap_ms - timed->limit_ms));
            timed->limit_ms += bonus;
            for (std::int64_t& total : timed->totals_ms) total += bonus;
            if (bonus > 0) services.add_race_time(bonus);
        }
    }
    services.play_sound_cue(coin_sound, cue_priority);
    launch(*d, car, default_bounce_argument);
}

void run_dob_action(std::uint8_t code, std::uint16_t target, std::uint8_t car, const std::int32_t* argument) {
    if (code < dob_action_table.size()) dob_action_table[code](target, car, argument);
}

// Only the given name is raised to upper case, so table entries must be written in upper case to
// match.
std::int32_t find_dob_sound(std::string_view name) {
    for (std::size_t i = 0; i < dob_sound_table.size(); ++i) {
        const std::string_view entry = dob_sound_table[i].name;
        if (entry.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < entry.size() && same; ++k)
            same = std::toupper(static_cast<unsigned char>(name[k])) == static_cast<unsigned char>(entry[k]);
        if (same) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t playable_sound_code(std::int32_t code) {
    if (code != rotating_codes[0]) return code;
    return rotating_codes[rotation.fetch_add(1, std::memory_order_relaxed) % rotating_codes.size()];
}

}  // namespace tvl
