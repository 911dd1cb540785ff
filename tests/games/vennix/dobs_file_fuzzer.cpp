// Feeds arbitrary bytes as a track's "dobs.rom" through the dob loader, and
// as a car folder's "dobs.rom" through the car dob loader: every length,
// script and number must be refused cleanly or make objects inside the
// pools.
#include <cstdint>
#include <exception>
#include <span>

#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "assets/object_tree.h"
#include "games/vennix/race/race_car_setup.h"
#include "games/vennix/world/dob_objects.h"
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
    tree.reset();
    reset_dob_pools();
    dob_world().tree = &tree;
    car_dobs[0] = car_dob_lists{};
    car_dobs[0].parent_node = tree.create_node_at_origin({-1, -1}, -1, 0);
    try {
        load_car_dobs(0, std::span<const std::uint8_t>(data, size), "CARS/CAR1/COL1/dobs.rom", {tree, registry});
    } catch (const std::exception&) {
        // Refused: the set-up stops there.
    }
    if (dob_world().dobs.taken_count() > dob_capacity) __builtin_trap();
    if (car_dobs[0].view_count > car_dob_list_capacity || car_dobs[0].body_count > car_dob_list_capacity)
        __builtin_trap();
    car_dobs[0] = car_dob_lists{};
    dob_world().tree = nullptr;
    return 0;
}
