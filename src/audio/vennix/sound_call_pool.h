#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/vennix/cue_tables.h"
#include "audio/vennix/sound_call_sender.h"

namespace tvl {

class game_clock;
class sound_bank_loader;

// One of the twelve game-side records of a playing cue; record n always
// plays in the worker's voice n.
struct sound_call {
    std::uint32_t cue_id = 0;
    std::int64_t start_ms = 0;
    std::int64_t last_touched_ms = 0;
    std::int32_t duration_ms = 0;
    std::uint8_t slot = 0;
    std::uint8_t priority = 0;  // bit 7: held, never reclaimed or stolen
    sound_reply reply;

    bool held() const { return (priority & 0x80) != 0; }
};

inline constexpr std::size_t sound_call_count = 12;
inline constexpr std::uint8_t default_cue_priority = 16;

// A scheduled sound event of the game flow (a speech cue after another).
struct sound_event {
    std::uint32_t code = 0;
    std::int64_t due_ms = 0;
    std::uint32_t value = 0;
};

// The second game's cue layer: a pool of twelve call records with ageing
// and stealing, and the entry points that start, change and stop cues.
// Runs on the main and simulation threads under the game mutex.
class sound_call_pool {
public:
    sound_call_pool(sound_call_sender& sender, game_clock& clock, const sound_bank_loader* banks);

    // All twelve records free, slots 0-11; no scheduled events.
    void reset();

    sound_call* allocate(std::uint32_t cue_id, std::uint8_t priority);
    std::uint32_t play_sound_cue(std::int32_t cue_id, std::uint8_t priority);
    std::uint32_t play_sound_cue_default(std::int32_t cue_id);
    std::uint32_t start_sound_call(std::int32_t cue_id, std::uint8_t main_level, std::uint8_t centre_level,
                                   std::uint8_t left_right, std::uint8_t front_back, std::uint8_t priority,
                                   float pitch);
    void update(sound_call& call, std::uint8_t main_level, std::uint8_t centre_level, std::uint8_t left_right,
                std::uint8_t front_back, float pitch);
    void set_volume(sound_call& call, std::uint8_t main_level, std::uint8_t centre_level);
    void release(sound_call& call, bool send_stop);
    void stop_sound_call(std::uint32_t handle);
    void request_sound_cue(std::int32_t id);
    // A cue at a pan position 0..512 clockwise from the front; at most four
    // new cues (other than the continuous one) per 500 ms.
    std::uint32_t play_panned_cue(std::int32_t id, std::uint16_t pan_position, std::uint8_t level);

    // The active call with this handle; null for 0 or none.
    sound_call* find(std::uint32_t handle);
    void touch(sound_call& call);
    // Every active call, most recently allocated first.
    std::vector<sound_call*> active_calls();
    std::size_t free_count() const { return free_.size(); }
    sound_call_sender& sender() { return sender_; }

    void schedule_sound_event(std::uint32_t code, std::int64_t delay_ms);
    // The events due at `now`, taken off the pending list.
    std::vector<sound_event> take_due_events(std::int64_t now);
    // The same into `out` without allocating; returns how many were taken
    // (those beyond its size stay pending).
    std::size_t take_due_events(std::int64_t now, std::span<sound_event> out);

    cue_tables tables = default_cue_tables();
    // 0 or 1: the row of the sound environment (music, engine and cue factors).
    std::uint8_t environment = 0;

private:
    std::int64_t now() const;
    float cue_level_factor() const;
    std::uint32_t send_start(sound_call& call, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2, std::uint16_t a3);
    void to_free(std::uint8_t slot);

    sound_call_sender& sender_;
    game_clock& clock_;
    const sound_bank_loader* banks_;
    std::array<sound_call, sound_call_count> calls_;
    std::vector<std::uint8_t> free_;    // front = head
    std::vector<std::uint8_t> active_;  // front = head
    std::vector<sound_event> events_;
    std::uint32_t continuous_handle_ = 0;
    std::int64_t window_start_ms_ = 0;
    int window_count_ = 0;
};

// How a level asked for combines with a row's default.
std::uint8_t scale_level(std::uint8_t default_level, std::uint8_t requested);
// The 8-bit pan bytes {left-right, front-back} of a pan position.
std::pair<std::uint8_t, std::uint8_t> pan_position_bytes(std::uint16_t position);

}  // namespace tvl
