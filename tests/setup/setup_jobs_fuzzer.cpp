// Runs the validation and the extraction job over arbitrary bytes as a drive
// image file: the first byte picks the slot and the container (raw or CHD),
// the rest is the file. The extraction runs even when validation refused the
// drive, as if the drive had changed since.
#include "setup/extraction_job.h"
#include "setup/fuzz_support.h"
#include "setup/validation_job.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

void drain(tvl::setup_state& state) {
    tvl::setup_result record;
    while (state.results.pop(record)) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tvl::test::quiet_fuzz_log();
    if (size == 0) {
        return 0;
    }
    constexpr std::array<tvl::asset_slot, 5> slots = {0, 6, 7, 8, 9};
    const tvl::asset_slot slot = slots[(data[0] & 0x7f) % slots.size()];
    const bool chd = (data[0] & 0x80) != 0;
    auto& folder = tvl::test::fuzz_folder::instance();
    const auto path = folder.write(chd ? "drive.chd" : "drive.img", data + 1, size - 1);

    tvl::setup_state state;
    tvl::validation_report validation;
    const bool accepted = tvl::validate_asset_source({state, validation, slot, {path}});
    if (accepted != (validation.state() == tvl::validation_report::state_succeeded)) {
        std::abort();  // a finished job's verdict matches its result
    }
    drain(state);

    {
        std::unique_lock lock(state.lock);
        auto& source = state.validated_sources[slot];
        source.source_path = path;
        source.needed_bytes = size;
    }
    const auto target = folder.path() / "data";
    tvl::validation_report extraction;
    const bool extracted = tvl::run_extraction_job({state, extraction, target, 1u << slot, size},
                                                   {.reader_threads = 1, .sync = false});
    const auto state_after = extraction.state();
    if (extracted != (state_after == tvl::validation_report::state_succeeded) ||
        (!extracted && state_after != tvl::validation_report::state_failed) || extraction.progress() > 100.0) {
        std::abort();
    }
    if (!extracted && std::filesystem::exists(target)) {
        std::abort();  // a failed extraction leaves no data folder behind
    }
    drain(state);
    std::error_code error;
    std::filesystem::remove_all(target, error);
    return 0;
}
