// One whole frame of the second game in a race: the program's own frame
// parts over a race of 8 ready cars (their release, poses, dobs and car
// effects; the race display with its HUD, map and labels; none or 9 ghost cars read
// from a ghost-car file in the save folder, sampled and posed every frame; the world
// effects with 400 live particles the frame steps and draws; the frame's
// screens), with the services, link and clock of the test fakes. Reported as
// time per frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/object_tree.h"
#include "fixtures/zpath_writer.h"
#include "games/vennix/flow/pending_parts.h"
#include "games/vennix/flow/race_display_rig.h"
#include "games/vennix/flow/vennix_flow_rig.h"
#include "games/vennix/flow/vennix_frame.h"
#include "games/vennix/race/ghost_car_nodes.h"
#include "games/vennix/race/particles.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/track_progress.h"
#include "runtime/car_state.h"
#include "runtime/frame_helpers.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/screen_size.h"
#include "runtime/race_car_lists.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

// Every particle kind draws with one picture of the rig.
texture_ref particle_picture{};
texture_ref find_particle_picture(std::string_view) { return particle_picture; }

constexpr int ghost_track = 2;
constexpr std::uint8_t ghost_laps = 3;
// Long enough for every run of the benchmark: a sample every second.
constexpr std::int32_t ghost_run_ms = 3600 * 1000;

// `count` stored runs of this track and lap count, each weaving in front of
// the camera on a lane of its own, written as the player's ghost-car file of
// the race and read back the way the race set-up reads it.
void load_ghosts(const std::filesystem::path& save_folder, int count) {
    phantoms = phantom_state{};
    phantoms.track = ghost_track;
    vennix_race_setup.race_laps[ghost_track] = ghost_laps;
    std::vector<fixtures::phantom_record> records;
    for (int g = 0; g < count; ++g) {
        fixtures::phantom_record r;
        r.kind = g == 0 ? phantom_best : g == 1 ? phantom_second : phantom_recent;
        r.laps = ghost_laps;
        r.race_time = static_cast<std::uint32_t>(180000 + 1000 * g);
        r.car = static_cast<std::uint8_t>(g % 4);
        r.colour1 = static_cast<std::uint8_t>(g % 8);
        r.name = "GHOST" + std::to_string(g + 1);
        const std::uint32_t samples = ghost_run_ms / 1000 + 1;
        r.path.path_start = {0, samples};
        for (std::uint32_t s = 0; s < samples; ++s) {
            fixtures::zpath_sample z;
            z.position = {static_cast<float>(2 * g - 8), 1.0f, 15.0f + static_cast<float>(s % 16)};
            z.progress = static_cast<float>(s) * 10.0f;
            z.time = static_cast<std::int32_t>(s * 1000);
            r.path.samples.push_back(z);
        }
        records.push_back(std::move(r));
    }
    const std::vector<std::uint8_t> bytes = fixtures::build_phantom_file(records);
    std::ofstream(phantom_file_path(save_folder), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    read_player_phantoms(save_folder);
    // Each ghost's body and wheels in the scene, as the race set-up makes them.
    object_tree& tree = scene_tree();
    tree.reset();
    race_ghost_cars = ghost_car_list{};
    race_ghost_cars.count = static_cast<std::size_t>(count);
    for (int g = 0; g < count; ++g) {
        ghost_car_nodes& car = race_ghost_cars.cars[static_cast<std::size_t>(g)];
        car.body = tree.create_node_at_origin({-1, -1}, -1, 0);
        for (std::int32_t& wheel : car.wheels) wheel = tree.create_node_at_origin({-1, -1}, car.body, 0);
    }
}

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
    const test::temp_folder save_folder;
    const auto ghosts = static_cast<std::size_t>(state.range(0));
    load_ghosts(save_folder.path(), static_cast<int>(ghosts));
    if (phantoms.loaded != ghosts) {
        state.SkipWithError("the ghost-car file did not load every ghost");
        return;
    }
    // A race that runs on: the clock far from its end, the state held at racing.
    race_globals.timer.set(std::int64_t{1} << 40, flows.services.now);
    for (auto _ : state) {
        race_globals.game_mode = 8;
        display.list.end_frame();
        vennix_frame(flow);
        flows.services.now += 16;
        game_time().count_frame();  // the ghosts are sampled once a counted frame
        benchmark::DoNotOptimize(display.list.items.data());
    }
    state.counters["items"] = static_cast<double>(display.list.items.size());
    state.counters["particles"] = static_cast<double>(live_particle_count(particles));
    std::size_t sampled = 0;
    for (std::size_t g = 0; g < phantoms.loaded; ++g) sampled += phantoms.slot(g)->found ? 1 : 0;
    state.counters["ghosts"] = static_cast<double>(sampled);
    std::size_t posed = 0;  // bodies the race frame moved onto their runs
    for (std::size_t g = 0; g < race_ghost_cars.count; ++g)
        posed += scene_tree().node(race_ghost_cars.cars[g].body).position()[2] >= 15.0f ? 1 : 0;
    state.counters["posed"] = static_cast<double>(posed);
    phantoms = phantom_state{};
    race_ghost_cars = ghost_car_list{};
    scene_tree().reset();
    vennix_race_setup.race_laps[ghost_track] = 0;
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
// Without ghosts and with the race's full nine.
BENCHMARK(vennix_race_frame)->Arg(0)->Arg(9)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tvl

BENCHMARK_MAIN();
