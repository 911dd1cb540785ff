#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace tvl {

// A drive as a flat array of bytes, whatever container holds it. One thread
// uses an image at a time; images are owned through std::unique_ptr and never
// copied.
class disk_image {
public:
    explicit disk_image(std::filesystem::path path) : path_(std::move(path)) {}
    virtual ~disk_image() = default;
    disk_image(const disk_image&) = delete;
    disk_image& operator=(const disk_image&) = delete;

    virtual void open() = 0;
    virtual void close() = 0;

    // Copies `length` bytes from byte `offset` of the drive into `destination`.
    // False when the range passes the end of the drive (nothing is read);
    // throws std::length_error when `length` exceeds `destination_size`, and the
    // container's own errors when the bytes cannot be read.
    virtual bool read(void* destination, std::size_t destination_size, std::uint64_t offset,
                      std::uint64_t length) = 0;

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }

protected:
    // Checks a read request against the destination and the drive's size.
    bool check_read_range(std::size_t destination_size, std::uint64_t offset,
                          std::uint64_t length) const;

    std::filesystem::path path_;
    std::uint64_t size_ = 0;
};

}  // namespace tvl
