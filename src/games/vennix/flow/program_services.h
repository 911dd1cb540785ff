#pragma once

#include <mutex>

#include "games/vennix/flow/flow_services.h"
#include "runtime/c_random.h"

namespace tvl {

class config;
class game_clock;
class input_manager;

// The frame's services on the running program: the game clock, the input
// manager and the simulation thread's samples (taken under the game mutex),
// the runtime's wheel force and lamps, the game's sound connection, the
// camera as the listener and the player's car under the game mutex.
class program_vennix_services final : public vennix_flow_services {
public:
    // `game_mutex`, `input` and `settings` may be null.
    program_vennix_services(std::mutex* game_mutex, input_manager* input, config* settings, game_clock& clock);

    std::int64_t now_ms() override;
    vennix_frame_inputs read_inputs() override;
    std::unique_lock<std::mutex> lock_game() override;
    void set_wheel_force(float force) override;
    void set_lamp_bits(std::uint64_t bits, bool lit) override;
    std::uint64_t lamp_bits() override;
    void leds_off() override;
    std::uint32_t random15() override;
    void seed_random(std::uint32_t seed) override;
    std::uint32_t calendar_minutes() override;
    vennix_sound_layer* sound_layer() override;
    vennix_sound_calls& sound_calls() override;
    void listener(sound_listener& out) override;
    std::span<const collision_instance* const> sound_zones() override;
    player_car_sample player_car() override;
    vennix_settings* settings() override;

private:
    std::mutex* game_mutex_;
    input_manager* input_;
    config* settings_;
    game_clock& clock_;
    c_random random_;
};

}  // namespace tvl
