// Identifies arbitrary bytes, held in memory, as the drive of an asset slot:
// the first byte picks the slot, the rest is the drive.
#include "setup/game_identification.h"
#include "setup/fuzz_support.h"
#include "setup/memory_image.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

// An exception is a permitted outcome for damaged input and is swallowed. What the target checks
// is that the return value, the report and the recorded source agree with each other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tvl::test::quiet_fuzz_log();
    if (size == 0) {
        return 0;
    }
    // The modulo keeps the first byte within the table: 1 gives slot 6, and so does 0x81, since
    // 129 % 8 is 1.
    constexpr std::array<tvl::asset_slot, 8> slots = {0, 6, 7, 8, 9, 10, 11, 12};
    const tvl::asset_slot slot = slots[data[0] % slots.size()];
    tvl::setup_state state;
    tvl::validation_report report;
    bool accepted = false;
    try {
        accepted = tvl::identify_game_edition(state, report, slot, "memory",
                                              tvl::test::make_memory_image(std::vector<std::uint8_t>(data + 1, data + size)));
    } catch (const std::exception&) {
    }
    // `accepted` stays false after an exception, so a source recorded before the throw aborts
    // below. An entry with an empty path does not count as recorded.
    const auto found = state.validated_sources.find(slot);
    const bool recorded = found != state.validated_sources.end() && !found->second.source_path.empty();
    if (accepted != recorded || (accepted && report.state() != tvl::validation_report::state_succeeded)) {
        std::abort();
    }
    // A header can claim far more bytes than the file has, so kept save files are held to the
    // limit.
    if (recorded) {
        for (const auto& [name, bytes] : found->second.save_files) {
            if (bytes.size() > tvl::save_file_size_limit) std::abort();
        }
    }
    return 0;
}
