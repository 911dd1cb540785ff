#pragma once

#include <cstdint>

namespace tvl {

struct vennix_flow;

// A world-object action another cabinet triggered, ready for the timed
// action queue.
struct remote_dob_action {
    std::int64_t due_ticks = 0;  // on this cabinet's dob clock (relative while it has not started)
    std::uint8_t source_slot = 0;
    std::uint16_t dob_index = 0;
    std::uint8_t kind = 0;  // 0-8, the dob action table's order
    std::uint16_t target = 0;
    std::uint32_t parameter = 0;
};

// The dob clock as the frame's remote-action step reads it: whether it has
// started, and its value before and after this frame advanced it.
struct dob_clock_reading {
    bool started = false;
    std::int64_t before_ticks = 0;
    std::int64_t after_ticks = 0;
};

// The parts of the second game's frame that are built elsewhere: the inside
// of each game state, the race bookkeeping of the frame's input side, and
// the screens of its common tail. vennix_frame calls each at its place in the
// frame's order; all get the whole flow.
//
// How the game's states plug in: the frame's dispatch table (vennix_frame.cpp)
// has one entry per state value 0-16; an entry runs what the frame does
// itself for that state (the attract's wheel centring, the selection
// prologue) and then the state's handler below. A handler changes the state
// only through enter_state (vennix_flow.h), reads the frame's one clock
// reading and inputs (flow.now_ms, flow.inputs) and keeps its memory in a
// sub-struct of vennix_flow_state; the program, sound, lamps and link go
// through flow.services and flow.link. The program's implementation of this
// interface (pending_vennix_parts until every part exists) calls the state
// files' run_<state>(flow). Tests drive the frame with recording parts.
class vennix_flow_parts {
public:
    virtual ~vennix_flow_parts() = default;

    // --- State handlers (frame step 11) ---
    // State 0, after the wheel centring: the attract sequence; it leaves to
    // state 4 when a game starts.
    virtual void run_attract(vennix_flow& flow) = 0;
    // States 4, 5 and 6, after the selection prologue: sign-in, track, car
    // and gearbox choice; 4 leaves to 6, 6 to 16.
    virtual void run_selection(vennix_flow& flow) = 0;
    // State 7: the guest's keypad sign-in only.
    virtual void run_guest_sign_in(vennix_flow& flow) = 0;
    // State 16: waiting for the linked players; leaves to 12.
    virtual void run_race_start(vennix_flow& flow) = 0;
    // State 12: the race's data and set-up; leaves to 14.
    virtual void run_loading(vennix_flow& flow) = 0;
    // State 14: the countdown; leaves to 13.
    virtual void run_countdown(vennix_flow& flow) = 0;
    // State 13, one frame: the time limit; leaves to 8.
    virtual void run_start(vennix_flow& flow) = 0;
    // State 8: the race frame; leaves to 9.
    virtual void run_racing(vennix_flow& flow) = 0;
    // State 9, one frame: the end-of-race bookkeeping; leaves to 10.
    virtual void run_finished(vennix_flow& flow) = 0;
    // State 10: the results; leaves to 0.
    virtual void run_results(vennix_flow& flow) = 0;

    // --- Race bookkeeping before the handler (frame steps 6 to 9) ---
    // Every car slot's track progress, the viewed car's HUD values, the
    // wrong-way flag.
    virtual void update_race_progress(vennix_flow& flow) = 0;
    // State 8 only: an entered mirror-toggle code flips the mirrored track.
    virtual void apply_mirror_code(vennix_flow& flow) = 0;
    // State 8 only: the checkpoint table on the first racing frame, the
    // player's checkpoints, laps and finish.
    virtual void run_checkpoints(vennix_flow& flow) = 0;
    // Per car: lap triggers and time bonuses, drones' finish estimates (state
    // 8), and the delayed display values (every state).
    virtual void update_cars(vennix_flow& flow) = 0;

    // --- What the remote world-object actions need (frame step 10) ---
    // The race's ready mask (bit = link slot).
    virtual std::uint32_t ready_mask(vennix_flow& flow) = 0;
    virtual dob_clock_reading dob_clock(vennix_flow& flow) = 0;
    // Puts an action at the head of the timed action queue; false when the
    // queue has no free node.
    virtual bool queue_dob_action(vennix_flow& flow, const remote_dob_action& action) = 0;

    // --- Common tail, after the sound phase (frame step 12) ---
    // Race states, before the screen elements update: this frame's race
    // snapshot, which the track map's element behaviours read.
    virtual void prepare_race_display(vennix_flow& flow) = 0;
    // After the frame has updated the screen elements: the world-object
    // effects, fog and particles.
    virtual void run_world_effects(vennix_flow& flow) = 0;
    // Race states: the race labels, radar and track map.
    virtual void draw_race_display(vennix_flow& flow) = 0;
    // States 4 to 6: the selection screens.
    virtual void draw_selection_screens(vennix_flow& flow) = 0;
    // The movie frames shown as overlay quads.
    virtual void draw_movie_frames(vennix_flow& flow) = 0;
    // The per-state screens in their order: race-start screens, race HUD
    // texts, cheat texts, attract screens, tune icon.
    virtual void draw_state_screens(vennix_flow& flow) = 0;
};

}  // namespace tvl
