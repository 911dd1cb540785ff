// Checks arbitrary bytes as a ZIP archive of the audio ROMs and as a loose
// ROM, then extracts whatever sockets the archive filled.
#include "setup/audio_rom_check.h"
#include "setup/extraction_job.h"
#include "setup/fuzz_support.h"
#include "setup/zip_file.h"

#include <cstdint>
#include <cstdlib>
#include <exception>

namespace {

// Empties the result queue after each stage, so that records of one stage do not pile up in the
// next.
void drain(tvl::setup_state& state) {
    tvl::setup_result record;
    while (state.results.pop(record)) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tvl::test::quiet_fuzz_log();
    auto& folder = tvl::test::fuzz_folder::instance();
    const auto path = folder.write("roms.zip", data, size);
    // One state serves the whole input: the sources the two checks record here are what the
    // extraction at the end reads.
    tvl::setup_state state;
    // A thrown std::exception is an accepted answer to malformed bytes. Crashes and other
    // exceptions still end the run.
    try {
        tvl::validation_report report;
        tvl::check_audio_rom_archive(state, report, 13, path);
    } catch (const std::exception&) {
    }
    drain(state);
    try {
        tvl::validation_report report;
        tvl::check_loose_audio_rom(state, report, 1, path);
    } catch (const std::exception&) {
    }
    drain(state);
    try {
        // The reader itself, on the small entries the checks leave alone.
        const tvl::zip_file archive(path);
        for (const auto& entry : archive.entries()) {
            if (entry.size <= 4096) {
                (void)archive.read_entry(entry);
            }
        }
    } catch (const std::exception&) {
    }

    std::uint32_t mask = 0;
    for (tvl::asset_slot slot = 1; slot <= 4; ++slot) {
        // Looks slots up with find, because operator[] would add an empty source. Slots 1 and 3
        // found give a mask of 2 + 8 = 10.
        const auto found = state.validated_sources.find(slot);
        if (found != state.validated_sources.end() && !found->second.source_path.empty()) {
            mask |= 1u << slot;
        }
    }
    if (mask != 0) {
        const auto target = folder.path() / "qrunos";
        tvl::validation_report report;
        // Runs outside any try block, so an exception here counts as a failure. A job that returns
        // true must also have left its report in the succeeded state.
        if (tvl::run_extraction_job({state, report, target, mask, 4 * tvl::audio_rom_size},
                                    {.reader_threads = 1, .sync = false})) {
            if (report.state() != tvl::validation_report::state_succeeded) std::abort();
        }
        drain(state);
        std::error_code error;
        // The folder is shared by all inputs, so extracted files must go before the next one. The
        // error code overload keeps a failed removal from throwing.
        std::filesystem::remove_all(target, error);
    }
    return 0;
}
