// Feeds arbitrary bytes as a track's "worlds.rom" through the world loader:
// every count, offset and node link must be refused cleanly or build a tree.
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "assets/object_tree.h"
#include "assets/world_data.h"

namespace {

using namespace tvl;

// The loader takes a file: one per run in memory-backed storage where there is
// some, removed again when the fuzzer ends (libFuzzer leaves through exit,
// which runs static destructors).
struct scratch_file {
    scratch_file()
    {
        spdlog::set_level(spdlog::level::off);
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                              : std::filesystem::temp_directory_path();
        path = base / ("tvl_world_fuzz_" + std::to_string(getpid()) + ".rom");
    }
    ~scratch_file()
    {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    scratch_file(const scratch_file&) = delete;
    scratch_file& operator=(const scratch_file&) = delete;
    std::filesystem::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const scratch_file scratch;
    const std::filesystem::path& file = scratch.path;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    static loader_registry registry;
    static object_tree tree(registry);
    tree.reset();
    try {
        load_world_data(file, static_cast<std::int32_t>(size % 8), tree, registry);
    } catch (const std::exception&) {
        // Refused: nothing may have been built.
        if (tree.live_count() != 0)
            __builtin_trap();
    }
    return 0;
}
