#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace tvl {

// Bank kinds and their magic words.
inline constexpr std::uint32_t bank_kind_common = 0;  // "ASND": common and speech banks
inline constexpr std::uint32_t bank_kind_drone = 1;   // "AMAN"
inline constexpr std::uint32_t bank_kind_engine = 2;  // "AENG"

// The sample rate that plays at the output rate; any other plays at half speed.
inline constexpr std::uint16_t native_sample_rate = 31250;

// One sample entry of a bank file, as stored (24 bytes).
struct sound_sample_entry {
    std::uint16_t unused = 0;
    std::uint8_t front_back_pan = 0;  // 0 front .. 255 rear
    std::uint8_t left_right_pan = 0;  // 0 left .. 255 right
    std::uint16_t sample_rate = 0;
    std::uint16_t centre_only = 0;
    std::uint32_t data_start = 0;
    std::uint32_t data_end = 0;
    std::uint32_t loop_start = 0;  // file offset, 0 = none
    std::uint32_t loop_end = 0;    // file offset, 0 = none
};

// One sample of a bank. Lengths and loop points count 16-bit samples from
// the data start and always lie inside the data: a file's loop points that do
// not are clamped to it, and a loop that is left empty does not loop.
struct sound_sample {
    std::uint16_t index = 0;
    std::uint16_t bank_id = 0;
    sound_sample_entry entry;
    std::uint32_t length = 0;
    std::uint32_t loop_start = 0;
    std::uint32_t loop_end = 0;
    bool looping = false;
    // The bank's sample bytes (shared by its samples) and where this one's
    // data begins in them; no data when the entry's data start lies past the
    // file's end.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::size_t byte_offset = 0;

    bool half_rate() const { return entry.sample_rate != native_sample_rate; }
    std::int16_t at(std::uint32_t position) const;
    // Copies `count` samples from `position` (which the caller keeps inside
    // the data).
    void copy(std::uint32_t position, std::uint32_t count, std::int16_t* out) const;
};

// A loaded bank: its samples take the codes first_code .. end_code - 1. The
// samples are shared so a voice still playing one survives the bank's
// replacement.
struct sound_bank {
    std::uint32_t kind = 0;
    std::uint16_t id = 0;
    std::uint16_t first_code = 0;
    std::uint16_t end_code = 0;
    std::string name;
    std::vector<std::shared_ptr<const sound_sample>> samples;

    bool holds(std::uint32_t code) const { return code >= first_code && code < end_code; }
};

// Banks larger than this are refused as damaged.
inline constexpr std::uint64_t max_sound_bank_bytes = std::uint64_t{512} << 20;

// Reads a bank file (the stream's whole content) into `bank`. Throws
// std::runtime_error "Invalid sound bank header" for a wrong magic, a sample
// table or entry outside the file or more codes than there are, and "Invalid
// sound bank size" for a file shorter than its header says (or beyond the
// size limit). Sample data is read only where the file has it, once, however
// many entries point into it.
void parse_sound_bank(sound_bank& bank, std::uint32_t kind, std::uint16_t id, std::uint16_t first_code,
                      std::string name, std::istream& file);

// The size of a seekable stream (its position after seeking to the end).
std::uint64_t stream_size(std::istream& file);

// Reads up to `count` bytes at `offset`; bytes past the end stay 0. Returns
// how many were read.
std::size_t read_bytes_at(std::istream& file, std::int64_t offset, void* out, std::size_t count);

}  // namespace tvl
