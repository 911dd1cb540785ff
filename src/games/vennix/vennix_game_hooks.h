#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/race/car_step_hooks.h"

namespace tvl {

class async_asset_loader;
class config;
class input_manager;
class overlay_draw_list;
class player_data;
class program_front_end;
class program_race_calls;
class vennix_countdown_cues;
class program_race_loads;
class race_flow_inputs;
class scene_services;
class race_dob_services;
class sound_bank_loader;

// The second game's hook table: the session start (the sound connection,
// the attract's models and fonts, the flow, the link and the player data),
// the frame function each frame, and each simulation period the status
// exchange, the link steps, the car steps with the pedals the pedal watch
// replaces, and the followed car's sounds. Building it connects the race
// code's services (engine voices, car sounds, cues) and the track objects'
// run time (clock, game mutex, sound) to the game's own; destroying it
// empties them again.
class vennix_game_hooks final : public vennix_car_step_hooks {
public:
    // `game_mutex` is the one the simulation thread holds for each period;
    // `banks` the audio system's sound banks (engine sets), `settings` the
    // configuration, `input` the input manager and `overlay` the overlay draw
    // list (its fonts), `scene` what resets the scene when the front end
    // changes its model sets, `uploads` the upload worker the race start
    // queues the race's model sets on; each may be null.
    vennix_game_hooks(std::mutex* game_mutex, const sound_bank_loader* banks, config* settings = nullptr,
                      input_manager* input = nullptr, overlay_draw_list* overlay = nullptr,
                      scene_services* scene = nullptr, async_asset_loader* uploads = nullptr);
    ~vennix_game_hooks() override;
    vennix_game_hooks(const vennix_game_hooks&) = delete;
    vennix_game_hooks& operator=(const vennix_game_hooks&) = delete;

    // Connects the game's sound before the session start's sound steps
    // (banks, levels, reset) run through the connection; then the game's own
    // start.
    void load_session(session_services& services) override;
    void end_session() override;
    void run_frame() override;

    // The period's first step: it keeps the period's clock reading and runs
    // the status exchange.
    void exchange_cabinet_status(std::int64_t now_ms) override;
    void run_link_steps() override;
    void set_player_inputs(const sampled_inputs& inputs, std::int16_t filtered_steering, bool race_mode) override;
    void finish_period() override;

    // The abort of the application's command: car 0's kind, the race's
    // abort flag (the cars brake; the race counts as ended, so neither the
    // time-up cue nor the race button follows) and the end music.
    std::int32_t player_car_kind() override;
    bool race_abort_flag() override;
    void set_race_abort_flag() override;
    void select_abort_music() override;

    // The free-game ghost applied in the settings: the players' team
    // percentage follows, and the thresholds are computed again when it
    // changed. Main thread; nothing before the session has started.
    void apply_free_game_ghost(bool on);

    // The flow the frames run (tests look at it and swap its parts and
    // services).
    vennix_flow& flow() { return *flow_; }

private:
    std::mutex* game_mutex_;
    const sound_bank_loader* banks_;
    config* settings_;
    std::unique_ptr<vennix_flow_services> services_;
    std::unique_ptr<vennix_flow_parts> parts_;
    std::unique_ptr<program_front_end> front_;
    std::unique_ptr<program_race_loads> race_loads_;
    std::unique_ptr<vennix_flow> flow_;
    std::unique_ptr<player_data> players_;
    // The race code's view of the session, installed while it runs.
    std::unique_ptr<race_flow_inputs> race_inputs_;
    // The race states' calls on the program, and the countdown's sounds.
    std::unique_ptr<program_race_calls> race_calls_;
    std::unique_ptr<vennix_countdown_cues> countdown_cues_;
    std::unique_ptr<race_dob_services> dob_services_;
    // `now_ms` of the running period (simulation thread only).
    std::int64_t period_now_ms_ = 0;
};

// The race code's services on the game's sound-call layer.
void connect_vennix_services();
void disconnect_vennix_services();

// The pedals the pedal watch replaces, in a copy of the period's sample: the
// brake and clutch never pressed, the accelerator fully pressed.
sampled_inputs with_pedal_substitutes(const sampled_inputs& inputs, std::uint16_t substitutes);

}  // namespace tvl
