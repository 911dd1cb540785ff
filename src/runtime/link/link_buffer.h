#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "runtime/link/link_frame.h"

namespace tvl {

// One block of frame data. A message longer than one buffer continues in a
// chain; whoever holds the head of a chain owns (and frees) all of it.
struct link_buffer {
    link_buffer() = default;
    link_buffer(const link_buffer&) = delete;
    link_buffer& operator=(const link_buffer&) = delete;
    // Frees the rest of the chain one buffer at a time.
    ~link_buffer();

    std::unique_ptr<link_buffer> next;
    std::uint16_t capacity = link::buffer_size;
    // Message bytes stored in this buffer.
    std::uint16_t length = 0;
    // Where the message starts in `data`: 16 in the first buffer of a sent
    // message (the frame header comes first), 0 otherwise.
    std::uint16_t data_offset = 0;
    std::array<std::uint8_t, link::buffer_size> data{};
};

using link_chain = std::unique_ptr<link_buffer>;

// A zero-filled buffer.
link_chain make_link_buffer(std::uint16_t data_offset = 0);

// The frame of a chain's first buffer: all 256 data bytes.
using link_frame_view = std::span<const std::uint8_t, link::buffer_size>;
inline link_frame_view frame_of(const link_buffer& buffer) { return link_frame_view(buffer.data); }

}  // namespace tvl
