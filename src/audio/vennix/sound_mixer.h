#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "audio/vennix/mixer_reverb.h"
#include "audio/vennix/sound_bank.h"
#include "audio/vennix/sound_call_codes.h"

namespace tvl {

class sound_bank_loader;
class sound_call_rings;
struct sound_call_entry;
struct volume_control;

// Voice flag bits.
namespace voice_flag {
inline constexpr std::uint16_t active = 0x8000;
inline constexpr std::uint16_t looping = 0x4000;
inline constexpr std::uint16_t centre_only = 0x2000;
inline constexpr std::uint16_t game_gain = 0x1000;
inline constexpr std::uint16_t half_rate = 0x0800;
}  // namespace voice_flag

// One of the worker's sixteen voices: a bank sample played at a 16.16 step
// with a main and a centre level and a four-speaker pan.
struct mixer_voice {
    std::uint16_t flags = 0;
    std::uint16_t levels = 0;  // main << 8 | centre
    std::uint16_t pan = 0;     // left-right << 8 | front-back
    std::uint16_t step_integer = 0;
    std::uint16_t step_fraction = 0;
    std::uint16_t fraction = 0;
    std::uint32_t bank_id = 0;
    std::uint32_t sample_index = 0;
    std::uint32_t position = 0;
    // Held while the voice may play it, so a replaced bank outlives its voices.
    std::shared_ptr<const sound_sample> sample;

    bool active() const { return (flags & voice_flag::active) != 0; }
    void stop() { flags = static_cast<std::uint16_t>(flags & ~voice_flag::active); }
};

inline constexpr std::size_t mixer_voice_count = 16;
inline constexpr std::uint32_t output_rate = 31250;

// Decodes a ring entry into its code and arguments.
sound_call_words decode_sound_call(const sound_call_entry& entry);

// The second game's software sound board: sixteen voices, a reverb and a
// music stream mixed into 256-frame blocks of five channels, handed to the
// output thread through a double buffer. Only the sound-call worker changes
// it; the output thread reads the front block.
class sound_mixer {
public:
    sound_mixer(volume_control& volume, sound_bank_loader& banks);
    sound_mixer(const sound_mixer&) = delete;
    sound_mixer& operator=(const sound_mixer&) = delete;

    // One block without the hand-off: clears the back block, carries out
    // the queued calls, drains the status words and mixes voices, reverb and
    // music into the back block. A call that fails is logged and its voice
    // silenced; the other calls go on.
    void produce_block(sound_call_rings& rings);

    // Carries out one call. Returns false when a voice code names voice
    // 16-31: the call is dropped and the rest of the queue waits a block.
    // Throws std::runtime_error for a cue code no bank holds and for a
    // music stream that will not open.
    bool carry_out(const sound_call_words& call, sound_call_rings& rings);

    // Mixes the voices, then the reverb (when switched on and selected),
    // then the music, into the back block.
    void mix_back_block();

    // The hand-off, worker side: waits until the output thread has taken the
    // front block (or `running` is cleared; then false), flips the blocks and
    // recomputes the level gain.
    bool hand_off(const std::atomic<bool>& running);
    // Output thread side: reads the front block with `read` and hands it
    // back. The read happens under the block mutex, so the worker cannot
    // flip the blocks and start on this one while it is still being read
    // (a hand-off left from the previous pass would otherwise allow it).
    // When the worker has handed over nothing new since the last read (it
    // waits for a bank load, say), `read` gets silence: a block played twice
    // would buzz at the block rate.
    template <typename reader>
    void take_front_block(reader&& read) {
        {
            std::lock_guard lock(block_mutex_);
            if (block_consumed_.load()) {
                read(silent_block_);
            } else {
                read(static_cast<const mix_block&>(blocks_[static_cast<std::size_t>(front_.load())]));
                block_consumed_.exchange(true);
            }
        }
        block_ready_.notify_one();
    }

    mix_block& back_block() { return blocks_[static_cast<std::size_t>(1 - front_.load())]; }

    // Back to the state of a fresh worker: every voice stopped, reverb off,
    // no pending hand-off.
    void reset_for_start();

    std::array<mixer_voice, mixer_voice_count> voices;
    mixer_reverb reverb;
    bool music_on = false;
    std::uint16_t stream_number = 0;

private:
    void start_cue(const sound_call_words& call, sound_call_rings& rings);
    void set_step(mixer_voice& voice, std::uint16_t pitch) const;
    void mix_voice(mixer_voice& voice, mix_block& block, std::int32_t game_gain, std::int32_t level_gain,
                   std::int32_t centre_gain);
    void mix_music(mix_block& block);
    void select_stream(std::uint16_t number);

    volume_control& volume_;
    sound_bank_loader& banks_;
    std::mutex block_mutex_;
    std::condition_variable block_ready_;
    std::atomic<bool> block_consumed_{false};
    std::atomic<int> front_{0};
    std::array<mix_block, 2> blocks_{};
    static constexpr mix_block silent_block_{};
    std::array<std::int16_t, 1024> scratch_{};
    mix_block music_scratch_{};
};

}  // namespace tvl
