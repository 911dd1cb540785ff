#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/sound_rom.h"
#include "audio/ostrel/voice_commands.h"
#include "audio/ostrel/voice_record.h"

namespace tvl {

enum class slot_state : std::uint8_t { free = 0, plain = 1, positional = 3, engine = 4, fixed_pan = 8 };

inline constexpr std::int32_t key_none = -1;
inline constexpr std::int32_t key_detached = static_cast<std::int32_t>(0xDEADF00D);
inline constexpr std::int32_t no_slot = -1;

// One of 15 channel slots that share the voice records out by priority.
struct channel_slot {
    std::int32_t number = 0;
    voice_record* record = nullptr;
    slot_state state = slot_state::free;
    std::int32_t command = -1;
    std::int32_t key = key_none;
    float x = 0.0f, y = 0.0f;
    float attenuation = 1.0f;
    float inverse_near = 0.0f;
    float source_speed = 0.0f;
    std::int32_t direction = 0;  // source direction, or the pan angle
    float pitch_scale = 1.0f;
    bool loops = false;
    std::int32_t next = no_slot, previous = no_slot;
    std::int32_t base_volume = 0;
    std::int32_t priority = 0;
};

struct listener_state {
    float x = 0.0f, y = 0.0f;
    float speed = 0.0f;
    std::int32_t motion_direction = 0;
    std::int32_t heading = 0;
};

// Distance of (x, y) from the listener as the board measures it: the larger
// axis distance plus 0.375 x the smaller.
float board_distance(const listener_state& listener, float x, float y);

// Handler 6: one-shots, fixed-pan sounds, looping voice channels and
// positional sounds heard from the listener.
class voice_handler {
public:
    static constexpr std::size_t slot_count = 15;

    voice_handler(const sound_rom& rom, voice_records& records) : rom_(rom), records_(records) { reset(); }

    void reset();
    // Acts on one command. Returns how many deferred wakes the node keeps for
    // itself beyond the one per command (the listener update's).
    int handle(const command_record& record);

    // The allocator: a slot with a voice record for a key or a command, or
    // nullptr when the request loses on priority.
    channel_slot* find_slot_by_key(std::int32_t key, std::int32_t priority);
    channel_slot* find_slot_by_command(std::int32_t command, std::int32_t priority);

    const listener_state& listener() const { return listener_; }
    channel_slot& slot(std::size_t i) { return slots_[i]; }
    std::int32_t head() const { return head_; }
    std::int32_t tail() const { return tail_; }
    const sound_rom& rom() const { return rom_; }
    voice_records& records() { return records_; }

private:
    channel_slot* allocate(bool by_key, std::int32_t id, std::int32_t priority);
    void unlink(std::int32_t i);
    void insert_before(std::int32_t i, std::int32_t before);
    void append(std::int32_t i);
    void free_slot(channel_slot& s);
    void start_sound(channel_slot& s, std::int32_t command, std::int32_t key, const voice_command_row& row,
                     slot_state state, std::int32_t volume, std::int32_t pan, float volume_multiplier,
                     float pitch_multiplier);
    void play_positional(std::int32_t command, const voice_command_row& row, const command_record& r);
    void play_voice_channel(std::int32_t command, const voice_command_row& row, const command_record& r);
    void update_listener(const command_record& r);

    const sound_rom& rom_;
    voice_records& records_;
    std::array<channel_slot, slot_count> slots_{};
    listener_state listener_;
    std::int32_t head_ = 0;
    std::int32_t tail_ = 0;
};

}  // namespace tvl
