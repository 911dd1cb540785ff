#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "games/vennix/flow/track_checkpoints.h"

namespace tvl {

struct vennix_flow;

// What the race states need to know of one car slot.
struct race_car_facts {
    bool in_race = false;
    bool human = false;  // car kind 2
    bool racing = false;  // its car state is -1
    float speed = 0.0f;
    float progress = 0.0f;  // this frame's track progress
    float previous_progress = 0.0f;
    std::int64_t sample_dt_ms = 0;  // between the two progress samples
    std::uint8_t reset_request = 0;  // 0 none, 1 crash, 2 manual abort
    bool waiting = false;  // its car state is -2: on the grid
    // The body variant the car's set-up stored (its body type; 12 the wreck).
    std::int32_t body_variant = 0;
};

// The player car's values that a handling replaces.
struct handling_values {
    std::uint8_t handling = 0;
    std::array<float, 17> block{};
};

// The race code of the simulation, loading and screen parts as the race
// states call it. Each default does what a race without that part does
// (nothing, no cars); the program overrides what exists and tests record.
// Main thread.
class vennix_race_calls {
public:
    virtual ~vennix_race_calls() = default;

    // --- Race loading ---
    // State 16 whole: the loading movie, the players, the load request.
    virtual void run_race_start_state(vennix_flow& flow);
    // State 12's steps 1 to 3: true once a requested load has been adopted
    // (world set-up follows), false while it is still pending or none was made.
    virtual bool take_loaded_race(vennix_flow&) { return false; }
    // True while an asynchronous load is pending or its marker is set.
    virtual bool race_load_pending(vennix_flow&) { return false; }
    // Step 4's world set-up (worlds, car parts, dobs, voices, draw list, cars).
    virtual void set_up_race_world(vennix_flow&) {}
    virtual bool load_race_assets(vennix_flow&, std::int32_t) { return false; }
    virtual void set_up_race_cars(vennix_flow&) {}
    virtual void release_movie_players(vennix_flow& flow);
    // The loaded road section for the checkpoints (empty: none).
    virtual road_section_points road_section() { return {}; }
    // A checkpoint position's progress (path, else region); negative when unknown.
    virtual float point_progress(const std::array<float, 3>&) { return -1.0f; }
    virtual bool has_progress_function() { return false; }
    virtual float lap_length() { return 0.0f; }
    virtual float start_offset() { return 0.0f; }

    // The player car's progress here and at its forward probe (-1 unknown)
    // and whether it drives normally, for the wrong-way flag.
    struct heading_sample {
        float here = -1.0f;
        float ahead = -1.0f;
        bool driving_normally = false;
    };
    virtual heading_sample player_heading() { return {}; }

    // --- Cars ---
    // (The release of the cars waiting at the start, the drawn poses and
    // view, the attached objects and every car's effects run each frame in
    // the frame's car step while the cars stand on the track.)
    virtual race_car_facts car(std::int32_t) { return {}; }
    virtual void set_car_body_variant(std::int32_t, std::int32_t) {}
    virtual void place_car_on_track(std::int32_t, std::int32_t) {}
    // State 9: every car's physics stops; the wheel's drive force settles.
    virtual void stop_cars() {}
    virtual void handle_race_button(std::int32_t) {}
    virtual void assign_drone_targets() {}
    // Asks for the restart of this cabinet's cars that stand still or left
    // their path.
    virtual void check_stuck_cars(vennix_flow&) {}
    virtual void apply_handling(const handling_values&) {}
    virtual void set_catch_up_factor(std::int32_t, float) {}
    virtual float catch_up_factor(std::int32_t) { return 1.0f; }
    // Reset-now: the car inactive and put back on the track (mode 2); for
    // car 0 also the wheel force and steering-force inputs.
    virtual void reset_car(std::int32_t) {}
    // A manual abort keeps only the low 22 bits of the car's flag word.
    virtual void trim_car_flags(std::int32_t) {}
    // The first frame of a crash: crash view, sounds, crash object.
    virtual void start_crash_sequence(std::int32_t) {}
    virtual void fire_lap_triggers(std::int32_t) {}
    virtual void queue_finish_approach() {}
    virtual void queue_final_lap() {}

    // --- World objects and ghosts ---
    virtual void run_world_objects(vennix_flow&) {}
    virtual void record_phantom(std::uint32_t, std::uint8_t) {}
    // The ghost button (pressed this frame) and the entered keypad code show
    // or hide the ghost cars.
    virtual void apply_ghost_visibility(bool, std::uint32_t) {}

    // --- Screens ---
    virtual void show_countdown(std::int32_t) {}
    // The player's car passed a progress marker at race time t: the race
    // timer's lap-time popup texts.
    virtual void show_split_time(vennix_flow& flow, std::int64_t t);
    virtual void set_race_hud_models(vennix_flow& flow, bool show);
    virtual void reset_effect_timers() {}
    virtual void unload_race_scene() {}

    // --- Settings ---
    virtual bool explorer_mode() { return false; }
    // A [style.qrunvx] flag of the configuration (style_flag index).
    virtual bool style_flag(std::size_t) { return false; }
    virtual bool cabinet1_bug_fix() { return false; }
    // The car physics' fixed parameter block copied over every car's.
    virtual void copy_car_parameter_defaults() {}
    // The track's difficulty setting (0-7) and lap count.
    virtual std::uint8_t track_difficulty(std::int32_t) { return 0; }
    virtual std::uint8_t track_laps(std::int32_t) { return 3; }

    // --- Sounds ---
    // The viewed car's race sounds of the frame (its skid channels).
    virtual void update_viewed_car_sounds() {}

    // --- Clock ---
    // The game clock's 10-microsecond ticks, advanced to now.
    virtual std::int64_t ticks() { return 0; }
};

// A race without any of those parts (but the race start, the movie players,
// the HUD model sets and the split times, which are the program's own).
vennix_race_calls& no_race_calls();

}  // namespace tvl
