// One game tick of the race HUD's 63 elements with eight cars racing: the
// tachometer's per-frame pass (projections, orders), the map dots, the radar
// and every digit. No sheets are loaded, so the digits look their sheets up
// by name each tick (the slower path).
#include <benchmark/benchmark.h>

#include <cmath>

#include "games/ostrel/flow/flow_rig.h"
#include "games/ostrel/hud/race_hud.h"
#include "games/ostrel/race/race_view.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_areas.h"

namespace {

using namespace tvl;

void race_hud_tick(benchmark::State& state) {
    test::flow_rig rig;
    hud_area.scale_x = hud_area.scale_y = 1.25f;
    hud_area.inset_left = 5.0f;
    hud_area.inset_right = 630.0f;
    hud_area.inset_top = 5.0f;
    hud_area.inset_bottom = 470.0f;
    hud_area.centre_x = 320.0f;
    hud_area.centre_y = 240.0f;
    race_globals.game_mode = game_mode_race;
    race_globals.race_car_count = 8;
    race_globals.timer.set(120000, rig.services.clock_ms);
    for (std::int16_t i = 0; i < 8; ++i) {
        const auto s = static_cast<std::size_t>(i);
        car_states[s].participant_slot = i;
        ostrel_view.cars[s].participant_kind = i < 4 ? 2 : 1;
        ostrel_view.cars[s].joined = 1;
        player_race_states[s].race_position = static_cast<std::int8_t>(7 - i);
        player_race_states[s].orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        player_race_states[s].position = {10.0f * i, 0.0f, 30.0f * i};
        player_race_states[s].speedometer = 80.0f;
    }
    rig.flow.now_ms = rig.services.clock_ms;
    open_race_hud(rig.flow);
    for (auto _ : state) {
        rig.flow.now_ms += 16;
        for (std::size_t s = 0; s < 8; ++s) player_race_states[s].position[2] += 1.0f;
        update_screen_elements();
        benchmark::ClobberMemory();
    }
    close_race_hud(rig.flow);
}
BENCHMARK(race_hud_tick);

}  // namespace

BENCHMARK_MAIN();
