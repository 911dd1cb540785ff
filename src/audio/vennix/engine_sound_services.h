#pragma once

#include <cstdint>

namespace tvl {

// What the cue layer needs of the race's engine voices: the records of each
// car's engine call and layers belong to the race simulation.
class engine_sound_services {
public:
    virtual ~engine_sound_services() = default;
    // Code 0x551B for the car's engine voice and its layers.
    virtual void stop_engine_voices(int car) = 0;
    virtual void stop_engine_layers(int car) = 0;
    // At a track's reset: the engine type from the car type, the voice inactive.
    virtual void refresh_engine_voice(int car) = 0;
    // Another car's engine as a positional sound: its level (0..255), its
    // Doppler factor and its pan bytes for this frame.
    virtual void update_engine_emitter(std::int32_t car_row, float level, float doppler, std::uint8_t left_right,
                                       std::uint8_t front_back, std::int64_t elapsed_ms) = 0;
};

}  // namespace tvl
