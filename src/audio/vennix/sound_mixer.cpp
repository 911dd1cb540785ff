/*
 * Carries out queued sound calls and mixes voices, reverb and music into one block at a time.
 * produce_block empties the call ring through carry_out, which changes the voices, the volume or
 * the music, and then mixes into the back block, so calls take effect at block boundaries.
 * hand_off waits until the front block has been consumed and then swaps the two. Gains and flags
 * shared with other threads are atomics, while the block swap is guarded by a mutex.
 */
#include "audio/vennix/sound_mixer.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

#include <spdlog/spdlog.h>

#include "audio/vennix/music_flags.h"
#include "audio/vennix/pan_table.h"
#include "audio/vennix/sound_bank_loader.h"
#include "audio/vennix/volume_control.h"
#include "runtime/event_ring.h"

namespace tvl {

namespace {

constexpr std::size_t scratch_samples = 1024;

// The voice a call names, or -1: bits 7-11 for cues and 0x5516, bits 0-4 for
// the other voice codes.
int voice_of(const sound_call_words& call) {
    // The mask drops the two flag bits above the voice number: 0x4580 names voice 11.
    if (call.code >= 1 && call.code <= sound_code::last_cue) return (call.args[0] >> 7) & 0x1F;
    switch (call.code) {
        case sound_code::voice_update:
            return (call.args[0] >> 7) & 0x1F;
        case sound_code::voice_levels:
        case sound_code::voice_pitch:
        case sound_code::voice_release_loop:
        case sound_code::voice_stop:
            return call.args[0] & 0x1F;
        default:
            return -1;
    }
}

// A level call carries level << 8 | (255 - level); a wrong check byte is ignored.
bool checked_level(std::uint16_t word, std::uint16_t& level) {
    // Level 200 is valid only as 0xC837, since 255 - 200 is 0x37.
    level = static_cast<std::uint16_t>(word >> 8);
    return (word & 0xFF) == 255 - level;
}

}  // namespace

// Undoes the packing of a ring entry, code in the lowest 16 bits. A tail of 0x00020005 gives
// args[3] = 5 and count = 2.
sound_call_words decode_sound_call(const sound_call_entry& entry) {
    sound_call_words call;
    call.code = static_cast<std::uint16_t>(entry.words);
    call.args[0] = static_cast<std::uint16_t>(entry.words >> 16);
    call.args[1] = static_cast<std::uint16_t>(entry.words >> 32);
    call.args[2] = static_cast<std::uint16_t>(entry.words >> 48);
    call.args[3] = static_cast<std::uint16_t>(entry.tail);
    call.count = static_cast<std::uint16_t>(entry.tail >> 16);
    return call;
}

sound_mixer::sound_mixer(volume_control& volume, sound_bank_loader& banks) : volume_(volume), banks_(banks) {}

// Leaves music_on, stream_number and the volume as they are. With the consumed flag cleared, the
// first hand_off waits for the output side.
void sound_mixer::reset_for_start() {
    for (mixer_voice& voice : voices) voice = mixer_voice{};
    reverb.mode = 0;
    block_consumed_.store(false);
}

void sound_mixer::produce_block(sound_call_rings& rings) {
    // The mixing steps add to what is in the block, so it has to start from silence.
    back_block().fill(0);
    while (const std::optional<sound_call_entry> entry = rings.calls.take()) {
        const sound_call_words call = decode_sound_call(*entry);
        try {
            // False ends the batch, and calls still in the ring wait for the next block.
            if (!carry_out(call, rings)) break;
        } catch (const std::exception& e) {
            // A failed call silences only the voice it names, and the calls behind it are still
            // carried out.
            const int v = voice_of(call);
            if (v >= 0 && v < static_cast<int>(mixer_voice_count)) voices[static_cast<std::size_t>(v)].stop();
            spdlog::error("Audio: sound call 0x{:04X} failed: {}", call.code, e.what());
        }
    }
    rings.drain_statuses();
    mix_back_block();
}

// Splits the step into whole samples and a 16-bit fraction. Pitch 0x4000 gives 1 and 0, or 0 and
// 0x8000 for a half-rate sample. The largest pitch, 0xFFFF, gives 3 and 0xFFFC, so a step stays
// below 4.
void sound_mixer::set_step(mixer_voice& voice, std::uint16_t pitch) const {
    // Pitch 0x4000 plays a sample at its own rate; half-rate samples step half as far.
    const std::uint32_t shift = (voice.flags & voice_flag::half_rate) ? 1 : 2;
    const std::uint32_t step = std::uint32_t{pitch} << shift;
    voice.step_integer = static_cast<std::uint16_t>(step >> 16);
    voice.step_fraction = static_cast<std::uint16_t>(step);
}

void sound_mixer::start_cue(const sound_call_words& call, sound_call_rings& rings) {
    const std::uint32_t v = (call.args[0] >> 7) & 0x1F;
    const std::uint32_t status = (v << 16) + sound_status::voice_base;
    // A voice out of range is still answered with a status, voice 12 with 0x000C0200, but nothing
    // is played.
    if (v >= mixer_voice_count) {
        rings.statuses.push(status);
        return;
    }
    mixer_voice& voice = voices[v];
    std::shared_ptr<const sound_sample> sample = banks_.find_sample(call.code);
    // Thrown before the voice is changed; produce_block catches it and stops whatever that voice
    // was playing.
    if (!sample) throw std::runtime_error("Sound bank not found for sound call");

    // Bits 14 and 15 of the first argument become flag bits 12 and 13. This assignment also clears
    // the looping and half-rate flags of the previous cue.
    voice.flags = static_cast<std::uint16_t>(voice_flag::active | ((call.args[0] >> 14) & 3) << 12);
    voice.levels = call.args[2];
    voice.pan = call.args[3];
    voice.bank_id = sample->bank_id;
    voice.sample_index = sample->index;
    if (sample->half_rate()) voice.flags |= voice_flag::half_rate;
    if (sample->looping) voice.flags |= voice_flag::looping;
    // Must follow the half-rate flag, which set_step reads to choose its shift.
    set_step(voice, call.args[1]);
    voice.fraction = 0;
    voice.position = 0;
    // The voice shares ownership, so the sample stays alive for as long as it is being mixed.
    voice.sample = std::move(sample);
    rings.statuses.push(status);
}

// Selecting the current number does nothing, so it does not restart a track; select 0 or a music
// close has to come first. Numbers above the track count are ignored. music_on is left alone.
void sound_mixer::select_stream(std::uint16_t number) {
    if (number > music_track_count || number == stream_number) return;
    if (number == 0) {
        banks_.close_music_stream();
        stream_number = 0;
        return;
    }
    // A stream that fails to open leaves none open and no number.
    stream_number = 0;
    banks_.open_music_stream(number);
    stream_number = number;
}

// Returns false only when a voice code names a voice that does not exist.
bool sound_mixer::carry_out(const sound_call_words& call, sound_call_rings& rings) {
    const std::uint16_t code = call.code;
    if (code >= 1 && code <= sound_code::last_cue) {
        start_cue(call, rings);
        return true;
    }
    const int v = voice_of(call);
    if (v >= static_cast<int>(mixer_voice_count)) return false;
    // Each voice code below gets a valid pointer, because voice_of returns a number for it and the
    // range was checked above.
    mixer_voice* voice = v >= 0 ? &voices[static_cast<std::size_t>(v)] : nullptr;
    std::uint16_t level = 0;

    switch (code) {
        case sound_code::stop_all_voices:
        case sound_code::stop_voices:
            for (mixer_voice& each : voices) each.stop();
            break;
        case sound_code::report_ready:
            rings.statuses.push(sound_status::ready);
            break;
        case sound_code::report_tag:
            rings.statuses.push((std::uint32_t{call.args[0]} << 16) + sound_status::tag_base);
            break;
        case sound_code::clear_calls:
            // Calls queued behind this one are discarded with the rest, even those that would have
            // run in the same block.
            rings.calls.clear();
            break;
        case sound_code::clear_statuses:
            rings.statuses.clear();
            break;
        case sound_code::report_version:
            rings.statuses.push(sound_status::version);
            break;
        case sound_code::music_off_old:
        case sound_code::music_off:
            music_on = false;
            break;
        case sound_code::report_checksum:
            rings.statuses.push(sound_status::checksum);
            break;
        case sound_code::volume_mode:
            if (call.args[0] == volume_mode_game || call.args[0] == volume_mode_attract) volume_.mode.store(call.args[0]);
            break;
        case sound_code::game_level:
            if (checked_level(call.args[0], level)) volume_.set_level(level);
            break;
        case sound_code::attract_level:
            if (checked_level(call.args[0], level)) volume_.set_attract_level(level);
            break;
        case sound_code::report_idle:
            rings.statuses.push(sound_status::idle);
            break;
        case sound_code::music_on:
            // Only sets the flag. Music is heard once a stream is open too, and the two calls may
            // come in either order.
            music_on = true;
            rings.statuses.push(sound_status::music_on);
            break;
        case sound_code::music_level:
            volume_.music_level.store(call.args[0]);
            break;
        case sound_code::music_close:
            music_on = false;
            banks_.close_music_stream();
            stream_number = 0;
            break;
        case sound_code::voice_update:
            voice->levels = call.args[2];
            voice->pan = call.args[3];
            set_step(*voice, call.args[1]);
            // Only the fraction restarts. The whole position, the sample and the flags stay, so
            // the cue goes on from where it was.
            voice->fraction = 0;
            break;
        case sound_code::voice_levels:
            voice->levels = call.args[1];
            break;
        case sound_code::voice_pitch:
            set_step(*voice, call.args[1]);
            break;
        case sound_code::voice_release_loop:
            // The sample then plays on from its position to its end, where mix_voice stops the
            // voice.
            voice->flags = static_cast<std::uint16_t>(voice->flags & ~voice_flag::looping);
            break;
        case sound_code::voice_stop:
            voice->stop();
            break;
        case sound_code::reverb_preset:
            reverb.select_preset(call.args[0]);
            break;
        case sound_code::reverb_levels:
            reverb.set_levels(call.args[0], call.args[1]);
            break;
        case sound_code::music_select:
            select_stream(call.args[0]);
            break;
        default:
            break;  // 0x5507, 0x550B-0x550F, 0x5515, 0x5518, 0x551E and unknown codes
    }
    return true;
}

// Adds one voice to the block: it works out the pan gains, gathers source samples into the scratch
// buffer, steps through them frame by frame and stores the new position for the next block.
void sound_mixer::mix_voice(mixer_voice& voice, mix_block& block, std::int32_t game_gain, std::int32_t level_gain,
                            std::int32_t centre_gain) {
    const sound_sample* sample = voice.sample.get();
    const bool looping = (voice.flags & voice_flag::looping) != 0 && sample && sample->looping;
    const std::uint32_t length = sample ? sample->length : 0;
    // A one-shot that runs out within a block is stopped here on the next one. A voice without a
    // sample has length 0 and ends here too.
    if (!looping && voice.position >= length) {
        voice.stop();
        voice.sample.reset();
        return;
    }

    // Four-speaker pan gains (Q15).
    std::int32_t fl = 0, fr = 0, rl = 0, rr = 0;
    // A centre-only voice keeps all four gains at 0 and is heard on channel 4 alone.
    if ((voice.flags & voice_flag::centre_only) == 0) {
        const std::int32_t h = voice.pan >> 8;
        const std::int32_t f = voice.pan & 0xFF;
        const std::int32_t left = pan_table[static_cast<std::size_t>(255 - h)];
        // Each pair reads the table from opposite ends: h = 255 takes entry 255 for the right and
        // entry 0 for the left.
        const std::int32_t right = pan_table[static_cast<std::size_t>(h)];
        const std::int32_t front = pan_table[static_cast<std::size_t>(255 - f)];
        const std::int32_t rear = pan_table[static_cast<std::size_t>(f)];
        fl = (left * front) >> 15;
        fr = (right * front) >> 15;
        rl = (left * rear) >> 15;
        rr = (right * rear) >> 15;
    }

    // The source samples this block can reach: at most 1024 (a step below 4).
    std::int16_t* scratch = scratch_.data();
    std::uint32_t filled = 0;
    if (!looping) {
        const std::uint32_t run = std::min<std::uint32_t>(scratch_samples, length - voice.position);
        sample->copy(voice.position, run, scratch);
        filled = run;
    } else {
        std::uint32_t p = voice.position;
        // A short loop may be copied several times over. With a loop from 100 to 400 and position
        // 350, the runs are 50, 300, 300, 300 and 74 samples. loop_end must lie above loop_start,
        // or the fill would not advance.
        while (filled < scratch_samples) {
            const std::uint32_t run = std::min(sample->loop_end - p, static_cast<std::uint32_t>(scratch_samples) - filled);
            sample->copy(p, run, scratch + filled);
            filled += run;
            p += run;
            if (p >= sample->loop_end) p = sample->loop_start;
        }
    }
    // Silence after the end of a one-shot, and no leftovers from the voice mixed before.
    std::fill(scratch + filled, scratch + scratch_samples, std::int16_t{0});

    const std::int32_t m = voice.levels >> 8;
    const std::int32_t c = voice.levels & 0xFF;
    const std::int32_t g = (voice.flags & voice_flag::game_gain) ? game_gain : level_gain;
    // Or-ing in the level shifted by 7 widens 8 bits to 15, so 255 becomes 0x7FFF. The shift by 14
    // instead of 15 keeps main at twice its value, and the shift by 16 at the four speaker outputs
    // halves it again.
    const std::int32_t main = (((m | m << 7) * g) >> 14) & ~1;
    const std::int32_t centre = static_cast<std::int16_t>(((c | c << 7) * centre_gain) >> 15);

    std::uint32_t i = 0;
    std::uint32_t fraction = voice.fraction;
    for (std::size_t frame = 0; frame < mix_block_frames; ++frame) {
        const std::int32_t s0 = i < scratch_samples ? scratch[i] : 0;
        const std::int32_t s1 = i + 1 < scratch_samples ? scratch[i + 1] : 0;
        const std::int32_t d = static_cast<std::int16_t>(s1 - s0);
        const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(2 * d) * fraction);
        const std::int32_t x = saturate16(((std::int64_t{s0} << 16) + product) >> 16);
        std::int16_t* out = block.data() + frame * mix_channels;
        add_saturated(out[4], (x * centre) >> 15);
        const std::int32_t y = static_cast<std::int32_t>((std::int64_t{x} * main) >> 15) & ~1;
        add_saturated(out[0], static_cast<std::int32_t>((std::int64_t{y} * fl) >> 16));
        add_saturated(out[1], static_cast<std::int32_t>((std::int64_t{y} * fr) >> 16));
        add_saturated(out[2], static_cast<std::int32_t>((std::int64_t{y} * rl) >> 16));
        add_saturated(out[3], static_cast<std::int32_t>((std::int64_t{y} * rr) >> 16));
        // The fraction carries into the index. With a step of 1 and 0x8000, the index goes 0, 1,
        // 3, 4, 6.
        fraction += voice.step_fraction;
        i += voice.step_integer + (fraction >> 16);
        fraction &= 0xFFFF;
    }
    voice.fraction = static_cast<std::uint16_t>(fraction);
    std::uint64_t position = std::uint64_t{voice.position} + i;
    // The modulo handles more than one pass of the loop. For a loop from 100 to 400, position 950
    // becomes 100 + 850 % 300 = 350, which keeps the next block's start below loop_end.
    if (looping && position >= sample->loop_end) {
        const std::uint64_t loop_length = sample->loop_end - sample->loop_start;
        position = sample->loop_start + (position - sample->loop_start) % loop_length;
    }
    // Clamped so that a position far past the end cannot wrap to a small one and make the sample
    // play again.
    voice.position = static_cast<std::uint32_t>(std::min<std::uint64_t>(position, 0xFFFFFFFFu));
}

// While music is off no frames are read from the stream, so it is not advanced from here.
void sound_mixer::mix_music(mix_block& block) {
    music_stream* stream = banks_.stream();
    if (!music_on || stream == nullptr) return;
    if (!stream->ended()) {
        stream->read_frames(music_scratch_.data(), mix_block_frames);
        const std::int32_t l = volume_.music_level.load();
        // The level is widened as for voices, 255 to 0x7FFF, and masked to 16 bits because the
        // call's word is stored unchecked.
        const std::int32_t gain = (((l | l << 7) & 0xFFFF) * volume_.level_gain.load()) >> 15;
        for (std::size_t k = 0; k < block.size(); ++k) {
            add_saturated(block[k], (music_scratch_[k] * gain) >> 15);
        }
    }
    // Asked again after the read, so the block that takes the last frames also reports the end.
    if (stream->ended()) {
        std::uint8_t notify = 1;
        // The exchange from 1 to 0 reports an end once, until the flag is set to 1 again. Playing
        // is cleared before ended is set, so another thread may briefly see neither.
        if (music_end_notify.compare_exchange_strong(notify, 0)) {
            race_music_flags.fetch_and(static_cast<std::uint16_t>(~music_flag_playing));
            race_music_flags.fetch_or(music_flag_ended);
        }
    }
}

void sound_mixer::mix_back_block() {
    mix_block& block = back_block();
    // The gains are loaded once, so all voices of a block are mixed with the same values even if
    // they change meanwhile.
    const std::int32_t game_gain = volume_.game_gain.load();
    const std::int32_t level_gain = volume_.level_gain.load();
    const std::int32_t centre_gain = volume_.centre_gain.load();
    for (mixer_voice& voice : voices) {
        if (voice.active()) mix_voice(voice, block, game_gain, level_gain, centre_gain);
    }
    // The reverb runs before the music is added and so works on the voices alone.
    if (volume_.reverb_switch.load() && reverb.mode != 0) reverb.process(block);
    mix_music(block);
}

// Returns true after the swap, or false without swapping if running is cleared while it waits. A
// block already consumed is swapped at once without a look at running.
bool sound_mixer::hand_off(const std::atomic<bool>& running) {
    {
        std::unique_lock lock(block_mutex_);
        // The wait wakes now and then, so a stalled output thread cannot
        // keep the worker from seeing its running flag cleared.
        while (!block_consumed_.load()) {
            if (!running.load()) return false;
            block_ready_.wait_for(lock, std::chrono::milliseconds(20));
        }
        block_consumed_.exchange(false);
        // Flipped under the lock: a read of the front block either ended
        // before this or starts on the new front.
        front_.store(1 - front_.load());
    }
    // Done after the swap and outside the lock, so the output side is not held up; the new gain is
    // first used by the next block.
    volume_.recompute_level_gain();
    return true;
}


}  // namespace tvl
