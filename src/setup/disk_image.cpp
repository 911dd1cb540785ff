/*
 * Holds the range check that disk images run before copying bytes.
 */
#include "setup/disk_image.h"

#include <fmt/format.h>

#include <stdexcept>

namespace tvl {

bool disk_image::check_read_range(std::size_t destination_size, std::uint64_t offset,
                                  std::uint64_t length) const {
    // A destination too small throws, whereas a range beyond the drive merely returns false.
    if (length > destination_size) {
        throw std::length_error(fmt::format(
            "Read of {} bytes does not fit a destination of {} bytes", length, destination_size));
    }
    // Written so that offset + length cannot wrap.
    return length <= size_ && offset <= size_ - length;
}

}  // namespace tvl
