#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "games/vennix/players/byte_order.h"

namespace tvl {

// A damaged track or ghost-car file: it ends early or holds values its
// format does not allow.
class track_file_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read position in a little-endian file held in memory; every read is
// checked against the bytes left.
class byte_cursor {
public:
    explicit byte_cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t position() const { return at_; }
    std::size_t remaining() const { return bytes_.size() - at_; }

    std::span<const std::uint8_t> take(std::size_t count) {
        if (count > remaining()) throw track_file_error("the file ends early");
        const auto part = bytes_.subspan(at_, count);
        at_ += count;
        return part;
    }
    void skip(std::size_t count) { take(count); }
    std::uint8_t u8() { return take(1)[0]; }
    std::uint16_t u16() {
        const auto p = take(2);
        return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::uint32_t u32() { return le::load_u32(take(4).data()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    float f32() { return le::load_f32(take(4).data()); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// The bytes of a track or ghost-car file, at most `max_bytes` of them
// (formats never need more; a longer file reads as cut short). Nothing for a
// missing file; a file that exists but cannot be read is logged and gives
// nothing too.
std::optional<std::vector<std::uint8_t>> read_track_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace tvl
