#pragma once

#include "setup/asset_slot.h"
#include "setup/chd_image.h"
#include "setup/setup_state.h"
#include "setup/validation_report.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace tvl {

// What the wizard hands a validation job: where to record and report, the
// slot of the asset row and the files the user chose for it. The state and
// the report must outlive the job.
struct validation_job {
    setup_state& state;
    validation_report& report;
    asset_slot slot = 0;
    std::vector<std::filesystem::path> paths;
};

// Decides whether the chosen files are the asset the slot asks for: a drive
// of the right game and edition (slots 0, 6 to 9), a delta file over the
// accepted base drive (10 to 12), or audio ROMs (1 to 4, 13). Records each
// accepted source, refreshes the save-data import from the accepted drives and
// reports through the report and the result queue. Never throws: exceptions
// become the report's messages.
bool validate_asset_source(validation_job job);

// Empties the save-data import (when the state has one) and refills it from
// the preferred accepted drive, so that it never holds the save data of a
// source that was discarded. The caller holds `state.lock` in write mode.
void reload_save_import(setup_state& state);

// Opens `path` as a CHD over `parent` (taken over; may be null). On failure
// posts an "invalid" record for `slot` from the job of `report` with the
// reason and gives nothing.
std::unique_ptr<chd_image> validate_chd_image(setup_state& state, const validation_report& report, asset_slot slot,
                                              const std::filesystem::path& path,
                                              std::unique_ptr<chd_image> parent);

// Whether `path`'s extension is `extension` (".chd"), whatever the case.
bool has_extension(const std::filesystem::path& path, std::string_view extension);

}  // namespace tvl
