/*
 * Lets a test drive a vennix_flow without a clock, devices or real state handlers. The test sets
 * public fields on the services and parts, optionally gives a handler an action through the on
 * map, runs the flow and then reads the recorded calls and values. Time, inputs and random numbers
 * change only when something sets them, so a run repeats exactly.
 */
#pragma once

// A small rig for the second game's frame: recording services with a
// settable clock and inputs, and parts that write down each call and can be
// given what a state's handler does.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "audio/vennix/positional_sounds.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "runtime/race_globals.h"

namespace tvl::test {

class fake_vennix_services final : public vennix_flow_services {
public:
    // Reading does not move the time. The count lets a test check how often the flow asks for it.
    std::int64_t now_ms() override {
        ++clock_reads;
        return now;
    }
    vennix_frame_inputs read_inputs() override { return inputs; }
    // A real lock, held until the returned object goes away. The mutex is not recursive, so the
    // same thread must not ask again while it holds one.
    std::unique_lock<std::mutex> lock_game() override { return std::unique_lock(mutex); }
    void set_wheel_force(float force) override { wheel_forces.push_back(force); }
    void set_lamp_bits(std::uint64_t bits, bool lit) override { lamps = lit ? (lamps | bits) : (lamps & ~bits); }
    std::uint64_t lamp_bits() override { return lamps; }
    void leds_off() override { ++leds_switched_off; }
    std::uint32_t random15() override { return random_value; }
    // Seeding stores the low 15 bits as the number that random15 then returns on each call: a seed
    // of 0x12345 gives 0x2345. A value written straight to random_value is not masked.
    void seed_random(std::uint32_t seed) override { random_value = seed & 0x7FFF; }
    std::uint32_t calendar_minutes() override { return calendar; }
    vennix_sound_layer* sound_layer() override { return layer; }
    // Comes from a function and not from a member, so making a new rig does not by itself reset
    // it.
    vennix_sound_calls& sound_calls() override { return vennix_sound_call_state(); }
    void listener(sound_listener& out) override { out = heard_from; }
    // The span looks into the vector, so zones must not be added or removed while the flow still
    // uses it.
    std::span<const collision_instance* const> sound_zones() override { return zones; }
    player_car_sample player_car() override { return car; }
    vennix_settings* settings() override { return vennix; }

    std::int64_t now = 100000;
    int clock_reads = 0;
    vennix_frame_inputs inputs;
    std::mutex mutex;
    std::vector<float> wheel_forces;
    std::uint64_t lamps = 0;
    int leds_switched_off = 0;
    std::uint32_t random_value = 0;
    std::uint32_t calendar = 0;
    // Null until a test points it at an object, which the test owns and must keep alive while the
    // flow runs. The same goes for the settings pointer below.
    vennix_sound_layer* layer = nullptr;
    sound_listener heard_from;
    std::vector<const collision_instance*> zones;
    player_car_sample car;
    vennix_settings* vennix = nullptr;
};

// The state handlers go through handle and can run an action, while the per-frame steps go through
// note and are just written down. The ready mask and the clock reading are answered from fields
// and leave no entry in calls.
class recording_parts final : public vennix_flow_parts {
public:
    using action = std::function<void(vennix_flow&)>;

    void run_attract(vennix_flow& f) override { handle("attract", f); }
    void run_selection(vennix_flow& f) override { handle("selection", f); }
    void run_guest_sign_in(vennix_flow& f) override { handle("guest_sign_in", f); }
    void run_race_start(vennix_flow& f) override { handle("race_start", f); }
    void run_loading(vennix_flow& f) override { handle("loading", f); }
    void run_countdown(vennix_flow& f) override { handle("countdown", f); }
    void run_start(vennix_flow& f) override { handle("start", f); }
    void run_racing(vennix_flow& f) override { handle("racing", f); }
    void run_finished(vennix_flow& f) override { handle("finished", f); }
    void run_results(vennix_flow& f) override { handle("results", f); }
    void update_race_progress(vennix_flow& f) override { note("progress", f); }
    void apply_mirror_code(vennix_flow& f) override { note("mirror_code", f); }
    void run_checkpoints(vennix_flow& f) override { note("checkpoints", f); }
    void update_cars(vennix_flow& f) override { note("cars", f); }
    std::uint32_t ready_mask(vennix_flow&) override { return ready; }
    dob_clock_reading dob_clock(vennix_flow&) override { return clock; }
    // A full queue refuses the action and does not record it, so queued holds just what was
    // accepted.
    bool queue_dob_action(vennix_flow&, const remote_dob_action& a) override {
        if (queue_full) return false;
        queued.push_back(a);
        return true;
    }
    // The recorded name differs from the method's: this one is race_snapshot, and race_display is
    // the drawing step.
    void prepare_race_display(vennix_flow& f) override { note("race_snapshot", f); }
    void run_world_effects(vennix_flow& f) override { note("world_effects", f); }
    void draw_race_display(vennix_flow& f) override { note("race_display", f); }
    void draw_selection_screens(vennix_flow& f) override { note("selection_screens", f); }
    void draw_movie_frames(vennix_flow& f) override { note("movies", f); }
    void draw_state_screens(vennix_flow& f) override { note("state_screens", f); }

    // What the handler of a part does (for example enter the next state).
    std::map<std::string, action> on;
    std::vector<std::string> calls;
    std::uint32_t ready = 0;
    dob_clock_reading clock;
    bool queue_full = false;
    std::vector<remote_dob_action> queued;

private:
    void note(const char* name, vennix_flow&) { calls.emplace_back(name); }
    void handle(const char* name, vennix_flow& f) {
        // Written down before the action runs, so calls that the action causes come after it in
        // the list.
        calls.emplace_back(name);
        // The key must be the exact recorded name of a state handler. A name used by note, such as
        // cars, is never looked up.
        if (auto it = on.find(name); it != on.end()) it->second(f);
    }
};

// A flow over the fakes and a link of its own.
struct vennix_flow_rig {
    // The flow is given the services, the parts and the link, so it is declared last: it is built
    // after them and destroyed before them.
    vennix_flow_rig() : link(std::make_unique<vennix_link>()), flow(services, parts, *link) {
        start_vennix_link_session(*link);
        // These globals outlive the rig, so each one starts from the attract with no race left
        // over from an earlier test.
        race_globals.game_mode = game_mode_attract;
        race_globals.timer.set(0, 0);
        race_globals.selected_track = 0;
        race_globals.mirrored_track = 0;
        race_globals.demo_race_active = 0;
    }
    // Puts back just the mode and the track. The timer, the mirrored track and the demo race keep
    // their values until the next rig sets them.
    ~vennix_flow_rig() {
        race_globals.game_mode = game_mode_attract;
        race_globals.selected_track = 0;
    }

    fake_vennix_services services;
    recording_parts parts;
    std::unique_ptr<vennix_link> link;
    vennix_flow flow;
};

}  // namespace tvl::test
