// One whole frame of the second game in a race: the program's own frame
// parts over a race of 8 ready cars (their release, poses, dobs and car
// effects; the race display with its HUD, map and labels; the world effects
// with 400 live particles the frame steps and draws; the frame's screens), with the
// services, link and clock of the test fakes. Reported as time per frame.
#include <benchmark/benchmark.h>

#include "games/vennix/flow/pending_parts.h"
#include "games/vennix/flow/race_display_rig.h"
#include "games/vennix/flow/vennix_flow_rig.h"
#include "games/vennix/flow/vennix_frame.h"
#include "games/vennix/race/particles.h"
#include "games/vennix/race/track_progress.h"
#include "runtime/car_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/player_race_state.h"
#include "runtime/screen_size.h"
#include "runtime/race_car_lists.h"

namespace tvl {
namespace {

// Every particle kind draws with one picture of the rig.
texture_ref particle_picture{};
texture_ref find_particle_picture(std::string_view) { return particle_picture; }

void vennix_race_frame(benchmark::State& state) {
    test::race_display_rig display;
    test::vennix_flow_rig flows;
    pending_vennix_parts parts;
    vennix_flow flow{flows.services, parts, *flows.link};
    render_refs.overlay = &display.list;
    remote_car_list.clear();
    for (std::int16_t car = 0; car < 8; ++car) {
        remote_car_list.push(car);
        player_race_states[static_cast<std::size_t>(car)].tachometer = 6000 + 400 * car;
        vennix_progress.players[static_cast<std::size_t>(car)].progress = 300.0f - 20.0f * car;
    }
    race_globals.race_station_mask = 0xFF;
    race_globals.game_mode = 8;
    // The cars stand on the track: the frame runs their per-frame work.
    race_globals.race_car_count = 8;
    for (auto& car : car_states) car.joined = 1;
    race_globals.cars_ready = 1;
    // Smoke and dust in front of the camera, kept alive for
    // the whole run (no decay, standing still), so every frame steps and draws
    // the same number.
    screen_size = {640.0f, 480.0f};
    setup_camera_projection();
    particle_picture = display.textures.ref_of("TRAFFIC");
    particle_system& particles = race_particles();
    particles.built = false;  // looked up afresh with the rig's picture
    init_particles(particles, find_particle_picture);
    for (int i = 0; i < 400; ++i) {
        particle* p = spawn_particle(particles, i % spawnable_particle_kinds);
        if (p == nullptr) break;
        p->position = {static_cast<float>(i % 20) - 10.0f, 1.0f, 10.0f + static_cast<float>(i / 20)};
        p->life = 1.0f;
        p->decay = 0.0f;
        p->size = 0.5f;
        p->velocity = {};
        p->acceleration = {};
    }
    race_display.hud_textures[8] = display.textures.ref_of("TACH_OFF");
    race_display.hud_textures[9] = display.textures.ref_of("TACH_ON");
    flow.state.front.hud_name = {'Z', 'O', 'E'};
    // A race that runs on: the clock far from its end, the state held at racing.
    race_globals.timer.set(std::int64_t{1} << 40, flows.services.now);
    for (auto _ : state) {
        race_globals.game_mode = 8;
        display.list.end_frame();
        vennix_frame(flow);
        flows.services.now += 16;
        benchmark::DoNotOptimize(display.list.items.data());
    }
    state.counters["items"] = static_cast<double>(display.list.items.size());
    state.counters["particles"] = static_cast<double>(live_particle_count(particles));
    init_particles(particles);
    race_globals.cars_ready = 0;
    race_globals.race_car_count = 0;
    for (auto& car : car_states) car = car_state{};
    render_refs.overlay = nullptr;
    remote_car_list.clear();
    race_globals.race_station_mask = 0;
    for (auto& p : player_race_states) p = player_race_state{};
    vennix_progress.players = {};
}
BENCHMARK(vennix_race_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tvl

BENCHMARK_MAIN();
