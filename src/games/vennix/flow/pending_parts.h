#pragma once

#include <cstdint>

#include "games/vennix/flow/flow_parts.h"

namespace tvl {

// The program's parts of the second game's frame: the attract sequence, the
// selection front end with its screen, the guest's sign-in, the race states
// with the race start, the race bookkeeping and the movie frames run; the
// screens that are not built yet do nothing. Each later part replaces its
// entries here with the call
// of its state file's run_<state>(flow).
class pending_vennix_parts final : public vennix_flow_parts {
public:
    void run_attract(vennix_flow& flow) override;
    void run_selection(vennix_flow& flow) override;
    void run_guest_sign_in(vennix_flow& flow) override;
    void run_race_start(vennix_flow& flow) override;
    void run_loading(vennix_flow& flow) override;
    void run_countdown(vennix_flow& flow) override;
    void run_start(vennix_flow& flow) override;
    void run_racing(vennix_flow& flow) override;
    void run_finished(vennix_flow& flow) override;
    void run_results(vennix_flow& flow) override;
    void update_race_progress(vennix_flow& flow) override;
    void apply_mirror_code(vennix_flow& flow) override;
    void run_checkpoints(vennix_flow& flow) override;
    void update_cars(vennix_flow& flow) override;
    // The ready mask is the race states'; the dob clock's frame readings
    // wait for the race view, so remote actions are dropped before they
    // reach the queue; the queue itself is the track objects' timed action
    // queue.
    std::uint32_t ready_mask(vennix_flow& flow) override;
    dob_clock_reading dob_clock(vennix_flow& flow) override;
    bool queue_dob_action(vennix_flow& flow, const remote_dob_action& action) override;
    void prepare_race_display(vennix_flow& flow) override;
    void run_world_effects(vennix_flow& flow) override;
    void draw_race_display(vennix_flow& flow) override;
    void draw_selection_screens(vennix_flow& flow) override;
    void draw_movie_frames(vennix_flow& flow) override;
    void draw_state_screens(vennix_flow& flow) override;

private:
    void log_player_gear(vennix_flow& flow);

    // The player's gear the log last told, 0 outside a race.
    std::int16_t logged_gear_ = 0;
};

}  // namespace tvl
