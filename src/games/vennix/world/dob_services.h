#pragma once

#include <array>
#include <cstdint>
#include <mutex>

// What the dob run time needs of the program around it: the dob clock, the
// game mutex, sound, and the race state a collected coin changes. The
// program installs its implementation while the second game runs; tests
// install their own (a fake clock, a recording sound sink).

namespace tvl {

struct player_record;

// A positional sound on a dob.
struct dob_sound {
    std::int32_t kind = 0;  // emitter kind, 1-4
    std::int32_t code = 0;
    std::uint32_t flags = 0;
    std::uint16_t dob = 0;  // source: its index; the position comes from dob_sound_source
    float doppler = 0;
    float volume = 1;
    float near_radius = 0;
    float far_radius = 0;
};

// The timed race mode's limits, which a collected coin extends.
struct timed_race_clock {
    std::int64_t limit_ms = 0;
    std::int64_t cap_ms = 0;
    std::array<std::int64_t, 2> totals_ms{};
};

class dob_services {
public:
    virtual ~dob_services() = default;

    // The dob clock: the game clock's 10-microsecond tick counter, brought
    // up to date. Any thread.
    virtual std::int64_t clock_ticks() = 0;
    // The game mutex (an empty lock when there is none).
    virtual std::unique_lock<std::mutex> lock_game() = 0;

    // Sound; callers hold the game mutex.
    virtual bool sound_enabled() { return true; }
    virtual void play_sound_cue(std::int32_t code, std::uint8_t priority) { (void)code, (void)priority; }
    virtual void add_positional_sound(const dob_sound& sound) { (void)sound; }

    // The race state a coin collected by the local player changes (main
    // thread): the race's coin count, the signed-in player's record (null
    // for the guest), the current track (0-7) and, in the timed race mode,
    // its limits (null otherwise).
    virtual void count_coin() {}
    virtual player_record* signed_in_player() { return nullptr; }
    virtual std::int32_t track_index() { return -1; }
    virtual timed_race_clock* timed_race() { return nullptr; }
    // The time a coin added to the timed race's limit also lengthens the
    // running race timer.
    virtual void add_race_time(std::int64_t ms) { (void)ms; }

    // A zone fired an action the other cabinets are told of when the race
    // frame reports to the link: its due time on the dob clock, code,
    // counter index and target (the link's dob action message).
    virtual void report_zone_action(std::int64_t due, std::uint8_t code, std::uint16_t counter,
                                    std::uint16_t target) {
        (void)due, (void)code, (void)counter, (void)target;
    }
};

// The services every dob function uses. Without an installed one: the game
// clock, no lock, no sound, no race state.
dob_services& current_dob_services();
// Installs (or, with null, removes) the services; main thread, while no
// collision step runs.
void install_dob_services(dob_services* services);

}  // namespace tvl
