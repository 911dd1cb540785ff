#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "games/ostrel/flow/game_mode_tick.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/sound/sound_recorder.h"
#include "runtime/c_random.h"
#include "runtime/fog_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/wheel_forces.h"
#include "runtime/world_quad_table.h"
#include "support/temp_folder.h"

namespace tvl::test {

// Services that keep what the flow asked for, on a clock and inputs the test
// sets. Events are short words: "dispatch", "status", "reset_link", "present",
// "detent", "lamps <bits>" (blinking), "lamps_on <bits>", "lamps_off <bits>",
// "leds_off", "leds <r> <g> <b>".
class recording_flow_services final : public flow_services {
public:
    std::int64_t now_ms() override { return clock_ms; }
    double session_ms() override { return static_cast<double>(clock_ms); }
    std::int64_t steady_ns() override { return steady_clock_ns; }
    void pause_ns(std::int64_t ns) override { paused_ns += ns; }
    frame_inputs read_inputs() override {
        frame_inputs in = inputs;
        inputs.pressed = 0;
        inputs.released = 0;
        return in;
    }
    bool accelerator_pressed() override {
        const bool press = accelerator;
        accelerator = false;
        return press;
    }
    void compute_detent_force(std::int32_t, std::uint16_t, std::int16_t, std::int16_t) override {
        events.push_back("detent");
    }
    void set_wheel_force(float force) override { wheel_force = force; }
    std::int32_t wheel_zone(std::int32_t zone, std::int32_t limit) override {
        return move_wheel_zone(stored_zone, zone, limit);
    }
    void set_lamps(std::uint64_t bits, std::uint64_t) override { events.push_back(fmt::format("lamps {:x}", bits)); }
    void light_lamps(std::uint64_t bits) override { events.push_back(fmt::format("lamps_on {:x}", bits)); }
    void clear_lamps(std::uint64_t bits) override { events.push_back(fmt::format("lamps_off {:x}", bits)); }
    void leds_off() override { events.push_back("leds_off"); }
    void set_leds(std::uint8_t r, std::uint8_t g, std::uint8_t b) override {
        events.push_back(fmt::format("leds {:d} {:d} {:d}", r, g, b));
    }
    std::uint32_t random15() override { return random.next(); }
    void seed_random(std::uint32_t seed) override { random.seed(seed); }
    ostrel_sound_output& sound() override { return output != nullptr ? *output : recorder; }
    bool link_active() override { return link_on; }
    void dispatch_link_messages() override { events.push_back("dispatch"); }
    void send_link_status() override { events.push_back("status"); }
    void reset_link_state() override { events.push_back("reset_link"); }
    void mark_own_station_present() override { events.push_back("present"); }
    std::uint32_t claimed_station_number() override { return claimed; }
    track_select_report track_select_cabinets(std::int64_t) override { return report; }
    bool race_extended() override { return extended; }

    std::int64_t clock_ms = 100'000;
    std::int64_t steady_clock_ns = 0;  // the steady clock, moved by the test
    std::int64_t paused_ns = 0;        // the waits asked for, summed
    std::int32_t stored_zone = 0;      // the wheel choosers' half-zone
    frame_inputs inputs;  // pressed and released last one frame
    bool accelerator = false;  // one press, taken by the next frame
    float wheel_force = 0.0f;
    c_random random{7};
    sound_recorder recorder;
    ostrel_sound_output* output = nullptr;  // in the recorder's place when set
    bool link_on = true;
    std::uint32_t claimed = 3;
    track_select_report report;
    bool extended = false;
    std::vector<std::string> events;
};

// Parts that keep what the tick called; the attract screens record the
// shown step as the real ones do. Events: "mode <n>", "show <step>",
// "hide <step>", "movie <n>[ loop]", "demo <track>[ quiet]", "demo off[ quiet]", "game_over <0|1>",
// "logo", "name_entry", "engines_off", "release", "effects".
class recording_flow_parts final : public flow_parts {
public:
    void run_track_select(ostrel_flow&) override { events.push_back("mode 4"); }
    void run_car_select(ostrel_flow&) override { events.push_back("mode 6"); }
    void run_preparing(ostrel_flow&) override { events.push_back("mode 12"); }
    void run_countdown(ostrel_flow&) override { events.push_back("mode 14"); }
    void run_race_start(ostrel_flow&) override { events.push_back("mode 13"); }
    void run_race(ostrel_flow&) override { events.push_back("mode 8"); }
    void attract_sequence(ostrel_flow& flow, std::int32_t step, bool show) override {
        events.push_back(fmt::format("{} {:d}", show ? "show" : "hide", step));
        flow.state.attract.shown_step = show ? step : attract_step_none;
        if (show) shown.push_back({step, flow.state.attract.cycle, flow.now_ms});
    }
    bool run_attract_demo_race(ostrel_flow&, bool on, bool with_sound, std::int32_t track) override {
        const char* quiet = with_sound ? "" : " quiet";
        if (on)
            events.push_back(fmt::format("demo {:d}{}", track, quiet));
        else
            events.push_back(fmt::format("demo off{}", quiet));
        return !on || demo_loads;
    }
    void play_attract_movie(ostrel_flow&, std::int32_t movie, bool loop) override {
        events.push_back(fmt::format("movie {:d}{}", movie, loop ? " loop" : ""));
    }
    void game_over_screen(ostrel_flow&, bool show) override { events.push_back(fmt::format("game_over {:d}", show)); }
    void show_logo_screen(ostrel_flow&) override { events.push_back("logo"); }
    void run_name_entry(ostrel_flow&) override { events.push_back("name_entry"); }
    void stop_race_engine_sounds(ostrel_flow&) override { events.push_back("engines_off"); }
    void release_race_scene(ostrel_flow&) override { events.push_back("release"); }
    void run_live_effects(ostrel_flow&) override { events.push_back("effects"); }

    struct shown_step {
        std::int32_t step;
        std::uint8_t cycle;
        std::int64_t at_ms;
    };
    std::vector<std::string> events;
    std::vector<shown_step> shown;
    bool demo_loads = true;  // what an on call of the demo race answers
};

// A first-game flow on recording services and parts, as a session start
// leaves it, with the shared globals it touches back at rest.
struct flow_rig {
    recording_flow_services services;
    recording_flow_parts parts;
    high_score_book scores;
    temp_folder save;
    ostrel_flow flow{services, parts, scores};

    flow_rig() {
        reset_globals();
        race_globals.timer.set(8000, services.clock_ms);
        start_flow(flow, services.clock_ms);
        flow.score_session = {save.path(), nullptr};
        for (auto& list : scores.table)
            for (std::size_t i = 0; i < list.size(); ++i) list[i].time_ms = 60000 + 1000 * static_cast<std::uint32_t>(i);
    }
    ~flow_rig() { reset_globals(); }

    static void reset_globals() {
        race_globals = shared_race_globals{};
        player_race_states = {};
        ostrel_flags.race_aborted = 0;
        fog = fog_state{};
        world_quads.reset();
        screen_elements().clear();
    }

    // One frame `step_ms` after the last.
    void tick(std::int64_t step_ms = 16) {
        services.clock_ms += step_ms;
        game_mode_tick(flow);
    }
    void run_for(std::int64_t ms, std::int64_t step_ms = 16) {
        for (std::int64_t t = 0; t < ms; t += step_ms) tick(step_ms);
    }
    std::uint16_t mode() const { return race_globals.game_mode.load(); }
    void clear_events() {
        services.events.clear();
        services.recorder.calls.clear();
        parts.events.clear();
    }
};

}  // namespace tvl::test
