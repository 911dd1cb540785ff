#pragma once

#include <cstdint>
#include <mutex>

#include "games/vennix/race/car_step_hooks.h"

namespace tvl {

class sound_bank_loader;

// The second game's hook table: the sound connection of a session and, each
// simulation period, the car steps and then the followed car's sounds.
// Building it connects the race code's services (engine voices, car sounds,
// cues) to the game's sound code; destroying it empties them again.
class vennix_game_hooks final : public vennix_car_step_hooks {
public:
    // `game_mutex` is the one the simulation thread holds for each period;
    // `banks` the audio system's sound banks (engine sets), may be null.
    vennix_game_hooks(std::mutex* game_mutex, const sound_bank_loader* banks);
    ~vennix_game_hooks() override;
    vennix_game_hooks(const vennix_game_hooks&) = delete;
    vennix_game_hooks& operator=(const vennix_game_hooks&) = delete;

    // Connects the game's sound before the session start's sound steps
    // (banks, levels, reset) run through the connection.
    void load_session(session_services& services) override;
    void end_session() override;

    // The period's first step: it hands over the period's clock reading.
    void exchange_cabinet_status(std::int64_t now_ms) override;
    void finish_period() override;

private:
    std::mutex* game_mutex_;
    const sound_bank_loader* banks_;
    // `now_ms` of the running period (simulation thread only).
    std::int64_t period_now_ms_ = 0;
};

// The race code's services on the game's sound-call layer.
void connect_vennix_services();
void disconnect_vennix_services();

}  // namespace tvl
