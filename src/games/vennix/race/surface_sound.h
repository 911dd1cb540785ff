#pragma once

#include <array>
#include <cstdint>

namespace tvl {

class effect_channels;
class sound_call_pool;

// The rumble of the viewed car's wheels on loose ground: surface 1 sounds on
// effect channel 5, surface 2 on channel 7 (announced by cue 27 as the car
// runs onto it), both pitched up with the car's speed; with both axles on
// surface 6, or on the road, neither sounds.
inline constexpr int surface1_channel = 5;
inline constexpr int surface2_channel = 7;
inline constexpr std::int32_t surface2_entry_cue = 27;

// The surface sound's level word, of which a channel plays (word >> 9) up to
// its cap (224 on channel 5, 240 on channel 7). The player's game volume is
// applied by the sound system to every call, so the word does not carry it
// again: it stands at full scale and the caps give each channel its level.
inline constexpr std::uint32_t surface_sound_level_word = 0x1FFFF;

// What the surface sound plays (the sound-call layer keeps it, and stops it
// with the viewed car's sounds): the state, 0 nothing, 1 surface 1, 2
// surface 2, 6 both axles on surface 6; and the sound call of each surface
// channel (channel 5, channel 7; 0 none).
struct surface_sound_slots {
    std::uint8_t& state;
    std::array<std::uint32_t, 2>& loops;
};

// One race frame of the surface sound from the four wheels' surface ids
// (wheels 0 and 1 the front axle, 2 and 3 the rear) and the car's speed.
// Game mutex held.
void update_surface_sound(surface_sound_slots sound, const std::array<std::int16_t, 4>& wheel_surfaces, float speed,
                          std::uint32_t level_word, effect_channels& effects, sound_call_pool& calls);

}  // namespace tvl
