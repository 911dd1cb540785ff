#pragma once

#include <memory>
#include <mutex>

#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/race/car_step_hooks.h"

namespace tvl {

class config;
class input_manager;

// The first game's hook table: the session start (track 1's road data, the
// high scores, the flow's start values, the link set-up), the game-mode tick
// each frame, the abort command's values and, each simulation period, the
// cabinet link, the deferred sound commands, the car steps and the car
// sounds. Building it connects the race code's services (car sounds, link
// sends) to the game's sound code and its process-wide cabinet link;
// destroying it empties them again.
class ostrel_game_hooks final : public ostrel_car_step_hooks {
public:
    // `game_mutex` is the one the simulation thread holds for each period;
    // `settings` (the name settings of the high scores) and `input` (the
    // flow's controls and LEDs) may be null.
    explicit ostrel_game_hooks(std::mutex* game_mutex, config* settings = nullptr, input_manager* input = nullptr);
    ~ostrel_game_hooks() override;
    ostrel_game_hooks(const ostrel_game_hooks&) = delete;
    ostrel_game_hooks& operator=(const ostrel_game_hooks&) = delete;

    void load_session(session_services& services) override;
    void finish_session_start(session_services& services) override;
    void end_session() override;
    void run_frame() override;

    std::int32_t race_player_count() override;
    std::int32_t player_car_kind() override;
    bool race_abort_flag() override;
    void set_race_abort_flag() override;

    void exchange_cabinet_status(std::int64_t now_ms) override;
    void drain_sound_commands() override;
    void run_link_steps() override;
    void discard_remote_updates() override;
    void dispatch_link_messages() override;
    void apply_remote_car_updates() override;
    void step_drone(std::int16_t car, std::int64_t ticks) override;
    void finish_period() override;

    // The flow the frames run (tests look at it and swap its parts).
    ostrel_flow& flow() { return *flow_; }

private:
    std::mutex* game_mutex_;
    config* settings_;
    std::unique_ptr<flow_services> services_;
    std::unique_ptr<flow_parts> parts_;
    std::unique_ptr<ostrel_flow> flow_;
};

// The race code's services on the game's car sounds and cabinet link.
void connect_ostrel_services();
void disconnect_ostrel_services();

}  // namespace tvl
