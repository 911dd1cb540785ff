#pragma once

#include "setup/setup_state.h"
#include "setup/validation_report.h"

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tvl {

// What the wizard hands the extraction job. The state and the report must
// outlive the job.
struct extraction_job {
    setup_state& state;
    validation_report& report;
    std::filesystem::path target_folder;  // the data folder every file goes into
    std::uint32_t mask = 0;               // bit n: asset slot n is extracted
    std::uint64_t total_bytes = 0;        // the progress unit: bytes of the chosen sources
};

struct extraction_options {
    unsigned reader_threads = 0;  // drive readers; 0 chooses from the machine
    std::uint64_t chunk_bytes = 4u << 20;  // drive bytes one reader takes at a time
    bool sync = true;  // make the files durable before they replace the old ones
    // Called after each file is staged, on the thread that wrote it: where a
    // test holds the job to cancel it in the middle.
    std::function<void()> file_staged;
};

// What an extraction did, for tests and measurements.
struct extraction_stats {
    unsigned archives_opened = 0;
    std::uint64_t hunks_needed = 0;        // distinct CHD hunks the listed files occupy
    std::uint64_t hunks_decompressed = 0;  // by the readers, the mount's reads aside
    std::uint64_t files_written = 0;
    std::uint64_t bytes_written = 0;
};

// The job body the worker pool runs: copies every file of the mask's slots
// from the accepted sources into the target folder and reports progress,
// the file in hand and failures. The files are written into a hidden
// folder beside the target and moved into it only when everything was
// written, so a cancelled or failed job leaves the data folder unchanged.
// Returns true when every slot was extracted. Never throws.
bool run_extraction_job(const extraction_job& job, const extraction_options& options = {},
                        extraction_stats* stats = nullptr);

// The work itself; a failure the user should read is appended to the
// report, anything else is thrown.
bool extract_asset(const extraction_job& job, const extraction_options& options, extraction_stats& stats);

// Drive readers used when the options leave the choice open.
unsigned default_reader_threads();

}  // namespace tvl
