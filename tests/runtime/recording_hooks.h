#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/sampled_inputs.h"
#include "runtime/game_hooks.h"

namespace tvl::test {

// Game hooks that write down what the runtime called, in order.
class recording_hooks : public game_hooks {
public:
    void load_session(session_services&) override { calls.push_back("load_session"); }
    void finish_session_start(session_services&) override { calls.push_back("finish_session_start"); }
    void exchange_cabinet_status(std::int64_t) override { calls.push_back("exchange"); }
    void drain_sound_commands() override { calls.push_back("drain"); }
    void run_link_steps() override { calls.push_back("link"); }
    void discard_remote_updates() override { calls.push_back("discard"); }
    void dispatch_link_messages() override { calls.push_back("dispatch"); }
    void apply_remote_car_updates() override { calls.push_back("remote"); }
    void update_car_speeds() override { calls.push_back("speeds"); }
    void fly_remote_cars(std::int64_t) override { calls.push_back("fly"); }
    void set_player_inputs(const sampled_inputs&, std::int16_t filtered, bool race_mode) override {
        // The race mode shows only in the logged text, while the filtered steering is kept in both
        // modes.
        calls.push_back(race_mode ? "inputs+steering" : "inputs");
        player_steering = filtered;
    }
    void step_player_car(std::int64_t ticks) override {
        calls.push_back("player");
        last_ticks = ticks;
    }
    void step_drone(std::int16_t car, std::int64_t) override { calls.push_back("drone " + std::to_string(car)); }
    void finish_period() override { calls.push_back("sounds"); }

    std::int32_t race_player_count() override { return players; }
    std::int32_t player_car_kind() override { return car_kind; }
    bool race_abort_flag() override { return abort_flag; }
    // Changes the field that race_abort_flag reads, so the runtime sees its own request on the
    // next query. It is not logged; tests look at the field.
    void set_race_abort_flag() override { abort_flag = true; }
    void select_abort_music() override { calls.push_back("abort_music"); }

    std::vector<std::string> calls;
    std::int16_t player_steering = 0;
    // Stays -1 until the player's car is stepped.
    std::int64_t last_ticks = -1;
    std::int32_t players = 1;
    std::int32_t car_kind = 0;
    bool abort_flag = false;
};

// Registers hooks for a game for the length of a scope.
class hooks_registration {
public:
    hooks_registration(std::uint8_t game, game_hooks& hooks) : game_(game) { register_game_hooks(game, &hooks); }
    ~hooks_registration() { register_game_hooks(game_, nullptr); }
    // A copy would clear the registration when it is destroyed, while the first object is still in
    // scope.
    hooks_registration(const hooks_registration&) = delete;
    hooks_registration& operator=(const hooks_registration&) = delete;

private:
    std::uint8_t game_;
};

}  // namespace tvl::test
