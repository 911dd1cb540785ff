#include "games/vennix/race/car_skid_sounds.h"

#include <algorithm>
#include <cstdint>

#include "audio/vennix/effect_channels.h"
#include "audio/vennix/vennix_sound_layer.h"
#include "games/vennix/race/car_effects.h"
#include "games/vennix/race/surface_sound.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "runtime/car_damage_bits.h"
#include "runtime/car_state.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

// The damage-word bits the skid channels own: skidding of wheels 1, 0, 3, 2
// and the surface effect of each wheel.
constexpr std::uint32_t skid_effect_bits = 0xF0606u;

// Each car's running skid channels, kept between calls, and the larger of
// each wheel's mark and dust levels they gave last (the race frame hands
// these to the car effects, which read them outside the game mutex).
std::array<skid_car, race_cars_used> skid_cars{};
std::array<std::array<std::uint8_t, 4>, race_cars_used> wheel_skid_levels{};

bool valid(int car) { return car >= 0 && car < static_cast<int>(race_cars_used); }

bool race_sounds_audible() {
    return race_globals.demo_race_active.load() == 0 || race_globals.demo_sound_enabled.load() != 0;
}

std::int16_t wheel_level(std::uint16_t intensity) { return static_cast<std::int16_t>(std::min<std::uint16_t>(intensity, 256)); }

}  // namespace

std::array<std::array<float, 2>, 4> skid_slip_of(const car_state& car) {
    const auto& w = car.wheel;
    return {{
        {w[1].lateral_force, w[3].lateral_force},
        {w[2].lateral_force, w[0].lateral_force},
        {w[0].longitudinal_force, w[1].longitudinal_force},
        {w[3].longitudinal_force, w[2].longitudinal_force},
    }};
}

void update_vennix_car_skid_sounds(int car) {
    vennix_sound_connection* sound = vennix_sound();
    if (sound == nullptr || !valid(car)) return;
    const auto c = static_cast<std::size_t>(car);
    car_state& record = car_states[c];
    skid_car& s = skid_cars[c];
    for (std::size_t w = 0; w < 4; ++w) s.wheel_surface[w] = static_cast<std::uint8_t>(record.surface_kind[w]);
    s.channel_slip = skid_slip_of(record);
    s.speed = record.speed;
    s.effect_bits = record.damage & skid_effect_bits;
    const bool audible =
        car == race_globals.viewed_car.load() && race_sounds_audible() && player_race_states[c].sound_off == 0;
    update_car_skid_sounds(car, s, false, audible, sound->layer.effects, sound->layer.engines);
    record.damage = (record.damage & ~skid_effect_bits) | (s.effect_bits & skid_effect_bits);

    // The two level tables, and the larger of them for the marks and dust.
    vennix_sound_calls& calls = vennix_sound_call_state();
    for (std::size_t w = 0; w < 4; ++w) {
        const std::int16_t mark = wheel_level(s.skid_mark_intensity[w]);
        const std::int16_t dust = wheel_level(s.particle_intensity[w]);
        if (c < calls.skid_levels.size()) {
            calls.skid_levels[c][w] = mark;
            calls.particle_levels[c][w] = dust;
        }
        wheel_skid_levels[c][w] = static_cast<std::uint8_t>(std::min<std::int16_t>(std::max(mark, dust), 255));
    }
}

namespace {

bool viewed_car_sounds_off(int viewed) {
    if (!valid(viewed)) return true;
    const auto v = static_cast<std::size_t>(viewed);
    return !race_sounds_audible() || player_race_states[v].sound_off != 0 ||
           (car_states[v].damage & car_damage::wrecked) != 0;
}

}  // namespace

void update_viewed_car_race_sounds() {
    const int viewed = race_globals.viewed_car.load();
    if (valid(viewed)) {
        const auto v = static_cast<std::size_t>(viewed);
        if (viewed_car_sounds_off(viewed)) {
            if (vennix_sound() != nullptr) {
                vennix_sound_call_state().stop_car_sounds(viewed);
                release_skid_sound();
                skid_cars[v] = skid_car{};
                wheel_skid_levels[v] = {};
            }
        } else {
            update_vennix_car_skid_sounds(viewed);
            if (vennix_sound_connection* sound = vennix_sound()) {
                const player_race_state& player = player_race_states[v];
                vennix_sound_calls& calls = vennix_sound_call_state();
                update_surface_sound({calls.surface_state, calls.surface_loops}, player.surface_kind,
                                     player.speedometer, surface_sound_level_word, sound->layer.effects,
                                     sound->layer.calls);
            }
        }
    }
    // Every car's marks and dust follow its skid channels, the drones' as the
    // simulation thread left them.
    if (vennix_sound() != nullptr) car_effects().skid_level = wheel_skid_levels;
}

}  // namespace tvl
