#pragma once

#include <filesystem>
#include <mutex>

#include "games/vennix/flow/race_calls.h"
#include "runtime/screen/countdown_display.h"

namespace tvl {

class config;

// Crashed cars are sent to the crash sequence and reset.
inline constexpr bool crash_resets_by_default = true;

// The race states' calls on the running program: the car records (read
// under the game mutex), the track progress, the world objects' frame, the
// ghost recording, the countdown digits and the settings; the race's load
// taken from the upload worker, its world and cars set up. Main thread.
class program_race_calls final : public vennix_race_calls {
public:
    // `game_mutex` and `settings` may be null.
    program_race_calls(std::mutex* game_mutex, config* settings, std::filesystem::path save_folder);

    bool take_loaded_race(vennix_flow& flow) override;
    bool race_load_pending(vennix_flow& flow) override;
    void set_up_race_world(vennix_flow& flow) override;
    bool load_race_assets(vennix_flow& flow, std::int32_t track) override;
    void set_up_race_cars(vennix_flow& flow) override;
    void set_car_body_variant(std::int32_t car, std::int32_t variant) override;
    void reset_car(std::int32_t car) override;
    void reset_effect_timers() override;
    void unload_race_scene() override;
    void stop_cars() override;
    race_car_facts car(std::int32_t slot) override;
    float point_progress(const std::array<float, 3>& point) override;
    heading_sample player_heading() override;
    bool has_progress_function() override;
    float lap_length() override;
    float start_offset() override;
    void handle_race_button(std::int32_t car) override;
    void assign_drone_targets() override;
    void check_stuck_cars(vennix_flow& flow) override;
    void apply_handling(const handling_values& values) override;
    void set_catch_up_factor(std::int32_t car, float factor) override;
    float catch_up_factor(std::int32_t car) override;
    void trim_car_flags(std::int32_t car) override;
    void start_crash_sequence(std::int32_t car) override;
    // Whether a crashed car asks the race frame for its crash sequence and
    // reset (kind 1); on by default.
    void enable_crash_resets(bool on) { crash_resets_ = on; }
    void fire_lap_triggers(std::int32_t lap) override;
    void queue_finish_approach() override;
    void queue_final_lap() override;
    void run_world_objects(vennix_flow& flow) override;
    void record_phantom(std::uint32_t time, std::uint8_t laps) override;
    void apply_ghost_visibility(bool button_pressed, std::uint32_t entered_code) override;
    void show_countdown(std::int32_t digit) override;
    bool explorer_mode() override;
    bool style_flag(std::size_t flag) override;
    bool cabinet1_bug_fix() override;
    void copy_car_parameter_defaults() override;
    std::uint8_t track_difficulty(std::int32_t track) override;
    std::uint8_t track_laps(std::int32_t track) override;
    std::int64_t ticks() override;
    void update_viewed_car_sounds() override;

private:
    std::mutex* game_mutex_;
    config* settings_;
    std::filesystem::path save_folder_;
    bool crash_resets_ = crash_resets_by_default;
    std::size_t next_crash_cue_ = 0;
};

// The second game's countdown sounds: each new digit plays cue 4100 - digit.
class vennix_countdown_cues final : public countdown_cues {
public:
    void digit_shown(std::int32_t state) override;
};

}  // namespace tvl
