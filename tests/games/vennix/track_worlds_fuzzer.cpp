// Feeds arbitrary bytes as a second-game track's "worlds.rom" through the
// world builder: refused cleanly with nothing built, or a tree built.
#include <cstdint>
#include <exception>
#include <span>

#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "assets/object_tree.h"
#include "assets/world_data.h"
#include "games/vennix/world/track_worlds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tvl;
    static const bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    static loader_registry registry;
    static object_tree tree(registry);
    tree.reset();
    set_world_data(std::span<const std::uint8_t>(data, size));
    try {
        build_temp_world("worlds.rom", static_cast<std::int32_t>(size % 8), tree, registry);
    } catch (const std::exception&) {
        if (tree.live_count() != 0) __builtin_trap();
    }
    return 0;
}
