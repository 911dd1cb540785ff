#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio/ostrel/sound_rom.h"
#include "audio/ostrel/voice_record.h"

namespace tvl {

inline constexpr std::size_t block_frames = 64;

// Speaker order of the gains.
enum : std::size_t { speaker_front_right = 0, speaker_rear_right = 1, speaker_rear_left = 2, speaker_front_left = 3 };

// What the mixer reads of one voice for one block: written by the engine
// thread while `ready` is clear, then published by setting it.
struct voice_block {
    std::array<float, block_frames> samples{};
    std::uint32_t mix_priority = 0;
    float volume_gain = 0.0f;
    float envelope_gain = 1.0f;
    std::array<float, 4> speakers{};
};

enum : std::uint32_t { render_resample = 1, render_loop = 2, render_envelope = 4 };
enum class render_kind : std::uint8_t { none, resampled, direct };
enum class envelope_state : std::uint8_t { none, attack, decay, sustain, release, sustain_drop_loop };

// One of the 16 synthesised voices; voice i is bound to voice record i.
struct synth_voice {
    std::int32_t number = 0;
    render_kind render = render_kind::none;
    const sound_definition* definition = &sound_rom::default_definition();
    voice_record* record = nullptr;
    bool active = false;
    std::uint32_t render_flags = 0;
    std::uint32_t mix_priority = 0;
    std::uint32_t start = 0;
    float loop_start = -1.0f;
    float loop_end = -1.0f;
    float end = 0.0f;
    float position = 0.0f;
    float rate = 1.0f;
    float pitch = 1.0f;
    float volume_gain = 0.0f;
    float level = 0.0f;
    float level_volume = 0.0f;
    float rate_modifier = 1.0f;
    float envelope_gain = 1.0f;
    std::array<float, 4> speakers{};
    float envelope_level = 1.0f;
    envelope_state envelope = envelope_state::none;
    float envelope_rate = 0.0f;
    std::array<float, block_frames> samples{};

    // The block the mixer takes, and whether it holds the next block.
    voice_block block;
    std::atomic<bool> ready{false};

    // Ends the sound: the voice falls silent and its record stops playing.
    void stop() {
        active = false;
        if (record != nullptr) record->playing = 0;
    }
};

using synth_voices = std::array<synth_voice, voice_records::count>;

// Binds voice i to record i and clears the voice's sound state.
void bind_synth_voices(synth_voices& voices, voice_records& records);

// One envelope step; false when the release has reached 0 and the voice ended.
bool step_envelope(synth_voice& voice);
// Decodes `count` source samples from the voice's position into `out`
// (zeros where the sound has ended; a sample address outside the ROM image
// silences the voice).
void fill_source(const sound_rom& rom, synth_voice& voice, float* out, std::size_t count);
void render_resampled(const sound_rom& rom, synth_voice& voice);
void render_direct(const sound_rom& rom, synth_voice& voice);

// The output node's block step: applies the change list of the records to
// their voices and renders every active voice whose last block was taken.
void render_voice_block(const sound_rom& rom, voice_records& records, synth_voices& voices, bool reverb_switch);

}  // namespace tvl
