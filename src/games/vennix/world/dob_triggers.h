#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "games/vennix/world/dob_records.h"

// What fires dob actions: the timed action queue, the lap lists, the
// progress points and the zones. Main thread.

namespace tvl {

// Puts an action at the head of the queue, due after `delay` ticks on the
// dob clock (counted from the race's first frame while the clock has not
// started). False when the queue is full: the action does not fire.
bool queue_dob_action(std::int64_t delay, std::uint8_t car, std::uint16_t counter, std::uint8_t code,
                      std::uint16_t target, const std::int32_t* argument);

// Puts an action at the head of the queue with its due time already on the
// dob clock (counted from the race's first frame while the clock has not
// started), as another cabinet's actions arrive. False when the queue is
// full.
bool queue_dob_action_due(std::int64_t due, std::uint8_t car, std::uint16_t counter, std::uint8_t code,
                          std::uint16_t target, std::int32_t argument);

// `delay` ticks after `clock`, saturating.
inline std::int64_t due_after(std::int64_t delay, std::int64_t clock) {
    std::int64_t due = 0;
    if (__builtin_add_overflow(delay, clock, &due)) return delay > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return due;
}

// The dob clock as the race frame reads it: started once the first race
// frame has run, and its value now.
bool dob_clock_started();
std::int64_t read_dob_clock();

// A new lap: the odd-lap or even-lap list is queued (car 0, each action's
// own delay).
void fire_lap_triggers(std::int32_t lap);
// The race's last lap begins; the finish-swap point is reached.
void fire_last_lap_triggers();
void fire_finish_swap_triggers();

// Trigger lists take actions from their pool; false when it is used up (the
// trigger is not made; one warning per race).
bool add_lap_trigger(trigger_action*& list, std::int64_t delay, std::uint8_t code, std::uint16_t target,
                     const std::int32_t* argument);
bool add_progress_trigger(std::int64_t delay, std::uint8_t code, std::uint16_t target, const std::int32_t* argument,
                          float progress);
// The zone of that name (20 characters compared), made when there is none;
// the action counts its firings in the trigger counter of its own index
// (`count`, -1 unlimited).
bool add_zone_trigger(std::string_view zone_name, std::int64_t delay, std::int16_t count, std::int32_t kind,
                      std::uint8_t code, std::uint16_t target, const std::int32_t* argument);

// What a load can run out of; each is logged once per race.
enum class dob_shortage : std::uint8_t { dobs, zones, actions, frames, points, instances, sound_boxes };
void warn_shortage(dob_shortage what);

}  // namespace tvl
