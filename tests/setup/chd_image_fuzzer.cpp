// Opens arbitrary bytes as a CHD file, reads it where the drive reader
// would and mounts the drive inside it.
#include "setup/chd_file_error.h"
#include "setup/chd_image.h"
#include "setup/drivefs_reader.h"
#include "setup/fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

// Pushes one input through the CHD reader and then the drive reader. A thrown chd_file_error is an
// accepted result, but a wrong true or false from read aborts, which the fuzzer reports as a
// crash. The image is read first and then moved into the drive reader, so the direct reads must
// come before the mount.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tvl::test::quiet_fuzz_log();
    const auto path = tvl::test::fuzz_folder::instance().write("drive.chd", data, size);
    std::unique_ptr<tvl::chd_image> image;
    try {
        image = tvl::open_chd_image(path, nullptr);
    } catch (const tvl::chd_file_error&) {
        return 0;
    }
    const std::uint64_t image_size = image->size();
    std::vector<std::uint8_t> buffer(4096);
    // Taking the smaller value keeps the subtraction from wrapping: 10000 bytes give a tail of
    // 5904, and 100 bytes give 0.
    const std::uint64_t tail = image_size - std::min<std::uint64_t>(image_size, buffer.size());
    for (const std::uint64_t offset : {std::uint64_t{0}, image_size / 2, tail}) {
        const std::uint64_t length = std::min<std::uint64_t>(buffer.size(), image_size - offset);
        try {
            if (!image->read(buffer.data(), buffer.size(), offset, length)) {
                std::abort();  // inside the image: never refused
            }
        } catch (const tvl::chd_file_error&) {
        }
    }
    if (image->read(buffer.data(), buffer.size(), image_size, 1)) {
        std::abort();  // past the end: always refused
    }
    try {
        tvl::drivefs_reader reader(std::move(image));
        std::vector<std::string> paths;
        for (const auto& [name, info] : reader.files()) {
            paths.push_back(name);
        }
        // Each read has its own try, so one unreadable file does not keep the others from being
        // read.
        for (const auto& name : paths) {
            try {
                (void)reader.read_file(name, 1u << 20);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
