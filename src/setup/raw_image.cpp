#include "setup/raw_image.h"

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

namespace tvl {

namespace {

// The reason the last system call gave, or a plain input error when it gave none.
std::error_code last_error() {
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

}  // namespace

raw_image::~raw_image() {
    try {
        close();
    } catch (...) {
        // A failed close at destruction has nothing left to protect.
    }
}

void raw_image::open() {
    // file_size throws for a missing file and for anything that is not a
    // regular file (a folder, a device).
    const auto status = std::filesystem::status(path_);
    if (!std::filesystem::is_regular_file(status)) {
        throw std::filesystem::filesystem_error(
            "Not a regular file", path_,
            std::make_error_code(std::filesystem::exists(status) ? std::errc::invalid_argument
                                                                 : std::errc::no_such_file_or_directory));
    }
    size_ = std::filesystem::file_size(path_);
    errno = 0;
    stream_.open(path_, std::ios::binary | std::ios::in);
    if (!stream_.is_open()) {
        // The stream's own failure ("iostream error") names neither the file
        // nor the reason, and the setup shows this text to the user.
        throw std::ios_base::failure(fmt::format("Unable to open \"{}\"", path_.string()), last_error());
    }
    stream_.exceptions(std::ios::badbit | std::ios::failbit);
}

void raw_image::close() {
    if (stream_.is_open()) {
        stream_.exceptions(std::ios::goodbit);
        stream_.close();
    }
}

bool raw_image::read(void* destination, std::size_t destination_size, std::uint64_t offset,
                     std::uint64_t length) {
    if (!check_read_range(destination_size, offset, length)) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    errno = 0;
    try {
        stream_.seekg(static_cast<std::streamoff>(offset));
        stream_.read(static_cast<char*>(destination), static_cast<std::streamsize>(length));
    } catch (const std::ios_base::failure&) {
        // A file that shrank or a failing disk: say which file and where.
        throw std::ios_base::failure(fmt::format("Unable to read \"{}\" at byte {}", path_.string(), offset),
                                     last_error());
    }
    return true;
}

std::unique_ptr<disk_image> open_raw_image(std::filesystem::path path) {
    auto image = std::make_unique<raw_image>(std::move(path));
    image->open();
    return image;
}

}  // namespace tvl
