#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tvl {

// Change flags of a voice record.
enum : std::uint32_t {
    change_start = 0xFFFFF,  // start the sound, or release it when the hold flags are 0
    change_volume = 0x2,
    change_pitch = 0x4,
    change_modulation1 = 0x20,
    change_modulation2 = 0x40,
    change_pan = 0x1000,
    change_distance = 0x2000,
    change_pan_distance = 0xB000,
};

// What a handler wants one synth voice to play. Record i drives synth voice i.
struct voice_record {
    std::int32_t number = 0;
    std::uint32_t change_flags = 0;
    bool allocated = false;
    std::int32_t tag = -1;
    std::int32_t hold_flags = 0;
    std::int32_t volume = 100;
    std::int32_t note = 0;
    std::int32_t cents = 0;
    std::int32_t playing = 0;
    std::int32_t sound_index = 0;
    std::uint8_t level = 100;
    std::uint8_t modulation1 = 255;
    std::uint8_t modulation2 = 0;
    std::uint32_t mix_priority = 0;
    float distance = 0.0f;
    std::int32_t pan = 0;
    float pitch_multiplier = 1.0f;
    float volume_multiplier = 1.0f;

    // The state of a newly allocated record.
    void initialise();
    // Key-off: hold flags 0 and a start change, when the sound is held.
    void release();
    // Frees the record for the next allocation.
    void free() {
        tag = -1;
        allocated = false;
    }
};

// The 16 records with the list of those whose changes the next block applies.
class voice_records {
public:
    static constexpr std::size_t count = 16;

    voice_records();

    voice_record& operator[](std::size_t i) { return records_[i]; }
    const voice_record& operator[](std::size_t i) const { return records_[i]; }

    // The first unallocated record, initialised; nullptr when all are taken.
    voice_record* allocate();
    // Lists, in number order, every record with changes and a tag other than -1.
    void rebuild_change_list();
    std::size_t change_count() const { return change_count_; }
    voice_record* changed(std::size_t i) const { return change_list_[i]; }
    void clear_change_list() { change_count_ = 0; }

private:
    std::array<voice_record, count> records_{};
    std::array<voice_record*, count> change_list_{};
    std::size_t change_count_ = 0;
};

// A volume value as the board stores it in a byte: v AND 0xFF, and for a
// negative v that XOR 0xFF.
inline std::int32_t volume_byte(std::int32_t v) { return v < 0 ? ((v & 0xFF) ^ 0xFF) : (v & 0xFF); }

}  // namespace tvl
