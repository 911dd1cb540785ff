/*
 * Serves reads from a byte vector through the disk_image interface, counting the reads that
 * succeed; size_ is set in open(), so an image has to be opened before it is read.
 */
#pragma once

#include "setup/disk_image.h"

#include <cstring>
#include <memory>
#include <vector>

namespace tvl::test {

// A drive held in memory, for tests and the fuzzer.
class memory_image final : public disk_image {
public:
    explicit memory_image(std::vector<std::uint8_t> bytes)
        : disk_image("memory"), bytes_(std::move(bytes)) {}

    void open() override { size_ = bytes_.size(); }
    void close() override {}
    bool read(void* destination, std::size_t destination_size, std::uint64_t offset,
              std::uint64_t length) override {
        if (!check_read_range(destination_size, offset, length)) {
            return false;
        }
        // An empty vector may hand out a null data pointer, which memcpy must not get even for
        // zero bytes.
        if (length != 0) {
            std::memcpy(destination, bytes_.data() + offset, length);
        }
        // Refused ranges have returned by now, so they are not counted; a zero-length read adds
        // one read and no bytes.
        ++reads;
        bytes_read += length;
        return true;
    }

    std::size_t reads = 0;
    std::uint64_t bytes_read = 0;

private:
    std::vector<std::uint8_t> bytes_;
};

inline std::unique_ptr<disk_image> make_memory_image(std::vector<std::uint8_t> bytes) {
    auto image = std::make_unique<memory_image>(std::move(bytes));
    image->open();
    return image;
}

}  // namespace tvl::test
