/*
 * Decides which pedals to replace by tracking how far each one moves between track selection and
 * the end of a race. Selection arms the watch, racing strikes off the pedals that prove
 * themselves, and the first state handled by the default case afterwards judges the race and
 * updates the lasting faults. The attract state can clear a fault but never sets one. All steps
 * share the watched bits, which mark pedals still unproven.
 */
#include "games/vennix/flow/pedal_watch.h"

#include "games/vennix/flow/vennix_states.h"
#include "games/vennix/race/race_services.h"

namespace tvl {

namespace {

constexpr std::int32_t alive_range = 257;
// At the race's end an accelerator that moved less than this counts as bad.
constexpr std::int32_t good_accelerator_range = 256;
constexpr std::int64_t grace_ms = 5001;
constexpr std::int16_t full_press = 4096;

// Pedal bit numbers in the order the watch goes through them.
constexpr std::array<std::size_t, 3> watch_order{1, 0, 2};
constexpr std::size_t accelerator = 1;

std::uint16_t bit(std::size_t pedal) { return static_cast<std::uint16_t>(1u << pedal); }

std::int32_t range_of(const pedal_watch_state& w, std::size_t p) {
    return static_cast<std::int32_t>(w.highest[p]) - static_cast<std::int32_t>(w.lowest[p]);
}

// Relies on arm having set both limits to one real reading, so a value can pass only one of them
// at a time.
void widen(pedal_watch_state& w, std::size_t p, std::int16_t v) {
    if (v > w.highest[p]) {
        w.highest[p] = v;
    } else if (v < w.lowest[p]) {
        w.lowest[p] = v;
    }
}

// The value that shows a pedal works: fully pressed for the accelerator,
// released for the others.
std::int16_t proving_value(std::size_t p) { return p == accelerator ? full_press : 0; }

// Known faults are replaced from here on, but every pedal is watched again, so a faulty one can
// still prove itself in the race.
void arm(pedal_watch_state& w, relaxed<std::uint16_t>& substitutes, const pedal_values& values) {
    w.armed = true;
    w.lowest = values;
    w.highest = values;
    substitutes = static_cast<std::uint16_t>(substitutes.load() | w.faults);
    w.watched = pedal_bit::all;
}

void watch_race(pedal_watch_state& w, relaxed<std::uint16_t>& substitutes, const pedal_values& values,
                std::int64_t now, std::int64_t timer_start) {
    w.raced = true;
    for (std::size_t p : watch_order) {
        // A proven pedal's range is no longer widened, so judge_race sees the range it had when it
        // was struck off.
        if ((w.watched & bit(p)) == 0) continue;
        widen(w, p, values[p]);
        // A brake resting at 0 passes on the first racing frame, while one stuck at 2000 never
        // does and is replaced after the grace time.
        if (range_of(w, p) >= alive_range || values[p] == proving_value(p)) {
            w.watched = static_cast<std::uint16_t>(w.watched & ~bit(p));
            substitutes = static_cast<std::uint16_t>(substitutes.load() & ~bit(p));
        }
    }
    // Repeated each frame after the grace time, so a pedal that proves itself late gets control
    // back at once.
    if (now - timer_start >= grace_ms) substitutes = w.watched;
}

void watch_attract(pedal_watch_state& w, const pedal_values& values) {
    for (std::size_t p : watch_order) {
        if ((w.watched & bit(p)) == 0) continue;
        widen(w, p, values[p]);
        // Movement alone counts here; a resting value would clear a fault without showing that the
        // pedal works.
        if (range_of(w, p) >= alive_range) {
            w.watched = static_cast<std::uint16_t>(w.watched & ~bit(p));
            w.bad_races[p] = 0;
            w.faults = static_cast<std::uint16_t>(w.faults & ~bit(p));
        }
    }
}

void judge_race(pedal_watch_state& w, relaxed<std::uint16_t>& substitutes) {
    w.armed = false;
    w.raced = false;
    const std::uint16_t replaced = substitutes.load();
    for (std::size_t p = 0; p < 3; ++p) {
        bool bad = (replaced & bit(p)) != 0;
        // An accelerator stuck at 4096 passes the race watch through its proving value, yet its
        // range stays 0, so it is caught here.
        if (p == accelerator && range_of(w, p) < good_accelerator_range) bad = true;
        if (bad) {
            // The count stops at 3, and a single good race takes it back to 0 and clears the
            // fault.
            if (w.bad_races[p] < 3) ++w.bad_races[p];
            if (w.bad_races[p] == 3) w.faults = static_cast<std::uint16_t>(w.faults | bit(p));
        } else {
            w.bad_races[p] = 0;
            w.faults = static_cast<std::uint16_t>(w.faults & ~bit(p));
        }
    }
    // Reset only after the loop, which judges by the copy taken above; lasting faults return with
    // the next arming.
    substitutes = 0;
}

}  // namespace

void watch_pedals(pedal_watch_state& w, relaxed<std::uint16_t>& substitutes, std::uint16_t state,
                  const pedal_values& values, std::int64_t now, std::int64_t timer_start) {
    switch (static_cast<vennix_state>(state)) {
    case vennix_state::selecting_track:
        // Selection lasts many frames, and arming on each would keep resetting the ranges.
        if (!w.armed) arm(w, substitutes, values);
        return;
    case vennix_state::racing:
        watch_race(w, substitutes, values, now, timer_start);
        return;
    case vennix_state::attract:
        watch_attract(w, values);
        return;
    default:
        // The raced flag keeps a state passed through before the race from being judged as its
        // end.
        if (w.armed && w.raced) judge_race(w, substitutes);
        return;
    }
}

}  // namespace tvl
