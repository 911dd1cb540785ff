// Feeds arbitrary bytes as a track's "dobs.rom" through the dob loader:
// every length, script and number must be refused cleanly or make objects
// inside the pools.
#include <cstdint>
#include <exception>
#include <span>

#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "assets/object_tree.h"
#include "games/vennix/world/dob_pools.h"
#include "games/vennix/world/world_dobs.h"
#include "runtime/road/collision_instance.h"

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
    reset_collision_pool();
    reset_dob_pools();
    try {
        load_world_dobs(std::span<const std::uint8_t>(data, size), "dobs.rom", {tree, registry});
    } catch (const std::exception&) {
        // Refused: what was made stays until the next reset.
    }
    if (dob_world().dobs.taken_count() > dob_capacity) __builtin_trap();
    dob_world().tree = nullptr;
    return 0;
}
