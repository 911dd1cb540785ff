#pragma once

#include <mutex>

#include "games/ostrel/race/car_step_hooks.h"

namespace tvl {

// The first game's hook table: the session start's link set-up and, each
// simulation period, the cabinet link, the deferred sound commands, the car
// steps and the car sounds. Building it connects the race code's services
// (car sounds, link sends) to the game's sound code and its process-wide
// cabinet link; destroying it empties them again.
class ostrel_game_hooks final : public ostrel_car_step_hooks {
public:
    // `game_mutex` is the one the simulation thread holds for each period.
    explicit ostrel_game_hooks(std::mutex* game_mutex);
    ~ostrel_game_hooks() override;
    ostrel_game_hooks(const ostrel_game_hooks&) = delete;
    ostrel_game_hooks& operator=(const ostrel_game_hooks&) = delete;

    void finish_session_start(session_services& services) override;
    void end_session() override;

    void exchange_cabinet_status(std::int64_t now_ms) override;
    void drain_sound_commands() override;
    void run_link_steps() override;
    void discard_remote_updates() override;
    void dispatch_link_messages() override;
    void apply_remote_car_updates() override;
    void step_drone(std::int16_t car, std::int64_t ticks) override;
    void finish_period() override;

private:
    std::mutex* game_mutex_;
};

// The race code's services on the game's car sounds and cabinet link.
void connect_ostrel_services();
void disconnect_ostrel_services();

}  // namespace tvl
