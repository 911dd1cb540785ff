// Mounts arbitrary bytes as a drive and reads every file it lists.
#include "setup/drivefs_reader.h"
#include "setup/memory_image.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A function-local static runs its initialiser once, so logging is switched off at the first
    // input only.
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    try {
        tvl::drivefs_reader reader(tvl::test::make_memory_image(std::vector<std::uint8_t>(data, data + size)));
        std::vector<std::string> paths;
        // The paths are copied first, so no read happens while files() is being walked.
        for (const auto& [path, info] : reader.files()) {
            paths.push_back(path);
        }
        for (const auto& path : paths) {
            // A file that cannot be read must not keep the following ones from being tried.
            try {
                (void)reader.read_file(path);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
