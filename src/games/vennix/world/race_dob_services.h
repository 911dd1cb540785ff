#pragma once

#include <mutex>

#include "games/vennix/world/dob_services.h"

namespace tvl {

// The dob run time's services in the running program: the game clock's tick
// counter, the game mutex the simulation thread holds for each period, and
// the second game's sound connection (cues and emitters that follow their
// dob). The coin's race state (count, signed-in player, timed race) joins
// when the race set-up and the frame exist; until then coins only sound and
// fly off.
class race_dob_services final : public dob_services {
public:
    explicit race_dob_services(std::mutex* game_mutex) : game_mutex_(game_mutex) {}

    std::int64_t clock_ticks() override;
    std::unique_lock<std::mutex> lock_game() override;
    bool sound_enabled() override;
    void play_sound_cue(std::int32_t code, std::uint8_t priority) override;
    void add_positional_sound(const dob_sound& sound) override;

private:
    std::mutex* game_mutex_;
};

}  // namespace tvl
