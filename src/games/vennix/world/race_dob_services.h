#pragma once

#include <functional>
#include <mutex>

#include "games/vennix/world/dob_services.h"

namespace tvl {

// What a coin the local player collects changes in the race: the race's
// coin count, the signed-in player's coin bits of the track (null: the
// guest drives and nothing is kept) and, in the timed race mode, the race's
// time limit. The race set-up fills it; main thread.
struct race_coin_state {
    std::int32_t count = 0;
    player_record* player = nullptr;
    std::int32_t track = -1;
    bool timed = false;  // the timed race mode: coins add time
    timed_race_clock clock;
};
inline race_coin_state race_coins;

// The race begins with its time limit: a race that has one (not a solo
// race without drones) is a timed race, in which each coin adds up to two
// seconds to the limit and the running timer, at most `timed_race_extra_ms`
// in all.
inline constexpr std::int64_t timed_race_extra_ms = 60000;
void start_timed_race(bool timed, std::int64_t limit_ms);

// The dob run time's services in the running program: the game clock's tick
// counter, the game mutex the simulation thread holds for each period, and
// the second game's sound connection (cues and emitters that follow their
// dob), and the race's coin state below.
class race_dob_services final : public dob_services {
public:
    explicit race_dob_services(std::mutex* game_mutex) : game_mutex_(game_mutex) {}

    std::int64_t clock_ticks() override;
    std::unique_lock<std::mutex> lock_game() override;
    bool sound_enabled() override;
    void play_sound_cue(std::int32_t code, std::uint8_t priority) override;
    void add_positional_sound(const dob_sound& sound) override;
    void count_coin() override;
    player_record* signed_in_player() override;
    std::int32_t track_index() override;
    timed_race_clock* timed_race() override;
    void add_race_time(std::int64_t ms) override;
    void report_zone_action(std::int64_t due, std::uint8_t code, std::uint16_t counter,
                            std::uint16_t target) override;

    // Where zone-fired actions go (the cabinet link); none: they stay here.
    using zone_action_sink =
        std::function<void(std::int64_t due, std::uint8_t code, std::uint16_t counter, std::uint16_t target)>;
    void set_zone_action_sink(zone_action_sink sink) { zone_actions_ = std::move(sink); }

private:
    std::mutex* game_mutex_;
    zone_action_sink zone_actions_;
};

}  // namespace tvl
