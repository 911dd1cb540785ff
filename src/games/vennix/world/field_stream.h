#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tvl {

// An in-memory reader over a loaded file. Three exist; a loader takes a free
// one for the time it reads (field_stream_lease).
struct field_stream {
    std::uint64_t size = 0;
    const std::uint8_t* start = nullptr;
    const std::uint8_t* cursor = nullptr;
    std::uint8_t in_use = 0;

    std::uint64_t left() const { return size - static_cast<std::uint64_t>(cursor - start); }
    bool at_end() const { return left() == 0; }
    // Moves the cursor on; false (and no move) when fewer bytes are left.
    bool skip(std::uint64_t bytes);
};

inline constexpr std::size_t field_stream_count = 3;

// The first free stream over `bytes` while the lease lives. Throws
// std::runtime_error when all three are taken (the loaders never nest that
// deep).
class field_stream_lease {
public:
    explicit field_stream_lease(std::span<const std::uint8_t> bytes);
    ~field_stream_lease();
    field_stream_lease(const field_stream_lease&) = delete;
    field_stream_lease& operator=(const field_stream_lease&) = delete;

    field_stream& stream() { return *stream_; }

private:
    field_stream* stream_;
};

// Type codes of a field and the bytes each takes from the stream.
namespace field_type {
inline constexpr std::uint8_t end = 0;     // ends a descriptor array
inline constexpr std::uint8_t u8 = 1;      // 1 to 4: one byte
inline constexpr std::uint8_t u16 = 6;     // 5, 6: two bytes
inline constexpr std::uint8_t u32 = 9;     // 7 to 9: four bytes
inline constexpr std::uint8_t u64 = 10;    // eight bytes
inline constexpr std::uint8_t bytes = 11;  // the descriptor's byte count
inline constexpr std::uint8_t pointer = 12;  // eight bytes; the destination gets a pointer to them
}  // namespace field_type

// One field to read: bits 0-7 of `shape` a repeat count (0: one value),
// bits 8-15 the type code; the byte count of type 11; where it goes (type
// 12: a `const std::uint8_t*`). Values are copied byte for byte.
struct field_descriptor {
    std::uint32_t shape = 0;
    std::uint32_t byte_count = 0;
    void* destination = nullptr;
};

constexpr field_descriptor field_of(std::uint8_t type, void* destination, std::uint32_t byte_count = 0) {
    return {static_cast<std::uint32_t>(type) << 8, byte_count, destination};
}

// Reads `count` descriptors' worth of fields from the cursor (stopping at a
// type 0) and advances it. False, with the cursor where the short field
// began, when the stream holds too few bytes for a field or a type is
// unknown.
bool unpack_dob_fields(field_stream& stream, const field_descriptor* descriptors, std::size_t count);

}  // namespace tvl
