/*
 * Renders the synthesizer's voices from ROM samples, one block at a time. `render_voice_block`
 * first applies the changed voice records, then renders each active voice whose last block has
 * been taken, and finally clears the change list. A plain voice copies its samples straight; one
 * with a loop, an envelope or a rate other than 1 goes through the interpolating path. Both paths
 * end in `publish`, which hands a copy of the result to the mixer through the voice's `ready`
 * flag.
 */
#include "audio/ostrel/synth_voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <spdlog/spdlog.h>

namespace tvl {

namespace {

// Has to hold the largest fetch, which is 64 frames at the top step of 8 plus 4 spare samples:
// 516.
constexpr std::size_t work_size = 576;
constexpr float max_step = 8.0f;

// Reads one sample; false (and no sample) outside the ROM image.
bool decode_sample(const sound_rom& rom, std::int32_t format, std::uint32_t start, std::int64_t k, float& out) {
    if (k < 0) return false;
    std::uint32_t word = 0;
    if (format == 1) {
        // The sum is made in 64 bits so that a start near the top of the address range cannot wrap
        // round to a valid address.
        const std::int64_t address = static_cast<std::int64_t>(start) + k / 2;
        if (address > 0xFFFFFFFF || !rom.word_at(static_cast<std::uint32_t>(address), word)) return false;
        // Two samples share a word, the high half first: sample 5 is the low half of word start +
        // 2.
        const auto half = static_cast<std::int16_t>((k & 1) == 0 ? (word >> 16) : (word & 0xFFFF));
        out = static_cast<float>(half);
        return true;
    }
    const std::int64_t address = static_cast<std::int64_t>(start) + k / 4;
    if (address > 0xFFFFFFFF || !rom.word_at(static_cast<std::uint32_t>(address), word)) return false;
    // Four samples share a word, the top byte first: sample 5 is in word start + 1 at shift 16.
    const unsigned shift = 24 - 8 * static_cast<unsigned>(k & 3);
    // The factor 256 brings 8-bit samples to the 16-bit scale, so -128 becomes -32768.
    out = static_cast<float>(static_cast<std::int8_t>((word >> shift) & 0xFF)) * 256.0f;
    return true;
}

void log_unsupported_format_once() {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) spdlog::error("Audio: Unsupported audio format");
}

// The values are copied because later record changes may alter the voice while the mixer still
// uses this block. The release store comes last, so whoever sees `ready` set with an acquire load
// also sees the whole block.
void publish(synth_voice& voice) {
    voice.block.samples = voice.samples;
    voice.block.mix_priority = voice.mix_priority;
    voice.block.volume_gain = voice.volume_gain;
    voice.block.envelope_gain = voice.envelope_gain;
    voice.block.speakers = voice.speakers;
    voice.ready.store(true, std::memory_order_release);
}

// The circle has 512 steps and a speaker sounds over half of it. The table holds the rising
// quarter and the falling one is mirrored: 200 reads entry 256 - 200 = 56, and 300 gives 0.
float pan_gain(const sound_rom& rom, std::int32_t x) {
    const std::int32_t a = x & 511;
    if (a > 256) return 0.0f;
    return rom.pan_sine(a <= 128 ? a : 256 - a);
}

void apply_pan(const sound_rom& rom, synth_voice& v, const voice_record& r, bool reverb_switch) {
    const std::int32_t a = r.pan;
    float& fr = v.speakers[speaker_front_right];
    float& rr = v.speakers[speaker_rear_right];
    float& rl = v.speakers[speaker_rear_left];
    float& fl = v.speakers[speaker_front_left];
    // The speakers stand 128 steps apart. Pan 0 puts front right at 64 and front left at 192,
    // which both read entry 64, while the rear pair at 448 and 320 is silent.
    fr = pan_gain(rom, a + 64);
    rr = pan_gain(rom, a + 448);
    rl = pan_gain(rom, a + 320);
    fl = pan_gain(rom, a + 192);
    const float near = v.definition->near_distance;
    const float d = r.distance;
    // A sound nearer than `near_distance` spreads to the opposite side. Both tests together also
    // ensure that `near` is above 0 before the division.
    if (d >= 0.0f && near > d) {
        // With a near distance of 10 and a distance of 4, k is 0.6; at distance 0 the opposite
        // speakers are as loud as the direct ones.
        const float k = (near - d) / near;
        // Picks the quarter whose two speakers carry the sound, and gives each silent speaker k
        // times the gain of the one diagonally across.
        switch (((a + 64) >> 7) & 3) {
            case 0: rr = k * fl; rl = k * fr; break;
            case 1: rl = k * fr; fl = k * rr; break;
            case 2: fl = k * rr; fr = k * rl; break;
            default: fr = k * rl; rr = k * fl; break;
        }
    }
    // With the switch off, the rear channels are folded into the front at about 3 dB less. This
    // comes after the near spread so that its share is kept, and before the rear gains are zeroed.
    if (!reverb_switch) {
        fl += 0.707f * rl;
        fr += 0.707f * rr;
        rl = 0.0f;
        rr = 0.0f;
    }
}

// Resets the playback state from the definition. Volume, pitch and pan are not set here;
// `apply_changes` works them out right afterwards by treating everything as changed.
void start_voice(const sound_rom& rom, synth_voice& v, voice_record& r) {
    const sound_definition& d = *v.definition;
    v.active = true;
    r.hold_flags &= ~0x2;
    v.render_flags = 0;
    v.position = 0.0f;
    v.start = d.start;
    v.end = static_cast<float>(d.end);
    v.envelope = envelope_state::none;
    v.envelope_level = 1.0f;
    v.rate_modifier = 1.0f;
    v.envelope_gain = 1.0f;
    v.mix_priority = r.mix_priority;
    // Looked up once per start; later volume changes scale this stored value, so a new `r.level`
    // has no effect until the next start.
    v.level = rom.level(r.level);
    if (d.loop_start < d.loop_end) {
        v.loop_start = static_cast<float>(d.loop_start);
        v.loop_end = static_cast<float>(d.loop_end);
        v.render_flags = render_loop;
    } else {
        v.loop_start = -1.0f;
        v.loop_end = -1.0f;
    }
    // The attack value is both the first level and the step. The envelope is stepped before a
    // block is rendered, so an attack of 0.25 gives the first block a gain of 0.5.
    if (d.attack >= 0.0f) {
        v.envelope_level = d.attack;
        v.envelope = envelope_state::attack;
        v.envelope_rate = d.attack;
        v.render_flags |= render_envelope;
    } else if (d.release >= 0.0f) {
        v.envelope = envelope_state::sustain;
    } else if (d.release == -2.0f) {
        v.envelope = envelope_state::sustain_drop_loop;
    }
}

void key_off(synth_voice& v) {
    const sound_definition& d = *v.definition;
    switch (v.envelope) {
        // Only the loop is removed: the voice plays on towards the end of its samples, where
        // `fill_source` stops it.
        case envelope_state::sustain_drop_loop:
            v.loop_start = -1.0f;
            v.loop_end = -1.0f;
            v.render_flags &= ~render_loop;
            v.envelope = envelope_state::none;
            break;
        case envelope_state::none:
            v.stop();
            break;
        default:
            if (d.release < 0.0f) {
                v.stop();
            } else {
                v.render_flags |= render_envelope;
                v.envelope = envelope_state::release;
                v.envelope_rate = d.release;
            }
            break;
    }
}

void apply_changes(const sound_rom& rom, synth_voice& v, voice_record& r, bool reverb_switch) {
    // Looked up before the key-off test because `key_off` reads the release value from the
    // definition.
    v.definition = &rom.definition(r.sound_index);
    // A start change on its own means key-off when no hold bit is set, and a new start when one
    // is.
    if (r.hold_flags == 0 && r.change_flags == change_start) {
        key_off(v);
        return;
    }
    std::uint32_t changes = r.change_flags;
    if (changes == change_start) {
        start_voice(rom, v, r);
        // Sets every change bit so that the steps below compute volume, pitch and pan for the new
        // sound.
        changes = 0xFFFFFFFF;
    }
    if (changes & change_volume) v.level_volume = v.level * rom.volume(std::clamp(r.volume, 0, 255));
    if (changes & change_pitch) {
        // Division rounds towards zero, so the rest lies between -99 and 99. For -250 cents q is
        // -2 and the rest is -50, which reads fine pitch entry 50; with the note equal to the base
        // note, the semitone entry is 34.
        const std::int32_t q = r.cents / 100;
        const std::int32_t rest = r.cents - 100 * q;
        const std::int32_t n = std::clamp(q + r.note - v.definition->base_note, -36, 36);
        v.pitch = rom.semitone_ratio(n + 36) * rom.fine_pitch(rest + 100) * v.definition->pitch_factor;
    }
    if (changes & change_pan_distance) apply_pan(rom, v, r, reverb_switch);
    // Recomputed on any change, so a record whose multipliers alone changed needs no case of its
    // own.
    v.rate = r.pitch_multiplier * v.pitch;
    v.volume_gain = r.volume_multiplier * v.level_volume;
    // The flag is only ever added here and stays until the next start. A voice that was once
    // resampled may stand between two samples, so it must not go back to the direct copy even when
    // its rate returns to 1.
    if (v.rate != 1.0f) v.render_flags |= render_resample;
    v.render = v.render_flags == 0 ? render_kind::direct : render_kind::resampled;
}

}  // namespace

// Pairs voice i with record i. `render_voice_block` relies on this pairing and skips a record that
// its numbered voice does not point to.
void bind_synth_voices(synth_voices& voices, voice_records& records) {
    for (std::size_t i = 0; i < voices.size(); ++i) {
        synth_voice& v = voices[i];
        v.number = static_cast<std::int32_t>(i);
        v.record = &records[i];
        v.render = render_kind::none;
        v.active = false;
        // Keeps the definition pointer valid before a first sound is chosen.
        v.definition = &sound_rom::default_definition();
        v.speakers = {};
    }
}

// Moves the envelope by one step per block, not per sample, so the rates are level changes per
// block. It returns false when the release has ended and there is nothing left to render.
bool step_envelope(synth_voice& v) {
    const sound_definition& d = *v.definition;
    switch (v.envelope) {
        case envelope_state::attack:
            v.envelope_level += v.envelope_rate;
            // A level of exactly 1 stays in the attack for one more block, since only a value
            // above 1 ends it.
            if (v.envelope_level > 1.0f) {
                if (d.decay <= 0.0f) {
                    v.envelope_level = d.sustain;
                    v.envelope = envelope_state::sustain;
                } else {
                    v.envelope_level = 1.0f;
                    v.envelope = envelope_state::decay;
                    v.envelope_rate = d.decay;
                }
            }
            break;
        case envelope_state::decay:
            v.envelope_level -= v.envelope_rate;
            if (v.envelope_level <= d.sustain) {
                v.envelope_level = d.sustain;
                v.envelope = envelope_state::sustain;
            }
            break;
        case envelope_state::release:
            v.envelope_level -= v.envelope_rate;
            if (v.envelope_level <= 0.0f) {
                // The caller publishes this block without rendering it, so the previous block's
                // samples must not remain in it.
                v.samples.fill(0.0f);
                v.stop();
                return false;
            }
            break;
        default:
            break;
    }
    // The caller resets the gain to 1 before each step; otherwise the levels of successive blocks
    // would multiply up.
    v.envelope_gain = v.envelope_level * v.envelope_gain;
    return true;
}

// Fetches `count` consecutive samples from the whole-sample position, wrapping at the loop end or
// padding with zeros after the sound's end. It leaves the position alone; the render functions
// advance it.
void fill_source(const sound_rom& rom, synth_voice& v, float* out, std::size_t count) {
    const std::int32_t format = v.definition->format;
    // Format 0 is silence; so is a format the board does not know, or the
    // voice would keep playing whatever its buffer held last.
    if (format != 1 && format != 3 && format != 5) {
        std::fill(out, out + count, 0.0f);
        return;
    }
    if (format == 5) {
        // The board cannot play it; the voice falls silent rather than the engine.
        log_unsupported_format_once();
        std::fill(out, out + count, 0.0f);
        v.stop();
        return;
    }

    const auto p = static_cast<std::int64_t>(v.position);
    const bool looping = (v.render_flags & render_loop) != 0;
    const float limit = looping ? v.loop_end : v.end;
    bool outside = false;
    std::size_t w = 0;
    const auto put = [&](std::int64_t k) {
        float s = 0.0f;
        if (!decode_sample(rom, format, v.start, k, s)) outside = true;
        out[w++] = s;
    };
    // True when the fetch would cross the limit. A sound ending at 1000 with its position at 980
    // and a count of 64 gives 20 samples, 44 zeros and a stopped voice.
    if (limit < v.position + static_cast<float>(count)) {
        const auto end = static_cast<std::int64_t>(limit);
        std::int64_t k = p;
        while (w < count && k < end) put(k++);
        if (!looping) {
            std::fill(out + w, out + count, 0.0f);
            // The caller still publishes this block, so the last samples are heard although the
            // voice is no longer active.
            v.stop();
        } else {
            const auto loop_start = static_cast<std::int64_t>(v.loop_start);
            // The position can already stand on the loop end, because the wrap after rendering
            // acts only beyond it.
            if (k >= end) k = loop_start;
            while (w < count) {
                put(k++);
                if (k >= end) k = loop_start;
            }
        }
    } else {
        std::int64_t k = p;
        while (w < count) put(k++);
    }
    if (outside) {
        // Sample data outside the image: silence instead of reading past it.
        std::fill(out, out + count, 0.0f);
        v.stop();
    }
}

// Renders one block with linear interpolation between neighbouring samples. The envelope comes
// first, as it may end the voice before any sample is fetched.
void render_resampled(const sound_rom& rom, synth_voice& v) {
    v.rate_modifier = 1.0f;
    v.envelope_gain = 1.0f;
    if ((v.render_flags & render_envelope) != 0 && !step_envelope(v)) {
        publish(v);
        return;
    }
    const float speed = v.rate * v.rate_modifier;
    // A negative or undefined rate (an extreme Doppler factor) holds the position.
    const float step = speed > 0.0f ? std::min(speed, max_step) : 0.0f;
    // Enough without the resample flag: the rate is 1 and the position whole, so the last frame's
    // right-hand neighbour is weighted by 0.
    std::size_t count = block_frames;
    if ((v.render_flags & render_resample) != 0) {
        // A step of 1.5 fetches 96 + 4 = 100 samples. The spare ones cover the starting fraction
        // and the right-hand neighbour of the last frame.
        count = speed > max_step ? 516 : static_cast<std::size_t>(64.0f * step) + 4;
    }
    std::array<float, work_size> work{};
    fill_source(rom, v, work.data(), count);
    const float f = v.position - std::floor(v.position);
    for (std::size_t k = 0; k < block_frames; ++k) {
        // Computed from k each time rather than summed, so rounding errors do not build up over
        // the block. With f = 0.5 and a step of 1.5, frame 2 is at 3.5, halfway between samples 3
        // and 4.
        const float fk = f + static_cast<float>(k) * step;
        const auto i = static_cast<std::size_t>(fk);
        v.samples[k] = work[i] + (work[i + 1] - work[i]) * (fk - static_cast<float>(i));
    }
    v.position += static_cast<float>(block_frames) * step;
    if ((v.render_flags & render_loop) != 0 && v.loop_end > v.loop_start) {
        // Subtracting the length keeps the fraction of the position, and it is repeated because
        // one block may pass a short loop several times.
        const float length = v.loop_end - v.loop_start;
        while (v.position > v.loop_end) v.position -= length;
    }
    publish(v);
}

// Needs no fraction handling: a voice on this path has run at rate 1 since its start, so its
// position is a whole number.
void render_direct(const sound_rom& rom, synth_voice& v) {
    fill_source(rom, v, v.samples.data(), block_frames);
    v.position += static_cast<float>(block_frames);
    publish(v);
}

void render_voice_block(const sound_rom& rom, voice_records& records, synth_voices& voices, bool reverb_switch) {
    for (std::size_t i = 0; i < records.change_count(); ++i) {
        voice_record& r = *records.changed(i);
        const auto number = static_cast<std::size_t>(r.number);
        // A negative number becomes a huge one through the cast and fails the size test as well.
        if (number >= voices.size() || voices[number].record != &r) continue;
        apply_changes(rom, voices[number], r, reverb_switch);
    }
    // A voice that is skipped does not advance, so it resumes at the same sample once its block is
    // taken. Its changes have already been applied above and take effect with the next block.
    for (synth_voice& v : voices) {
        // A voice whose last block the mixer has not taken yet waits for it.
        if (!v.active || v.ready.load(std::memory_order_acquire)) continue;
        if (v.render == render_kind::resampled) {
            render_resampled(rom, v);
        } else if (v.render == render_kind::direct) {
            render_direct(rom, v);
        }
    }
    // The flags are reset through the list, so this has to happen before the list itself is
    // cleared.
    for (std::size_t i = 0; i < records.change_count(); ++i) records.changed(i)->change_flags = 0;
    records.clear_change_list();
}

}  // namespace tvl
