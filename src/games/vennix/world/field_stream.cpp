/*
 * Lends out one of a few shared reader slots over a block of bytes and copies typed fields from it
 * to the places its descriptors name. A lease claims a slot until it is destroyed and only borrows
 * the bytes, which must outlive it. The in-use marks have no lock, so leases must not be taken on
 * two threads at once.
 */
#include "games/vennix/world/field_stream.h"

#include <cstring>
#include <stdexcept>

namespace tvl {

namespace {

std::array<field_stream, field_stream_count> streams{};

// Bytes one value of a type takes; 0 for an unknown type.
std::uint64_t width_of(std::uint8_t type, std::uint32_t byte_count) {
    if (type >= 1 && type <= 4) return 1;
    if (type == 5 || type == 6) return 2;
    if (type >= 7 && type <= 9) return 4;
    if (type == 10 || type == field_type::pointer) return 8;
    if (type == field_type::bytes) return byte_count;
    return 0;
}

}  // namespace

bool field_stream::skip(std::uint64_t bytes) {
    // Compared before moving, so a huge count cannot carry the cursor past the end.
    if (bytes > left()) return false;
    cursor += bytes;
    return true;
}

field_stream_lease::field_stream_lease(std::span<const std::uint8_t> bytes) : stream_(nullptr) {
    for (field_stream& s : streams) {
        if (s.in_use != 0) continue;
        s.in_use = 1;
        s.size = bytes.size();
        s.start = bytes.data();
        s.cursor = bytes.data();
        stream_ = &s;
        return;
    }
    throw std::runtime_error("No free field stream to read the data with");
}

field_stream_lease::~field_stream_lease() { stream_->in_use = 0; }

bool unpack_dob_fields(field_stream& stream, const field_descriptor* descriptors, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const field_descriptor& d = descriptors[i];
        // A shape of 0x0603 means type 6 repeated three times, six bytes in all.
        const auto type = static_cast<std::uint8_t>(d.shape >> 8);
        if (type == field_type::end) return true;
        const std::uint32_t repeat = (d.shape & 0xFFu) == 0 ? 1u : (d.shape & 0xFFu);
        const std::uint64_t width = width_of(type, d.byte_count);
        // A bytes field of length zero is valid and reads nothing; for other types zero width
        // means an unknown code.
        if (width == 0 && type != field_type::bytes) return false;
        auto* out = static_cast<std::uint8_t*>(d.destination);
        for (std::uint32_t k = 0; k < repeat; ++k) {
            // Checked for each value: with five bytes left, three two-byte values store two before
            // this returns false.
            if (width > stream.left()) return false;
            if (type == field_type::pointer) {
                // Stores an address inside the loaded data, valid only while that data stays in
                // memory.
                const std::uint8_t* at = stream.cursor;
                std::memcpy(out, &at, sizeof at);
                out += sizeof at;
            } else {
                if (width != 0) std::memcpy(out, stream.cursor, static_cast<std::size_t>(width));
                out += width;
            }
            stream.cursor += width;
        }
    }
    return true;
}

}  // namespace tvl
