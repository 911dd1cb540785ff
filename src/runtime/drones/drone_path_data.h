#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

// A track's drone path tables ("dpath.rom"): eight tables of precomputed
// paths the computer-driven cars of both games follow. The file's bytes are
// kept unchanged in one area; everything reads them through the typed views
// below.
//
// Table layout (little-endian): a 24-byte header, then 1999 samples of 24
// bytes. Header: count word (int32, 0), in-use word (int32, 4), rating
// (int8, 8), loop index (int16, 10), last index (int16, 12), index offset
// (uint16, 14). Sample: x, y, z, speed (floats), steer mode (uint32, 16),
// link (int16, 20), row (int16, 22).

namespace tvl {

inline constexpr std::size_t drone_path_table_count = 8;
inline constexpr std::size_t drone_path_table_bytes = 48000;
inline constexpr std::size_t drone_path_file_bytes = drone_path_table_count * drone_path_table_bytes;
inline constexpr std::size_t drone_path_header_bytes = 24;
inline constexpr std::size_t drone_path_sample_bytes = 24;
inline constexpr std::int32_t drone_path_sample_capacity = 1999;
inline constexpr std::int32_t drone_path_last_sample = drone_path_sample_capacity - 1;

// A table's "no link" / "no junction" value of the link and row fields.
inline constexpr std::int16_t no_path_index = -1;

struct drone_path_sample {
    float x = 0;
    float y = 0;
    float z = 0;
    float speed = 0;  // target speed, world units per second
    std::uint32_t steer_mode = 0;  // 0-5: steering smoothing on the segment starting here
    // The index of this table's own sample for junction row r (r = this
    // sample's index), -1 when the table does not pass that row.
    std::int16_t link = no_path_index;
    // The junction row of this sample, -1 where no path choice is possible.
    std::int16_t row = no_path_index;
};

// True for an index the sample array holds (0..1998).
constexpr bool is_sample_index(std::int32_t index) {
    return index >= 0 && index <= drone_path_last_sample;
}

// Read-only view of one table in the loaded area.
class drone_path_table {
public:
    explicit drone_path_table(const std::uint8_t* bytes) : bytes_(bytes) {}

    // Table 0's bounds the race set-up's loops; 0 there marks a track without drone paths.
    std::int32_t count_word() const;
    // Non-zero when the table takes part (a path candidate of the race).
    std::int32_t in_use_word() const;
    // Preference of the table: the pacing uses tables rated above 5.
    std::int8_t rating() const;
    std::int16_t loop_index() const;
    std::int16_t last_index() const;
    // Subtracted from sample numbers beyond the last index.
    std::uint16_t index_offset() const;

    // Sample `index`, which must satisfy is_sample_index.
    drone_path_sample sample(std::int32_t index) const;
    std::int16_t link(std::int32_t index) const;
    std::int16_t row(std::int32_t index) const;

    // The sample after `index`: the next one below the last index, else the
    // loop index. Always a sample index on a checked table.
    std::int32_t successor(std::int32_t index) const {
        return index < last_index() ? index + 1 : loop_index();
    }

    // A sample number as other track data gives it, reduced by the index
    // offset when it lies beyond the last index; -1 when the result is not a
    // sample of the path (0..last index).
    std::int32_t reduce_index(std::int32_t index) const;

private:
    const std::uint8_t* bytes_;
};

// Table t (0-7) of the loaded area; any other t gives table 0.
drone_path_table drone_path(std::int32_t t);

// True for table 0 and every table whose in-use word is set: the tables the
// load checked and the race may follow.
bool is_drone_path_in_use(std::int32_t t);

// The loaded area (zero until a file is read).
std::span<const std::uint8_t, drone_path_file_bytes> drone_path_bytes();

// Reads "dpath.rom" of a track folder (a folder inside the running game's
// data folder) into the area, which is zeroed first. A file whose size is not
// 384000 bytes (a missing or unreadable one included) throws
// std::runtime_error "File size for \"dpath.rom\" did not match expected
// value"; a table in use with indices outside its samples throws
// "Invalid drone path data in \"dpath.rom\"", and one whose samples that a
// race reads hold a position or speed that is not a finite number throws the
// same followed by the table and sample. Either way the area keeps what it
// held. Main thread, while no drone is stepped.
void read_dpath(const std::filesystem::path& track_folder);

// The same checks and install for a file image already in memory.
void load_dpath_image(std::span<const std::uint8_t> image);

// The first game's mirrored races: negates y of samples 0 to count word - 1
// of each listed table (tables outside 0-7 or not in use are skipped).
void mirror_drone_path_tables(std::span<const std::int16_t> tables);

}  // namespace tvl
