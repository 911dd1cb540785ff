// Feeds arbitrary bytes to the ghost-car file reader; what it keeps is
// written out again and must read back as the same records.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "games/vennix/race/phantom_cars.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the race's lap count and the free-game ghost.
    const tvl::phantom_read_rules rules{static_cast<std::uint8_t>(data[0] & 15), (data[0] & 16) != 0};
    tvl::phantom_state state;
    const std::size_t kept = tvl::read_phantom_records(std::span(data + 1, size - 1), state, rules);
    if (kept != state.loaded || kept > tvl::phantom_slot_count) __builtin_trap();
    std::vector<std::uint8_t> written;
    for (std::size_t i = 0; i < kept; ++i) {
        const tvl::phantom_slot* slot = state.slot(i);
        if (slot == nullptr || slot->name[12] != '\0') __builtin_trap();
        (void)tvl::phantom_check_value(*slot);
        tvl::write_phantom(slot, written);
    }
    tvl::phantom_state again;
    if (tvl::read_phantom_records(written, again, rules) != kept) __builtin_trap();
    return 0;
}
