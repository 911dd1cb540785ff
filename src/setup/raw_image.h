#pragma once

#include "setup/disk_image.h"

#include <fstream>
#include <memory>

namespace tvl {

// A plain sector dump: byte n of the file is byte n of the drive.
class raw_image final : public disk_image {
public:
    explicit raw_image(std::filesystem::path path) : disk_image(std::move(path)) {}
    ~raw_image() override;

    void open() override;
    void close() override;
    bool read(void* destination, std::size_t destination_size, std::uint64_t offset,
              std::uint64_t length) override;

private:
    std::ifstream stream_;
};

// Opens `path` as a raw image. Throws std::filesystem::filesystem_error for a
// missing or non-regular file and std::ios_base::failure when it cannot be read.
std::unique_ptr<disk_image> open_raw_image(std::filesystem::path path);

}  // namespace tvl
