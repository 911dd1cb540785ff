#include "setup/validation_job.h"

#include "games/vennix/players/save_data_import.h"
#include "setup/audio_rom_check.h"
#include "setup/chd_file_error.h"
#include "setup/game_identification.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cctype>
#include <mutex>
#include <stdexcept>

namespace tvl {

namespace {

constexpr std::string_view not_a_chd_text = "File was not a valid CHD file.";

// Second-game sources whose save data is imported, in order of preference:
// a delta holds the cabinet's newer save files than its base drive.
constexpr std::array<asset_slot, 4> save_source_slots = {11, 12, 8, 9};

bool is_drive_slot(asset_slot slot) {
    return slot == 0 || (slot >= 6 && slot <= 9);
}

bool is_delta_slot(asset_slot slot) {
    return slot >= 10 && slot <= 12;
}

bool is_audio_rom_slot(asset_slot slot) {
    return (slot >= 1 && slot <= 4) || slot == 13;
}

// A refused drive gets its verdict here: identification posts some of its
// refusals only as result records. A cancelled job ends without one.
bool identified(validation_job& job, bool accepted) {
    if (!accepted && !job.report.cancelled()) {
        job.report.mark_failed();
    }
    return accepted;
}

bool validate_drive(validation_job& job) {
    const auto& path = job.paths.front();
    if (has_extension(path, ".chd")) {
        auto image = validate_chd_image(job.state, job.report, job.slot, path, nullptr);
        if (!image) {
            job.report.mark_failed();
            return false;
        }
        if (job.report.cancelled()) {
            return false;
        }
        return identified(job, identify_game_edition(job.state, job.report, job.slot, path, std::move(image)));
    }
    return identified(job, identify_game_edition(job.state, job.report, job.slot, path));
}

bool validate_audio_roms(validation_job& job) {
    bool all_passed = true;
    bool any_loose = false;
    for (std::size_t i = 0; i < job.paths.size(); ++i) {
        if (i != 0 && job.report.cancelled()) {
            return false;
        }
        const auto& path = job.paths[i];
        bool passed = false;
        if (has_extension(path, ".zip")) {
            passed = check_audio_rom_archive(job.state, job.report, job.slot, path);
        } else {
            any_loose = true;
            passed = check_loose_audio_rom(job.state, job.report, job.slot, path);
        }
        if (!passed && job.report.cancelled()) {
            // Cut short: a cancelled job ends without a verdict.
            return false;
        }
        all_passed = all_passed && passed;
    }
    // A ZIP gives its own verdict; loose ROMs need one here, or the wizard
    // would take a finished job without one for a row with nothing chosen.
    if (any_loose) {
        if (all_passed) {
            job.report.mark_succeeded();
        } else {
            job.report.mark_failed();
        }
    }
    return all_passed;
}

bool validate_delta(validation_job& job) {
    const auto& path = job.paths.front();
    if (!has_extension(path, ".dif")) {
        job.report.mark_failed();
        return false;
    }
    std::filesystem::path base_path;
    {
        std::unique_lock lock(job.state.lock);
        base_path = job.state.validated_sources[base_slot(job.slot)].source_path;
    }
    auto base = validate_chd_image(job.state, job.report, job.slot, base_path, nullptr);
    if (!base) {
        job.report.mark_failed();
        return false;
    }
    if (job.report.cancelled()) {
        return false;
    }
    auto delta = validate_chd_image(job.state, job.report, job.slot, path, std::move(base));
    if (!delta) {
        job.report.mark_failed();
        return false;
    }
    if (job.report.cancelled()) {
        return false;
    }
    return identified(job, identify_game_edition(job.state, job.report, job.slot, path, std::move(delta)));
}

void import_preferred_save_data(setup_state& state) {
    for (const asset_slot slot : save_source_slots) {
        const auto found = state.validated_sources.find(slot);
        // Only an accepted source counts; a failed attempt leaves an empty entry.
        if (found != state.validated_sources.end() && !found->second.source_path.empty()) {
            import_save_data(*state.save_import, found->second.save_files);
            break;
        }
    }
}

// Empties the import and refills it from the preferred accepted drive;
// false when the job was cancelled in between.
bool refresh_save_import(setup_state& state, const validation_report& report) {
    std::unique_lock lock(state.lock);
    if (state.save_import == nullptr) {
        return true;
    }
    // The launcher's screens read the import under its own lock; they never
    // take the setup's lock while holding it.
    std::lock_guard import_lock(state.save_import->lock);
    state.save_import->clear();
    if (report.cancelled()) {
        return false;
    }
    import_preferred_save_data(state);
    return true;
}

bool run_validation(validation_job& job) {
    if (job.report.cancelled()) {
        return false;
    }
    job.report.set_state(validation_report::state_running);
    if (job.report.cancelled() || job.paths.empty()) {
        return false;
    }
    bool accepted = false;
    if (is_drive_slot(job.slot)) {
        accepted = validate_drive(job);
    } else if (is_audio_rom_slot(job.slot)) {
        accepted = validate_audio_roms(job);
    } else if (is_delta_slot(job.slot)) {
        accepted = validate_delta(job);
    } else {
        throw std::invalid_argument("Invalid asset type for extraction");
    }
    if (!accepted) {
        return false;
    }
    if (job.report.cancelled()) {
        return true;
    }
    return refresh_save_import(job.state, job.report);
}

// A chosen file as the log names it: its name and size.
std::string checked_file_text(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const std::string name = path.filename().string();
    if (error) return fmt::format("\"{}\" (size unknown: {})", name, error.message());
    return fmt::format("\"{}\" ({} bytes)", name, size);
}

}  // namespace

void reload_save_import(setup_state& state) {
    if (state.save_import == nullptr) {
        return;
    }
    std::lock_guard import_lock(state.save_import->lock);
    state.save_import->clear();
    import_preferred_save_data(state);
}

bool has_extension(const std::filesystem::path& path, std::string_view extension) {
    const std::string actual = path.extension().string();
    if (actual.size() != extension.size()) {
        return false;
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(actual[i])) !=
            std::tolower(static_cast<unsigned char>(extension[i]))) {
            return false;
        }
    }
    return true;
}

std::unique_ptr<chd_image> validate_chd_image(setup_state& state, const validation_report& report, asset_slot slot,
                                              const std::filesystem::path& path,
                                              std::unique_ptr<chd_image> parent) {
    try {
        return open_chd_image(path, std::move(parent));
    } catch (const chd_file_error& error) {
        state.post(report.job, setup_result::with_copy(slot, setup_result::kind_invalid, error.what()));
    } catch (const std::exception&) {
        state.post(report.job, setup_result::with_literal(slot, setup_result::kind_invalid, not_a_chd_text));
    }
    return nullptr;
}

bool validate_asset_source(validation_job job) {
    // Names and sizes only: the files are the user's own, their paths and
    // contents stay out of the log.
    std::string files;
    for (const auto& path : job.paths) {
        files += files.empty() ? checked_file_text(path) : ", " + checked_file_text(path);
    }
    spdlog::info("Setup: Checking {} for asset {}", files, job.slot);
    bool accepted = false;
    try {
        accepted = run_validation(job);
    } catch (const std::exception& error) {
        job.report.reset_with_exception(error.what());
    } catch (...) {
        job.report.reset_with_exception({});
    }
    if (accepted) {
        spdlog::info("Setup: The check of {} for asset {} passed", files, job.slot);
    } else if (job.report.cancelled()) {
        spdlog::info("Setup: The check of {} for asset {} was cancelled", files, job.slot);
    } else {
        spdlog::warn("Setup: The check of {} for asset {} failed", files, job.slot);
    }
    return accepted;
}

}  // namespace tvl
