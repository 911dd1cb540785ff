/*
 * Sets the values a race begins with: the HUD's map placement, engine sounds for the other cars,
 * the wheel's force inputs and the first camera. Steering has one shared path: start, reset and
 * finish each copy a row of three inputs into the driving state, and start and reset then also
 * take the lag from the filtered steering. The camera and the engine sources read positions from
 * player_race_states, so the cars have to be placed before either is set up.
 */
#include "games/vennix/race/race_start_values.h"

#include <algorithm>
#include <cmath>

#include "games/vennix/race/race_car_setup.h"
#include "games/vennix/race/race_view.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "runtime/camera/camera_views.h"
#include "runtime/car_state.h"
#include "runtime/drawing_axes.h"
#include "runtime/drones/drone_path_data.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/steering_filter.h"

namespace tvl {

namespace {

// The lap flag's picture is centred on its point.
constexpr float lap_flag_offset = -14.0f;
// Track 6's far end lies off its map: cars and the flag there are drawn at
// its edge.
constexpr int far_end_track = 6;
constexpr float far_end_z = 3000.0f;
constexpr float far_end_x = -450.0f;

// Another car's engine as a positional source.
constexpr std::uint32_t engine_source_kind = 0;
constexpr std::uint32_t engine_source_priority = 128;
constexpr float engine_near = 10.0f;
constexpr float engine_far = 300.0f;

constexpr int start_camera_samples_ahead = 4;
constexpr float start_camera_rise = 5.0f;

void apply_steering_force_inputs(driving_state& state, const steering_force_inputs& inputs) {
    state.wheel_torque_input = inputs.torque;
    state.wheel_damping = inputs.damping;
    state.wheel_lag_limit = inputs.lag_limit;
}

}  // namespace

// Both coordinates are replaced before scaling, so on track 6 a point at z 3500 maps as (-450,
// 3000) whatever its x; a z of exactly 3000 is left alone.
std::array<float, 2> lap_flag_on_map(int track, const std::array<float, 2>& map_scale,
                                     const std::array<float, 2>& map_origin, float x, float z) {
    if (track == far_end_track && z > far_end_z) {
        x = far_end_x;
        z = far_end_z;
    }
    return {x * map_scale[0] + map_origin[0] + lap_flag_offset, z * map_scale[1] + map_origin[1] + lap_flag_offset};
}

race_hud_start hud_start_of(int track, std::int32_t laps, bool demo, const vector3& finish) {
    race_hud_start hud;
    const std::array<float, 4> map = map_of_track(track);
    hud.map_scale = {map[0], map[1]};
    hud.map_origin = {map[2], map[3]};
    hud.laps_to_go = laps;
    hud.lap_flag_hidden = laps >= 2 || demo;
    hud.lap_flag = lap_flag_on_map(track, hud.map_scale, hud.map_origin, finish[0], finish[2]);
    return hud;
}

int add_car_engine_sources() {
    vennix_sound_connection* sound = vennix_sound();
    if (sound == nullptr) return 0;
    if (race_globals.demo_race_active.load() != 0 && race_globals.demo_sound_enabled.load() == 0) return 0;
    int taken = 0;
    for (std::size_t k = 1; k < race_cars_used; ++k) {
        if (car_states[k].joined == 0) continue;
        // k is captured by value because the callback outlives this pass of the loop. It looks the
        // car's record up afresh on each call, so the sound follows the car.
        emitter_position position_of = [k](std::array<float, 3>& out) {
            vector3 p = player_race_states[k].position;
            const bool heard = car_sound_position(player_race_states[k], p);
            out = p;
            return heard;
        };
        const std::size_t before = sound->layer.emitters.active_indices().size();
        sound->layer.emitters.add(engine_source_kind, static_cast<std::int32_t>(k), engine_source_priority,
                                  std::move(position_of), player_race_states[k].position, 1.0f, 1.0f, engine_near,
                                  engine_far);
        // A source counts as taken only when the active list grew, so one that add did not make
        // active is left out of the total.
        if (sound->layer.emitters.active_indices().size() > before) ++taken;
    }
    return taken;
}

void prime_race_steering() {
    // The filters are reset first because the recentring below reads filtered_steering.
    wheel_force = reset_steering_filters(driving, 2, race_globals.mirrored_track.load() != 0);
    recentre_steering_after_reset(driving);
}

void recentre_steering_after_reset(driving_state& state) {
    apply_steering_force_inputs(state, racing_steering_force);
    // Starting the lag at the filtered steering leaves no difference between the two from before
    // the reset.
    state.lag_state = static_cast<float>(state.filtered_steering);
}

void settle_steering_at_finish(driving_state& state) {
    apply_steering_force_inputs(state, finished_steering_force);
    state.wheel_force_mode = 0;
}

bool aim_start_camera() {
    const drone_path_table table0 = drone_path(0);
    const std::int32_t last = table0.last_index();
    // Checked before the clamp below, which takes last as its upper bound.
    if (table0.count_word() == 0 || !is_sample_index(last)) return false;
    const std::int16_t v = race_globals.viewed_car.load();
    const player_race_state& viewed =
        player_race_states[v >= 0 && static_cast<std::size_t>(v) < race_cars_used ? static_cast<std::size_t>(v) : 0];
    std::int32_t i = std::clamp(viewed.path_index, 0, last);
    // Steps through successor instead of adding 4, so the table itself decides what follows its
    // last sample.
    for (int n = 0; n < start_camera_samples_ahead; ++n) i = table0.successor(i);
    const drone_path_sample s = table0.sample(i);
    // The table's z grows downwards: "above" is a smaller z.
    const vector3 target = to_drawing_axes(vector3{s.x, s.y, s.z - start_camera_rise});
    const vector3& from = viewed.position;
    const vector3 d{target[0] - from[0], target[1] - from[1], target[2] - from[2]};
    // A zero vector has no direction to build a basis from, so the camera is left as it was.
    if (d == vector3{0.0f, 0.0f, 0.0f}) return false;
    write_race_camera(view_basis_from_direction(d), from);
    return true;
}

}  // namespace tvl
