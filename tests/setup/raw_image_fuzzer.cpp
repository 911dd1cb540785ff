// Opens arbitrary bytes as a raw drive image: reads inside the file give its
// bytes, reads past its end are refused, and the drive inside mounts or
// fails cleanly.
#include "setup/drivefs_reader.h"
#include "setup/fuzz_support.h"
#include "setup/raw_image.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tvl::test::quiet_fuzz_log();
    const auto path = tvl::test::fuzz_folder::instance().write("drive.img", data, size);
    auto image = tvl::open_raw_image(path);
    if (image->size() != size) {
        std::abort();
    }
    // Ranges taken from the input's first bytes, and the edges.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {{0, 0}, {size, 0}, {size, 1}, {0, size}};
    for (std::size_t i = 0; i + 4 <= std::min<std::size_t>(size, 32); i += 4) {
        const std::uint64_t offset = (std::uint64_t{data[i]} << 8 | data[i + 1]) % (size + 2);
        const std::uint64_t length = std::uint64_t{data[i + 2]} << 4 | data[i + 3];
        ranges.emplace_back(offset, length);
    }
    std::vector<std::uint8_t> buffer;
    for (const auto& [offset, length] : ranges) {
        buffer.assign(length, 0);
        const bool inside = offset + length <= size;
        if (image->read(buffer.data(), buffer.size(), offset, length) != inside) {
            std::abort();
        }
        if (inside && length != 0 && std::memcmp(buffer.data(), data + offset, length) != 0) {
            std::abort();
        }
    }
    try {
        tvl::drivefs_reader reader(std::move(image));
        std::vector<std::string> paths;
        for (const auto& [name, info] : reader.files()) {
            paths.push_back(name);
        }
        for (const auto& name : paths) {
            try {
                (void)reader.read_file_head(name, 16);
                (void)reader.read_file(name, 1u << 16);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
