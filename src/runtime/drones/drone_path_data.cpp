/*
 * Keeps the eight path tables as raw bytes in one static area and decodes each field when it is
 * asked for. New content enters through load_dpath_image, which checks every table in use before
 * it touches the area, so a throw leaves the former track's paths in place; read_dpath puts the
 * file access in front of it. The views handed out point into the area, so they show a later load
 * or mirroring at once. No lock is taken here, so callers must keep drones from being stepped
 * while the bytes change.
 */
#include "runtime/drones/drone_path_data.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "assets/binary_file.h"

namespace tvl {

namespace {

constexpr const char* size_error = "File size for \"dpath.rom\" did not match expected value";
constexpr const char* data_error = "Invalid drone path data in \"dpath.rom\"";

// While still zero, table 0 already counts as in use with loop and last index 0, so successor(0)
// gives 0 and a follower stays on sample 0.
alignas(16) std::array<std::uint8_t, drone_path_file_bytes> area{};

namespace header {
// Byte offsets from the start of a table.
constexpr std::size_t count = 0;
constexpr std::size_t in_use = 4;
constexpr std::size_t rating = 8;
constexpr std::size_t loop = 10;
constexpr std::size_t last = 12;
constexpr std::size_t offset = 14;
}  // namespace header

namespace field {
// Byte offsets from the start of a sample.
constexpr std::size_t x = 0;
constexpr std::size_t y = 4;
constexpr std::size_t z = 8;
constexpr std::size_t speed = 12;
constexpr std::size_t steer_mode = 16;
constexpr std::size_t link = 20;
constexpr std::size_t row = 22;
}  // namespace field

// No range check: a negative index would wrap to a huge offset. Sample 1998 starts at 24 + 1998 *
// 24 = 47976 and ends exactly at the table's 48000 bytes.
const std::uint8_t* sample_bytes(const std::uint8_t* table, std::int32_t index) {
    return table + drone_path_header_bytes + static_cast<std::size_t>(index) * drone_path_sample_bytes;
}

bool is_index_or_none(std::int32_t value) { return value == no_path_index || is_sample_index(value); }

// The indices of a table in use must all name samples, so the path followers
// can use them as they stand.
bool table_is_sound(const std::uint8_t* table) {
    const std::int32_t count = load_i32(table + header::count);
    const std::int32_t loop = load_i16(table + header::loop);
    const std::int32_t last = load_i16(table + header::last);
    // Only the upper bound matters: a zero or negative count passes, and the loops that run up to
    // it then do nothing.
    if (count > drone_path_sample_capacity) return false;
    // With 0 <= loop <= last, successor() stays within 0..last, whether it adds one or goes back
    // to the loop index.
    if (loop < 0 || loop > last || last > drone_path_last_sample) return false;
    // Samples past the last index are checked too, because link is looked up by junction row,
    // which may be any sample index.
    for (std::int32_t i = 0; i < drone_path_sample_capacity; ++i) {
        const std::uint8_t* s = sample_bytes(table, i);
        if (!is_index_or_none(load_i16(s + field::link)) || !is_index_or_none(load_i16(s + field::row))) return false;
    }
    return true;
}

// The first sample a race reads whose position or speed is not a finite
// number, or -1. A race reads the samples up to the last index or the count
// word, whichever reaches further, and every sample a junction link names;
// the others may hold anything. The table's indices are sound.
std::int32_t first_sample_not_finite(const std::uint8_t* table) {
    const std::int32_t last = load_i16(table + header::last);
    const std::int32_t count = std::min(load_i32(table + header::count), drone_path_sample_capacity);
    std::vector<bool> read(drone_path_sample_capacity, false);
    // With last index 99 and count word 120 this marks samples 0 to 119. The checks on both values
    // keep the length between 1 and 1999, so the fill fits the vector.
    std::fill_n(read.begin(), std::max(last + 1, count), true);
    for (std::int32_t i = 0; i < drone_path_sample_capacity; ++i) {
        const std::int16_t link = load_i16(sample_bytes(table, i) + field::link);
        if (is_sample_index(link)) read[static_cast<std::size_t>(link)] = true;
    }
    for (std::int32_t i = 0; i < drone_path_sample_capacity; ++i) {
        if (!read[static_cast<std::size_t>(i)]) continue;
        const std::uint8_t* s = sample_bytes(table, i);
        // The steer mode needs no such test: it is an integer, and the follower treats values it
        // does not know like mode 0.
        for (std::size_t f : {field::x, field::y, field::z, field::speed})
            if (!std::isfinite(load_f32(s + f))) return i;
    }
    return -1;
}

// Table 0 is the fallback for bad table numbers, so it counts as in use, and gets checked, even
// when its in-use word is 0.
bool table_in_use(const std::uint8_t* table, std::size_t t) { return t == 0 || load_i32(table + header::in_use) != 0; }

}  // namespace

std::int32_t drone_path_table::count_word() const { return load_i32(bytes_ + header::count); }
std::int32_t drone_path_table::in_use_word() const { return load_i32(bytes_ + header::in_use); }
std::int8_t drone_path_table::rating() const { return static_cast<std::int8_t>(bytes_[header::rating]); }
std::int16_t drone_path_table::loop_index() const { return load_i16(bytes_ + header::loop); }
std::int16_t drone_path_table::last_index() const { return load_i16(bytes_ + header::last); }
std::uint16_t drone_path_table::index_offset() const { return load_u16(bytes_ + header::offset); }

drone_path_sample drone_path_table::sample(std::int32_t index) const {
    const std::uint8_t* s = sample_bytes(bytes_, index);
    drone_path_sample out;
    out.x = load_f32(s + field::x);
    out.y = load_f32(s + field::y);
    out.z = load_f32(s + field::z);
    out.speed = load_f32(s + field::speed);
    out.steer_mode = load_u32(s + field::steer_mode);
    out.link = load_i16(s + field::link);
    out.row = load_i16(s + field::row);
    return out;
}

std::int16_t drone_path_table::link(std::int32_t index) const {
    return load_i16(sample_bytes(bytes_, index) + field::link);
}

std::int16_t drone_path_table::row(std::int32_t index) const {
    return load_i16(sample_bytes(bytes_, index) + field::row);
}

std::int32_t drone_path_table::reduce_index(std::int32_t index) const {
    const std::int32_t last = last_index();
    // The offset is subtracted once only. With last index 500 and offset 480, 510 becomes 30,
    // while 990 becomes 510, still too large, and gives -1.
    const std::int32_t reduced = index > last ? index - index_offset() : index;
    return reduced >= 0 && reduced <= last && is_sample_index(reduced) ? reduced : -1;
}

drone_path_table drone_path(std::int32_t t) {
    const std::size_t table = t >= 0 && t < static_cast<std::int32_t>(drone_path_table_count) ? static_cast<std::size_t>(t) : 0;
    return drone_path_table(area.data() + table * drone_path_table_bytes);
}

bool is_drone_path_in_use(std::int32_t t) {
    // Unlike drone_path, a number outside 0-7 is refused here instead of being turned into table
    // 0.
    if (t < 0 || t >= static_cast<std::int32_t>(drone_path_table_count)) return false;
    return t == 0 || drone_path(t).in_use_word() != 0;
}

std::span<const std::uint8_t, drone_path_file_bytes> drone_path_bytes() { return area; }

void load_dpath_image(std::span<const std::uint8_t> image) {
    // Must come first: the loop below computes table addresses inside the image from this size.
    if (image.size() != drone_path_file_bytes) throw std::runtime_error(size_error);
    // Only the tables a race can follow are checked; the others are never read.
    for (std::size_t t = 0; t < drone_path_table_count; ++t) {
        const std::uint8_t* table = image.data() + t * drone_path_table_bytes;
        if (!table_in_use(table, t)) continue;
        if (!table_is_sound(table)) throw std::runtime_error(data_error);
        if (const std::int32_t bad = first_sample_not_finite(table); bad >= 0)
            throw std::runtime_error(
                fmt::format("{}: table {} sample {} has a value that is not a finite number", data_error, t, bad));
    }
    // Nothing from here on throws. The image must not be a view of the area itself, since this
    // fill would erase it before the copy.
    area.fill(0);
    std::copy(image.begin(), image.end(), area.begin());
}

void read_dpath(const std::filesystem::path& track_folder) {
    const std::filesystem::path file = track_folder / "dpath.rom";
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // The error_code overload does not throw for a missing file, so that case ends in the same
    // message as a wrong size.
    if (error || size != drone_path_file_bytes) throw std::runtime_error(size_error);
    // A separate buffer, so that a read that fails halfway cannot damage the loaded tables.
    std::vector<std::uint8_t> image(drone_path_file_bytes);
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size())))
        throw std::runtime_error(size_error);
    load_dpath_image(image);
}

// Each pass flips the signs again, so a second call on the same load, or a table listed twice,
// brings back the unmirrored path.
void mirror_drone_path_tables(std::span<const std::int16_t> tables) {
    for (std::int16_t t : tables) {
        if (!is_drone_path_in_use(t)) continue;
        std::uint8_t* table = area.data() + static_cast<std::size_t>(t) * drone_path_table_bytes;
        const std::int32_t count = std::min(drone_path(t).count_word(), drone_path_sample_capacity);
        for (std::int32_t i = 0; i < count; ++i) {
            // The float is stored little-endian, so its sign is the top bit of byte 3.
            std::uint8_t* y =
                table + drone_path_header_bytes + static_cast<std::size_t>(i) * drone_path_sample_bytes + field::y;
            // Flipping the sign bit negates the float exactly, NaNs included.
            y[3] = static_cast<std::uint8_t>(y[3] ^ 0x80u);
        }
    }
}

}  // namespace tvl
