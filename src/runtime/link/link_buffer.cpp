#include "runtime/link/link_buffer.h"

namespace tvl {

link_buffer::~link_buffer() {
    // Unlinking each buffer before it dies keeps a long chain from recursing.
    std::unique_ptr<link_buffer> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
}

link_chain make_link_buffer(std::uint16_t data_offset) {
    auto buffer = std::make_unique<link_buffer>();
    buffer->data_offset = data_offset;
    return buffer;
}

}  // namespace tvl
