#pragma once

#include <mutex>

#include "games/ostrel/flow/flow_services.h"

namespace tvl {

class game_clock;
class input_manager;
struct ostrel_link_system;

// The flow's services on the running program: the game clock, the input
// manager, the runtime's wheel forces and lamps, the first game's random
// source, the sound-command senders and the process-wide cabinet link.
// The steering filter's state and the sampled pedals belong to the
// simulation thread, so the accelerator and detent calls take the game mutex.
class program_flow_services final : public flow_services {
public:
    // `game_mutex` and `input` may be null (no simulation thread, no devices).
    program_flow_services(std::mutex* game_mutex, input_manager* input, ostrel_link_system& link, game_clock& clock);

    void set_input(input_manager* input) { input_ = input; }

    std::int64_t now_ms() override;
    double session_ms() override;
    std::int64_t steady_ns() override;
    void pause_ns(std::int64_t ns) override;
    frame_inputs read_inputs() override;
    void set_current_gear(std::uint8_t gear) override;
    bool accelerator_pressed() override;
    void compute_detent_force(std::int32_t phase, std::uint16_t n, std::int16_t limit, std::int16_t span) override;
    void set_wheel_force(float force) override;
    std::int32_t wheel_zone(std::int32_t zone, std::int32_t limit) override;
    void set_lamps(std::uint64_t lamp_bits, std::uint64_t hold_mask) override;
    void light_lamps(std::uint64_t lamp_bits) override;
    void clear_lamps(std::uint64_t lamp_bits) override;
    void leds_off() override;
    void set_leds(std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;
    std::uint32_t random15() override;
    void seed_random(std::uint32_t seed) override;
    ostrel_sound_output& sound() override;
    bool link_active() override;
    void dispatch_link_messages() override;
    void send_link_status() override;
    void reset_link_state() override;
    void mark_own_station_present() override;
    std::uint32_t claimed_station_number() override;
    track_select_report track_select_cabinets(std::int64_t now_ms) override;
    bool race_extended() override;

private:
    std::unique_lock<std::mutex> lock_game() const;

    std::mutex* game_mutex_;
    input_manager* input_;
    ostrel_link_system& link_;
    game_clock& clock_;
};

}  // namespace tvl
