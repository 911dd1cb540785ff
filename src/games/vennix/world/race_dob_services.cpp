/*
 * Serves the dob run time from process-wide state: the game clock, the sound connection, the race
 * timer and `race_coins`. Sound requests are dropped while there is no connection, and zone
 * actions while no sink is set, so a caller may make them unconditionally. `start_timed_race` has
 * to run before coins can add time, because `timed_race` hands out the clock only once `timed` is
 * set.
 */
#include "games/vennix/world/race_dob_services.h"

#include <array>

#include "games/vennix/sound/sound_system_bridge.h"
#include "games/vennix/world/dob_contacts.h"
#include "games/vennix/world/dob_pools.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"

namespace tvl {

std::int64_t race_dob_services::clock_ticks() { return game_time().advance_ticks_10us(); }

std::unique_lock<std::mutex> race_dob_services::lock_game() {
    // Without a mutex the lock returned is empty and owns nothing, so callers hold it the same way
    // in both cases.
    return game_mutex_ != nullptr ? std::unique_lock(*game_mutex_) : std::unique_lock<std::mutex>();
}

bool race_dob_services::sound_enabled() { return vennix_sound() != nullptr; }

void race_dob_services::play_sound_cue(std::int32_t code, std::uint8_t priority) {
    if (vennix_sound_connection* sound = vennix_sound()) sound->layer.calls.play_sound_cue(code, priority);
}

void race_dob_services::count_coin() { ++race_coins.count; }

player_record* race_dob_services::signed_in_player() { return race_coins.player; }

std::int32_t race_dob_services::track_index() { return race_coins.track; }

timed_race_clock* race_dob_services::timed_race() { return race_coins.timed ? &race_coins.clock : nullptr; }

void race_dob_services::add_race_time(std::int64_t ms) {
    race_globals.timer.duration_ms = race_globals.timer.duration_ms.load() + ms;
}

void start_timed_race(bool timed, std::int64_t limit_ms) {
    race_coins.timed = timed;
    // The second value is the ceiling for the extended limit: a limit of 90000 gives {90000,
    // 150000, {90000, 90000}}.
    race_coins.clock = {limit_ms, limit_ms + timed_race_extra_ms, {limit_ms, limit_ms}};
}

void race_dob_services::report_zone_action(std::int64_t due, std::uint8_t code, std::uint16_t counter,
                                           std::uint16_t target) {
    if (zone_actions_) zone_actions_(due, code, counter, target);
}

void race_dob_services::add_positional_sound(const dob_sound& s) {
    vennix_sound_connection* sound = vennix_sound();
    dob* d = taken_dob(s.dob);
    if (sound == nullptr || d == nullptr) return;
    // The emitter asks for the dob's place every frame; the dob is looked
    // up by index, so one of a later race (or none) ends the sound.
    const std::uint16_t index = s.dob;
    emitter_position position_of = [index](std::array<float, 3>& out) {
        const dob* source = taken_dob(index);
        vector3 p{};
        if (source == nullptr || !dob_sound_source(*source, p)) return false;
        out = {p[0], p[1], p[2]};
        return true;
    };
    vector3 start{};
    // A dob that gives no place at the start gets no emitter at all.
    if (!dob_sound_source(*d, start)) return;
    sound->layer.emitters.add(static_cast<std::uint32_t>(s.kind), s.code, s.flags, std::move(position_of),
                              {start[0], start[1], start[2]}, s.doppler, s.volume, s.near_radius, s.far_radius);
}

}  // namespace tvl
