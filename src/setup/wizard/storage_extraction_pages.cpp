/*
 * Draws the wizard's storage page and extraction page and carries out the work behind them. The
 * storage page measures the target folder at intervals and compares the free space with the bytes
 * the validated sources need. The extraction page posts a single job to the worker pool on its
 * first frame, then checks on each frame whether the reports have been emptied, which means that
 * the job is over. The rows then decide between failure and completion. Completion saves the
 * settings first, then writes the imported save data for the second game, and undoes the settings
 * if either step fails. Rows, sources and reports are read here under the shared state's lock,
 * while file system work runs with it released.
 */
#include "setup/wizard/setup_wizard_screen.h"

#include "base/config.h"
#include "games/vennix/players/save_data_import.h"
#include "setup/extraction_job.h"
#include "setup/setup_jobs.h"
#include "setup/wizard/imported_save_writer.h"
#include "setup/wizard/wizard_text.h"
#include "ui/environment_locale.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

#include <fmt/format.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include <array>
#include <limits>
#include <mutex>

namespace tvl {

namespace wt = wizard_text;

namespace {

// Five seconds. The storage page is drawn every frame, so this keeps the file system from being
// queried each time.
constexpr auto space_check_interval = std::chrono::nanoseconds(5'000'000'000);
constexpr std::string_view unexpected_text = "An unexpected error has occurred.";
// Second-game sources whose data folder the storage page shows, preferred first.
constexpr std::array<asset_slot, 4> storage_key_slots = {11, 12, 8, 9};

struct byte_unit {
    std::uint64_t limit;  // counts below this use the unit
    double divisor;
    const char* name;
};
// Ordered from small to large because the lookup takes the first entry whose limit exceeds the
// count. Each limit is 1024 times its divisor, so the unrounded value stays below 1024.
constexpr std::array<byte_unit, 6> byte_units = {{
    {std::uint64_t{1} << 10, 1.0, "B"},
    {std::uint64_t{1} << 20, 1024.0, "KiB"},
    {std::uint64_t{1} << 30, 1048576.0, "MiB"},
    {std::uint64_t{1} << 40, 1073741824.0, "GiB"},
    {std::uint64_t{1} << 50, 1099511627776.0, "TiB"},
    {std::uint64_t{1} << 60, 1125899906842624.0, "PiB"},
}};
// 2 to the power of 60, for counts that reach the last limit in the table. The largest 64-bit
// count comes to about 16 of these.
constexpr double exbibyte = 1152921504606846976.0;

}  // namespace

std::string setup_wizard_screen::byte_size_text(std::uint64_t bytes, const std::locale& locale) {
    double value = static_cast<double>(bytes) / exbibyte;
    const char* unit = "EiB";
    for (const byte_unit& candidate : byte_units) {
        // 1536 is not below 1024 but is below 1048576, so it is divided by 1024 and reads "1.5
        // KiB". The unit is chosen before rounding: 1048575 bytes still count as KiB, and four
        // digits round them up to 1024.
        if (bytes < candidate.limit) {
            value = static_cast<double>(bytes) / candidate.divisor;
            unit = candidate.name;
            break;
        }
    }
    return fmt::format(locale, "{:.4L} {}", value, unit);
}

std::string setup_wizard_screen::extraction_failure_text(const validation_report::message_list& messages) {
    if (messages.empty()) return std::string(unexpected_text);
    std::string text;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i != 0) text += '\n';
        text += messages[i];
    }
    return text;
}

std::string setup_wizard_screen::exact_byte_text(std::uint64_t bytes, const std::locale& locale) {
    return fmt::format(locale, "{:L} bytes", bytes);
}

void setup_wizard_screen::format_byte_size(std::uint64_t bytes, const std::locale& locale) {
    const std::string text = byte_size_text(bytes, locale);
    ImGui::PushID(static_cast<int>(ImGui::GetItemID() ^ 0x55555555u));
    // Only the sides lose their padding: the text stays level with the label
    // before it, which is aligned to a frame's padding.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, ImGui::GetStyle().FramePadding.y));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    // Idle, hovered and held colours are all transparent, so the button looks like plain text. The
    // three colours and two style variables pushed here must match the counts popped below.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
    ImGui::AlignTextToFramePadding();
    ImGui::Button(text.c_str());
    wt::note(text);
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar(2);
    ImGui::PopID();
    // The hover test refers to the last item submitted, so no other item may be drawn between the
    // button and this line.
    if (ImGui::IsItemHovered()) show_tooltip(exact_byte_text(bytes, locale));
}

// Returns the slot whose folder stands for the whole setup, or -1 if no listed second-game slot
// has a source. measure_storage calls it with the lock held.
asset_slot setup_wizard_screen::storage_key_slot() const {
    if (game_ == 1) return 0;
    for (const asset_slot slot : storage_key_slots) {
        if (has_source(slot)) return slot;
    }
    return -1;
}

asset_slot setup_wizard_screen::extraction_key_slot() const {
    if (game_ == 1) return 0;
    const asset_slot drive = variant_drive_slot(variant_);
    if (drive < 0) return -1;
    // The slot three above the drive takes precedence once its row is valid. With a drive slot of
    // 8, for example, slot 11 is used if valid, otherwise 8.
    const asset_slot delta = static_cast<asset_slot>(drive + 3);
    const auto row = rows_.find(delta);
    return row != rows_.end() && row->second.state == asset_state::valid ? delta : drive;
}

void setup_wizard_screen::measure_storage() {
    const clock::time_point current = now();
    // The minimum time point means that nothing was measured yet. It has to be tested first,
    // because subtracting it from the current time would overflow the clock's range.
    if (last_space_check_ != clock::time_point::min() && current - last_space_check_ <= space_check_interval) {
        return;
    }
    // Set before the measurement, so a failed one also waits for the interval before it is tried
    // again.
    last_space_check_ = current;
    asset_slot key = -1;
    {
        std::shared_lock lock(state_.lock);
        key = storage_key_slot();
        required_bytes_ = 0;
        for (const setup_asset_row& row : asset_rows_for(game_, variant_)) {
            // Only rows without prerequisites that are present in the current table add to the
            // total. A row whose source has not been validated adds nothing.
            if (row.prerequisites != 0 || rows_.find(row.slot) == rows_.end()) continue;
            const auto source = state_.validated_sources.find(row.slot);
            if (source != state_.validated_sources.end()) required_bytes_ += source->second.needed_bytes;
        }
    }
    // The file system is asked with the lock released: jobs may want it.
    target_folder_ = asset_slot_folder_path(services_.asset_folder, key);
    space_error_.clear();
    if (key < 0) {
        space_error_ = std::make_error_code(std::errc::no_such_file_or_directory);
    } else {
        // A folder that cannot be made is shown as the measurement's error,
        // which also keeps "Next" disabled.
        std::error_code status_error;
        // The query has its own error code, so a folder that merely does not exist yet is not
        // reported; only a failure to create it reaches space_error_.
        if (!std::filesystem::is_directory(target_folder_, status_error)) {
            std::filesystem::create_directories(target_folder_, space_error_);
        }
    }
    if (!space_error_) {
        space_ = services_.measure_space ? services_.measure_space(target_folder_, space_error_)
                                         : std::filesystem::space(target_folder_, space_error_);
    }
    // The page compares signed 64-bit values, where this maximum becomes -1. A failed measurement
    // therefore ranks below any requirement, even one of zero bytes.
    if (space_error_) space_.available = std::numeric_limits<std::uintmax_t>::max();
}

void setup_wizard_screen::draw_storage_page() {
    const ui_shared& ui = shared();
    measure_storage();
    const std::locale locale = environment_locale();
    wt::show("The necessary files will be extracted and copied to the following folder:");
    ImGui::Spacing();
    ImGui::Indent();
    wt::show_in(ui.fonts.mono, target_folder_.string());
    ImGui::Unindent();
    ImGui::Spacing();

    ImGui::Dummy(ImVec2(0, 2 * ImGui::GetFontSize()));
    wt::show("Storage space:");
    ImGui::Indent();
    ImGui::AlignTextToFramePadding();
    wt::show("Required: ");
    ImGui::SameLine(0, 0);
    format_byte_size(required_bytes_, locale);
    if (space_error_) {
        wt::show(fmt::format("Error: {}", space_error_.message()));
    } else {
        ImGui::AlignTextToFramePadding();
        wt::show("Available: ");
        ImGui::SameLine(0, 0);
        format_byte_size(space_.available, locale);
    }
    ImGui::Unindent();

    ImGui::Dummy(ImVec2(0, 2 * ImGui::GetFontSize()));
    const auto available = static_cast<std::int64_t>(space_.available);
    const auto required = static_cast<std::int64_t>(required_bytes_);
    // With 3 GiB required and 1 GiB available, the warning appears and asks for another 2 GiB.
    // Equal amounts are enough to proceed.
    if (available < required) {
        wt::show_warning(
            "Not enough storage space available to proceed.\nSpace must be freed in order extract all files "
            "successfully.");
        ImGui::AlignTextToFramePadding();
        wt::show("Additional space required: ");
        ImGui::SameLine(0, 0);
        format_byte_size(required_bytes_ - space_.available, locale);
    } else {
        wt::show("Click \"Next\" to proceed with extracting data.");
    }
}

// Picks the slots to extract and posts one job for them. The key is read under a shared lock that
// ends before the exclusive one is taken, since one thread cannot hold both on the same lock.
void setup_wizard_screen::start_extraction() {
    progress_ = 0.0;
    asset_slot key = 0;
    std::uint32_t mask = 0;
    {
        std::shared_lock lock(state_.lock);
        key = extraction_key_slot();
        if (game_ == 1) {
            const auto drones = rows_.find(6);
            // 0x1F selects slots 0 to 4, and 0x5F adds slot 6 when its row is valid.
            mask = drones != rows_.end() && drones->second.state == asset_state::valid ? 0x5F : 0x1F;
        } else if (key >= 0) {
            // The second game extracts a single slot: key 12 gives the mask 0x1000.
            mask = std::uint32_t{1} << key;
        }
    }
    if (mask == 0) {
        // No edition chosen: nothing to extract, and the page says so.
        failure_text_ = std::string(unexpected_text);
        // The mask stays zero here, so this result is what stops the page from calling
        // start_extraction again on the next frame.
        result_ = 2;
        return;
    }
    extraction_mask_ = mask;
    std::unique_lock lock(state_.lock);
    if (closing_) return;
    auto report = fresh_report(key, 1);
    extraction_report_ = report;
    extraction_job job{state_, *report, asset_slot_folder_path(services_.asset_folder, key), mask, required_bytes_};
    // The task keeps its own shared reference to the report, so the report the job was given
    // outlives the run even after the wizard drops its pointer.
    std::packaged_task<bool()> task([job = std::move(job), report] { return run_extraction_job(job); });
    // The future must be taken before the task is moved to the executor.
    jobs_[key] = task.get_future();
    post_setup_task(services_.executor, std::move(task));
}

// Runs every frame. While any report remains it only updates the progress; once none is left it
// settles the result a single time.
void setup_wizard_screen::decide_extraction() {
    {
        std::shared_lock lock(state_.lock);
        if (!reports_.empty()) {
            if (extraction_report_ && !validation_report::is_final(extraction_report_->state())) {
                progress_ = std::clamp(extraction_report_->progress(), 0.0, 100.0);
            }
            return;
        }
        // A settled result is kept, so complete_setup cannot run again on later frames.
        if (result_ != 0) return;
        for (const asset_slot slot : slots_from_mask(extraction_mask_)) {
            const auto row = rows_.find(slot);
            if (row == rows_.end()) continue;
            const asset_row_status& status = row->second;
            // A row fails if it has messages, whatever its state, or if it is invalid without any,
            // in which case the general error text is shown. The first failing row supplies the
            // text.
            if (status.messages.empty() && status.state != asset_state::invalid) continue;
            failure_text_ = extraction_failure_text(status.messages);
            result_ = 2;
            return;
        }
    }
    progress_ = 100.0;
    result_ = 1;
    complete_setup();
}

// Runs outside the shared lock, after the result was set to success; each failure below changes
// that to 2 and returns before the installed callback.
void setup_wizard_screen::complete_setup() {
    extraction_report_.reset();
    config& settings = services_.settings;
    // These must be copies, taken before anything is changed, because restore_settings writes them
    // back after a failure.
    const std::filesystem::path old_folder = settings.asset_folder;
    const bool old_first = settings.setup_complete_qor;
    const bool old_second = settings.setup_complete_qrunvx;
    const auto old_variant = settings.vennix.variant;
    // What is kept in memory matches the file, so no later save records a
    // setup this page reported as failed.
    const auto restore_settings = [&] {
        settings.asset_folder = old_folder;
        settings.setup_complete_qor = old_first;
        settings.setup_complete_qrunvx = old_second;
        settings.vennix.variant = old_variant;
    };
    settings.asset_folder = services_.asset_folder;
    if (game_ == 1) {
        settings.setup_complete_qor = true;
    } else {
        settings.setup_complete_qrunvx = true;
        if (settings.vennix.variant != variant_) settings.vennix.variant = variant_;
    }
    try {
        // A file that was not written must not end in "Done!": the next start
        // would offer the setup again.
        settings.save_checked();
    } catch (const std::exception& error) {
        spdlog::error("Failed to save configuration file: {}", error.what());
        restore_settings();
        if (game_ == 2) {
            // The user's save files stay as they are for the next attempt.
            std::lock_guard import_lock(import_.lock);
            import_.clear();
        }
        failure_text_ = fmt::format("The settings file could not be saved:\n{}", error.what());
        result_ = 2;
        return;
    }

    // Only once the setup is recorded are the user's save files replaced.
    try {
        if (game_ == 2) {
            std::lock_guard import_lock(import_.lock);
            write_imported_save_data(import_, services_.save_folder);
        }
    } catch (const std::exception& error) {
        spdlog::error("Save Data: Failed to write the imported save data: {}", error.what());
        // The file already records a finished setup at this point, so the old values are restored
        // in memory and saved again. An error in this second save is only logged, and the page
        // shows the save-data error.
        restore_settings();
        try {
            settings.save_checked();
        } catch (const std::exception& again) {
            spdlog::error("Failed to save configuration file: {}", again.what());
        }
        failure_text_ = fmt::format("The imported save data could not be written:\n{}", error.what());
        result_ = 2;
        return;
    }

    // The callback is optional and is reached only when the settings and, for the second game, the
    // save data were written.
    if (services_.installed) {
        installed_game installed{game_, variant_, variant_slot_bit(variant_)};
        // The drones come with the predecessor's drive, as a restart would find.
        if (game_ == 1 && (extraction_mask_ & (1u << 6)) != 0) installed.slot_bits |= 1u << 5;
        services_.installed(installed);
    }
}

void setup_wizard_screen::draw_extraction_page() {
    // A nonzero mask means that the job was started, and a nonzero result that the attempt is
    // over, so later frames do not start another.
    if (extraction_mask_ == 0 && result_ == 0) start_extraction();
    decide_extraction();

    wt::show("Progress:");
    const std::string overlay = fmt::format("{:.1f}%", progress_);
    // The bar expects a fraction, so 42.5 percent is passed as 0.425 while the overlay shows
    // "42.5%".
    ImGui::ProgressBar(static_cast<float>(progress_ / 100.0), ImVec2(-1.0f, 0.0f), overlay.c_str());
    wt::note(overlay);
    switch (result_) {
    case 0:
        if (progress_ <= 0.0) {
            wt::show("Starting...");
        } else {
            wt::show(fmt::format("Extracting: {}", current_item_));
        }
        break;
    case 1: wt::show("Done!"); break;
    default:
        if (!failure_text_.empty()) {
            wt::show_warning(failure_text_);
            ImGui::Spacing();
            wt::show_warning("Please correct the reported issue and repeat the setup process when ready.");
        } else {
            wt::show_warning(unexpected_text);
        }
        break;
    }
}

}  // namespace tvl
