/*
 * Runs the race flow without a simulation, so that tests can set the car facts and see which calls
 * the flow makes. recording_race_calls answers the flow's questions from public fields and writes
 * its commands into vectors. race_rig connects it to the front-end rig and moves both clocks
 * together, and progress_rig adds a simple track on which car 0 can be driven by progress.
 * run_whole_race uses that to take one race through its states and checks the order in which they
 * were seen.
 */
#pragma once

// The front-end rig with the race code replaced by a recorder: car facts the
// test sets, a tick clock it moves, and every call written down.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "games/vennix/flow/race_calls.h"
#include "games/vennix/flow/race_flow_states.h"
#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/track_checkpoints.h"
#include "games/vennix/race/race_setup_state.h"

namespace tvl::test {

// Calls that share the calls vector keep their order relative to each other. Those with a vector
// of their own, such as resets or countdowns, can only be compared within that vector.
class recording_race_calls final : public vennix_race_calls {
public:
    // Moves the flow on to loading with a timer of 35000 ms, since no real start state runs here
    // to do it.
    void run_race_start_state(vennix_flow& flow) override {
        calls.push_back("race_start");
        enter_state(flow, vennix_state::loading, 35000);
    }
    bool take_loaded_race(vennix_flow&) override { return false; }
    bool race_load_pending(vennix_flow&) override { return false; }
    // The call is written down before the answer is given, so a failed load with assets_load set
    // to false is counted as well.
    bool load_race_assets(vennix_flow&, std::int32_t) override {
        calls.push_back("race_assets");
        return assets_load;
    }
    void set_up_race_cars(vennix_flow&) override { calls.push_back("set_up_cars"); }
    float point_progress(const std::array<float, 3>& p) override { return progress_of_row ? progress_of_row(p) : -1.0f; }
    // Separate from progress_of_row: setting the function alone leaves this false, and setting
    // this alone makes point_progress return -1.
    bool has_progress_function() override { return has_progress; }
    float lap_length() override { return 5000.0f; }

    // Returns a copy, so the flow cannot change the stored facts through it. The index is not
    // checked and must be from 0 to 7.
    race_car_facts car(std::int32_t s) override { return cars[static_cast<std::size_t>(s)]; }
    void stop_cars() override { calls.push_back("stop_cars"); }
    void handle_race_button(std::int32_t car) override { calls.push_back("race_button " + std::to_string(car)); }
    void apply_handling(const handling_values& v) override { handlings.push_back(v.handling); }
    void set_catch_up_factor(std::int32_t car, float f) override { factors[static_cast<std::size_t>(car)] = f; }
    float catch_up_factor(std::int32_t car) override { return factors[static_cast<std::size_t>(car)]; }
    void reset_car(std::int32_t car) override {
        resets.push_back(car);
        // The request is cleared here because the flow sees only copies of the car facts. Left
        // set, it would be reported again on the next read.
        cars[static_cast<std::size_t>(car)].reset_request = 0;
    }
    void trim_car_flags(std::int32_t car) override { calls.push_back("trim " + std::to_string(car)); }
    void start_crash_sequence(std::int32_t car) override { calls.push_back("crash " + std::to_string(car)); }
    // Both vectors grow together, so entry i of one belongs to entry i of the other.
    void set_car_body_variant(std::int32_t car, std::int32_t variant) override {
        body_variants.push_back(car);
        variants_set.push_back(variant);
    }
    void unload_race_scene() override { ++scene_unloads; }
    void record_phantom(std::uint32_t time, std::uint8_t laps) override {
        // The lap count is written as a number, not as a character: a time of 61000 with 1 lap
        // gives "phantom 61000 1".
        calls.push_back("phantom " + std::to_string(time) + " " + std::to_string(laps));
    }
    void show_countdown(std::int32_t digit) override { countdowns.push_back(digit); }
    void show_split_time(vennix_flow&, std::int64_t t) override { splits.push_back(t); }
    void fire_lap_triggers(std::int32_t lap) override { lap_triggers.push_back(lap); }
    void queue_finish_approach() override { calls.push_back("finish_approach"); }
    void queue_final_lap() override { calls.push_back("final_lap"); }
    // Flags beyond the 16 stored ones read as off instead of reading past the array.
    bool style_flag(std::size_t f) override { return f < styles.size() && styles[f]; }
    bool cabinet1_bug_fix() override { return bug_fix; }
    void copy_car_parameter_defaults() override { calls.push_back("parameter_defaults"); }
    std::uint8_t track_difficulty(std::int32_t) override { return difficulty; }
    std::uint8_t track_laps(std::int32_t) override { return laps; }
    std::int64_t ticks() override { return tick_count; }

    // Compares the whole string, so calls that carry a number need it too, as in
    // count("race_button 0").
    std::size_t count(const std::string& call) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }

    bool has_progress = false;
    std::function<float(const std::array<float, 3>&)> progress_of_row;
    std::array<race_car_facts, 8> cars{};
    std::array<float, 8> factors{1, 1, 1, 1, 1, 1, 1, 1};
    std::array<bool, 16> styles{};
    std::vector<std::string> calls;
    std::vector<std::uint8_t> handlings;
    std::vector<std::int32_t> resets;
    std::vector<std::int32_t> countdowns;
    std::vector<std::int64_t> splits;
    std::vector<std::int32_t> lap_triggers;
    std::vector<std::int32_t> body_variants;
    std::vector<std::int32_t> variants_set;  // the variant of each body_variants entry
    int scene_unloads = 0;
    bool assets_load = true;
    bool bug_fix = false;
    std::uint8_t difficulty = 0;
    std::uint8_t laps = 3;
    std::int64_t tick_count = 10'000'000;
};

struct race_rig : front_end_rig {
    race_rig() {
        flow.race = &race;
        // The grid table is global, so it is emptied before entry 0 alone is given to this
        // cabinet. The matching car 0 is marked as a human who is racing.
        vennix_race_setup.link_grid_table = {};
        vennix_race_setup.link_grid_table[0].car_source = car_source_own_cabinet;
        race.cars[0].in_race = true;
        race.cars[0].human = true;
        race.cars[0].racing = true;
    }
    // These globals outlive the rig, and a value left behind would leak into the next test in the
    // same process.
    ~race_rig() {
        vennix_race_setup.link_grid_table = {};
        race_globals.demo_race_active = 0;
        race_globals.mirrored_track = 0;
    }
    // Writes the state and its timer directly, without enter_state, so a test can begin in the
    // middle of the flow. The timer counts from the rig's current time.
    void enter(vennix_state s, std::int64_t timer_ms) {
        race_globals.game_mode = state_word(s);
        race_globals.timer.set(timer_ms, services.now);
    }
    // A frame with `ms` more on both clocks.
    void race_frame(std::int64_t ms = 16, std::uint64_t pressed = 0) {
        // The tick clock runs at 100 ticks per millisecond, so a 16 ms frame adds 1600. It moves
        // before the frame, so the flow sees both clocks at the new time.
        race.tick_count += ms * 100;
        frame(ms, pressed);
    }
    void type_code(std::uint32_t code) {
        // The code is typed without leading zeros, so 42 becomes the keys 4, 2 and the closing
        // hash.
        std::string digits = std::to_string(code) + "#";
        for (char c : digits) {
            const std::uint32_t key = c == '#' ? vennix_control::key_hash
                                    : c == '0' ? vennix_control::key_zero
                                               : vennix_control::key_one + static_cast<std::uint32_t>(c - '1');
            race_frame(120, control(key));
            // The key is let go after each frame, so that a repeated digit, as in 11, counts as
            // two presses.
            release(control(key));
        }
    }
    vennix_race_memory& memory() { return flow.state.race; }

    recording_race_calls race;
};

// Track 0's checkpoint rows sit at progress 1000 x row on a 5000-unit lap,
// so its markers fall at 1000, 2000, ...
struct progress_rig : race_rig {
    // Positions are matched exactly on x and z, and a point that is not a row gives -1. The
    // checkpoints are set up without road points, so the rows are not moved onto a road, where an
    // exact match could fail.
    progress_rig() {
        race.has_progress = true;
        race.progress_of_row = [](const std::array<float, 3>& p) {
            const auto rows = track_checkpoint_source(0);
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].x == p[0] && rows[i].z == p[2]) return 1000.0f * static_cast<float>(i);
            return -1.0f;
        };
        setup_track_checkpoints(memory().checkpoints, 0, {});
    }
    // The old progress is saved before the new one is stored, and the sample gap equals the frame
    // time. From 500 to 1000 in 1000 ms, the flow thus gets two samples between which a crossing
    // can be timed.
    void drive_to(float progress, std::int64_t ms = 16) {
        race.cars[0].previous_progress = race.cars[0].progress;
        race.cars[0].progress = progress;
        race.cars[0].sample_dt_ms = ms;
        race_frame(ms);
    }
};

// How run_whole_race drives: the time each step of 500 progress units takes,
// what happens in each racing frame (as the simulation thread would), and
// the state it stops in (the attract: the whole race).
struct whole_race {
    std::int64_t step_ms = 1000;
    std::function<void()> while_racing;
    vennix_state stop = vennix_state::attract;
};

// The race from the selection's end to the attract sequence: 16, 12, 14,
// 13, 8, 9, 10, 0 (or up to `how.stop`). One lap.
inline void run_whole_race(progress_rig& r, const whole_race& how = {}) {
    r.enter(vennix_state::race_start, 0);
    std::vector<std::uint16_t> states{r.state()};
    // Adds a state only when it differs from the last one, and looks once per frame, so a state
    // entered and left within a single frame is not seen.
    auto note = [&] {
        if (states.back() != r.state()) states.push_back(r.state());
    };
    // At most 400 x 50 ms = 20 s of race time. If racing is not reached the loop still ends, and
    // the comparison at the bottom reports the states that were seen.
    for (int i = 0; i < 400 && r.state() != state_word(vennix_state::racing); ++i) {
        r.race_frame(50);
        note();
    }
    r.race.laps = 1;
    r.race.cars[0].speed = 30.0f;
    // Eleven steps of 500 take the car to 5500, which is 500 past the end of the 5000-unit lap.
    // The hook runs before each step.
    for (float p = 500.0f; p <= 5500.0f; p += 500.0f) {
        if (how.while_racing) how.while_racing();
        r.drive_to(p, how.step_ms);
        note();
    }
    r.race.cars[0].speed = 0.0f;
    for (int i = 0; i < 40 && r.state() != state_word(how.stop); ++i) {
        r.race_frame(500);
        note();
    }
    std::vector<std::uint16_t> walk{16, 12, 14, 13, 8, 9, 10, 0};
    walk.erase(std::find(walk.begin(), walk.end(), state_word(how.stop)) + 1, walk.end());
    EXPECT_EQ(states, walk);
}

}  // namespace tvl::test
