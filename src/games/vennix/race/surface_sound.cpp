#include "games/vennix/race/surface_sound.h"

#include <algorithm>

#include "audio/vennix/effect_channels.h"
#include "audio/vennix/sound_call_pool.h"

namespace tvl {

namespace {

constexpr std::uint8_t on_surface1 = 1;
constexpr std::uint8_t on_surface2 = 2;
constexpr std::uint8_t on_surface6 = 6;
constexpr int surface1_level_cap = 224;
constexpr int surface2_level_cap = 240;
constexpr float surface_top_speed = 200.0f;

bool any_wheel_on(const std::array<std::int16_t, 4>& wheels, std::int16_t surface) {
    return std::find(wheels.begin(), wheels.end(), surface) != wheels.end();
}

// Level 0 stops the channel's call and clears its record.
void release_surface_channel(surface_sound_slots sound, effect_channels& effects, std::size_t which) {
    effects.update(which == 0 ? surface1_channel : surface2_channel, 0, 1.0f);
    sound.loops[which] = 0;
}

void release_running_surface_sound(surface_sound_slots sound, effect_channels& effects) {
    if (sound.state == on_surface1) release_surface_channel(sound, effects, 0);
    if (sound.state == on_surface2) release_surface_channel(sound, effects, 1);
}

}  // namespace

void update_surface_sound(surface_sound_slots sound, const std::array<std::int16_t, 4>& w, float speed,
                          std::uint32_t level_word, effect_channels& effects, sound_call_pool& calls) {
    // Reversing, or a speed that is not a number, pitches as standing still.
    const float s = speed > 0.0f ? std::min(speed, surface_top_speed) : 0.0f;
    const int level = static_cast<int>(std::min<std::uint32_t>(level_word >> 9, 255));
    const bool front_on_6 = w[0] == 6 || w[1] == 6;
    const bool rear_on_6 = w[2] == 6 || w[3] == 6;
    if (front_on_6 && rear_on_6) {
        release_running_surface_sound(sound, effects);
        sound.state = on_surface6;
    } else if (any_wheel_on(w, 1)) {
        if (sound.state == on_surface2) release_surface_channel(sound, effects, 1);
        sound.loops[0] =
            effects.update(surface1_channel, std::min(level, surface1_level_cap), s * 0.005f * 0.3f + 0.8f);
        sound.state = on_surface1;
    } else if (any_wheel_on(w, 2)) {
        if (sound.state != on_surface2) calls.play_sound_cue(surface2_entry_cue, 0);
        if (sound.state == on_surface1) release_surface_channel(sound, effects, 0);
        sound.loops[1] =
            effects.update(surface2_channel, std::min(level, surface2_level_cap), s * 0.005f * 0.4f + 0.8f);
        sound.state = on_surface2;
    } else {
        release_running_surface_sound(sound, effects);
        sound.state = 0;
    }
}

}  // namespace tvl
