#pragma once

#include <array>
#include <cstdint>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/sound_rom.h"
#include "audio/ostrel/voice_handler.h"
#include "audio/ostrel/voice_record.h"

namespace tvl {

class reverb_state;

// One of the four layered engine sounds.
struct engine_profile {
    std::int32_t volume;
    std::int32_t pan;
    std::array<std::int32_t, 4> sounds;  // -1: layer unused
    std::array<float, 4> divisors;       // pitch ratio = engine speed / divisor
};
const std::array<engine_profile, 4>& engine_profiles();

// Handler 9: the layered engine sound driven by speed and load, positional
// engine sounds of other cars, and the reverb preset and gains.
class engine_sound_handler {
public:
    static constexpr std::int32_t mode_layers = 6;
    static constexpr std::size_t positional_count = 7;

    struct layer {
        float smoothed_volume = 0.0f;
        float pitch_ratio = 0.0f;
        voice_record* record = nullptr;
    };
    struct positional_entry {
        std::int32_t key = -1;
        std::int32_t profile = 0;
    };

    engine_sound_handler(const sound_rom& rom, reverb_state& reverb, voice_records& records, voice_handler& voices)
        : rom_(rom), reverb_(reverb), records_(records), voices_(voices) {
        reset();
    }

    void reset();
    void handle(const command_record& record);
    // Frees the records of released layers once their sound has ended.
    void collect_released();

    std::int32_t mode() const { return mode_; }
    std::int32_t profile() const { return profile_; }
    const layer& layer_at(std::size_t i) const { return layers_[i]; }
    std::int32_t selected_preset() const { return preset_; }

private:
    void release_layers();
    void play_layers(std::int32_t profile, std::uint16_t speed, std::uint16_t load);
    void play_positional(const command_record& r);

    const sound_rom& rom_;
    reverb_state& reverb_;
    voice_records& records_;
    voice_handler& voices_;
    std::int32_t mode_ = 0;
    std::int32_t profile_ = 0;
    std::int32_t load_ = 0;
    std::int32_t speed_ = 0;
    std::array<layer, 4> layers_{};
    std::array<positional_entry, positional_count> positional_{};
    std::array<voice_record*, voice_records::count> releasing_{};
    std::int32_t preset_ = 0;  // the reverb preset the engine selected; 0 none
};

}  // namespace tvl
