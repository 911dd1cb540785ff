/*
 * Draws the table of asset rows and takes a chosen file from the Browse button to a running
 * validation job. A press only records a request; the screen's draw then calls open_file_dialog,
 * whose answer comes back through on_file_dialog_result, possibly on another thread. A path typed
 * into the error popup enters through accept_typed_path instead, and both ways meet in
 * accept_files. dialog_slot_ names the row being waited for, with -1 for none, and dialog_serial_
 * ties an answer to the opening it belongs to; both change only under the exclusive state lock.
 */
#include "setup/wizard/setup_wizard_screen.h"

#include "setup/setup_jobs.h"
#include "setup/wizard/file_chooser_help.h"
#include "setup/wizard/typed_paths.h"
#include "setup/wizard/wizard_text.h"
#include "ui/icon_codes.h"
#include "ui/ui_shared.h"
#include "ui/widgets.h"

#include <fmt/format.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace tvl {

namespace wt = wizard_text;

namespace {

constexpr ImU32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return IM_COL32(r, g, b, 255); }
constexpr ImU32 red = rgb(220, 37, 37);
constexpr ImU32 amber = rgb(224, 170, 4);
constexpr ImU32 green = rgb(22, 182, 0);

void state_icon(const ui_shared& ui, const asset_row_status& status) {
    // A row without a file is red when it is required and amber when it is optional; an invalid
    // row is red either way.
    char32_t icon = icon_row_missing;
    ImU32 colour = status.required != 0 ? red : amber;
    switch (status.state) {
    case asset_state::none: break;
    case asset_state::invalid:
        icon = icon_row_invalid;
        colour = red;
        break;
    case asset_state::verifying:
        ImGui::LoadingSpinner("##Verifying", amber, 10 * ui.scale, 4 * ui.scale);
        wt::note("##Verifying");
        return;
    case asset_state::valid:
        icon = icon_row_valid;
        colour = green;
        break;
    }
    const std::string glyph = utf8_of(icon);
    ImGui::PushFont(ui.fonts.icons);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(glyph.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

}  // namespace

void setup_wizard_screen::draw_asset_table() {
    const ui_shared& ui = shared();
    wt::show("Press \"Browse\" next to each item to specify its location in order to continue.");
    ImGui::Spacing();
    const auto table = asset_rows_for(game_, variant_);
    if (table.empty()) return;

    // Shared is enough for reading rows_ and the dialog fields, which a dialog's answer may change
    // from another thread. browse_request_ is written below under this lock too, but only the
    // drawing code uses it.
    std::shared_lock lock(state_.lock);
    const float inset = 5 * ui.scale;
    const ImGuiStyle& style = ImGui::GetStyle();
    // The state column holds an icon, but its header must not be cut short.
    const float state_width = std::max(40 * ui.scale, ImGui::CalcTextSize("State").x + 2 * style.CellPadding.x);
    if (ImGui::BeginTable("Assets", 4, ImGuiTableFlags_Borders)) {
        ImGui::TableSetupColumn("Asset", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_IndentEnable, 1.0f);
        ImGui::TableSetupColumn("##Need", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_IndentEnable,
                                0.25f);
        ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_IndentEnable,
                                state_width);
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch | ImGuiTableColumnFlags_IndentEnable,
                                0.25f);
        ImGui::PushFont(ui.fonts.body);
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        const char* headers[] = {"Asset", "", "State", "Action"};
        for (int column = 0; column < 4; ++column) {
            ImGui::TableSetColumnIndex(column);
            if (column == 0) ImGui::Indent(inset);
            ImGui::TableHeader(column == 1 ? "##Need" : headers[column]);
            wt::note(column == 1 ? "##Need" : headers[column]);
            if (column == 0) ImGui::Unindent(inset);
        }
        ImGui::PopFont();

        for (const setup_asset_row& row : table) {
            const auto found = rows_.find(row.slot);
            // The constant table gives the order and texts, rows_ the live state; a row without a
            // state entry is not drawn.
            if (found == rows_.end()) continue;
            const asset_row_status& status = found->second;
            ImGui::TableNextRow();

            ImGui::TableSetColumnIndex(0);
            ImGui::Indent(inset);
            ImGui::AlignTextToFramePadding();
            wt::show_in(ui.fonts.mono, row.name);
            ImGui::SameLine(0, 0);
            wt::show(row.description);
            if (!status.messages.empty()) {
                // Long messages wrap at the right edge of this cell, not at the page's wrap
                // position.
                ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x);
                for (std::size_t i = 0; i < status.messages.size(); ++i) {
                    if (i == 0) {
                        wt::show_warning(fmt::format("Error: {}", status.messages[i]));
                    } else {
                        wt::move_up(0.2f);
                        wt::show_warning(status.messages[i]);
                    }
                }
                ImGui::PopTextWrapPos();
                ImGui::Dummy(ImVec2(0, 0.5f * ImGui::GetFontSize()));
            }
            ImGui::Unindent(inset);

            ImGui::TableSetColumnIndex(1);
            ImGui::AlignTextToFramePadding();
            wt::show_centred(row.required != 0 ? "Required" : "Optional");

            ImGui::TableSetColumnIndex(2);
            state_icon(ui, status);

            ImGui::TableSetColumnIndex(3);
            // Each row's button has the same label, so the slot is what makes its ImGui ID
            // distinct.
            ImGui::PushID(row.slot);
            bool prerequisites_valid = true;
            // A needed slot that has no row at all counts as not valid, so it blocks Browse just
            // as an unchecked file does.
            for (const asset_slot needed : slots_from_mask(row.prerequisites)) {
                const auto other = rows_.find(needed);
                if (other == rows_.end() || other->second.state != asset_state::valid) prerequisites_valid = false;
            }
            ImGui::BeginDisabled(!prerequisites_valid);
            const bool pressed = ImGui::Button("Browse");
            wt::note(fmt::format("Browse##{}", row.slot));
            ImGui::EndDisabled();
            ImGui::PopID();
            if (pressed) {
                // A dialog that never answered (a chooser that did not
                // appear) would otherwise keep Browse dead for good.
                const bool waiting = dialog_slot_ != -1;
                // Before dialog_patience has passed, a second press is only logged; from then on
                // it replaces the waiting dialog, and open_file_dialog moves the serial so that
                // the old one's answer no longer counts.
                const bool given_up = waiting && now() - dialog_opened_at_ >= dialog_patience;
                if ((!waiting || given_up) && !browse_request_) {
                    if (given_up) {
                        spdlog::warn("Setup: The file dialog for asset {} never answered; opening a new one.",
                                     dialog_slot_);
                    }
                    browse_request_ = row.slot;
                } else {
                    spdlog::error("Attempted to open a new file dialog when one was previously opened.");
                }
            }
        }
        ImGui::EndTable();
    }

    // While a dialog is open the user may give up on it and type the path.
    bool type_instead = false;
    if (dialog_slot_ != -1) {
        ImGui::Spacing();
        ImGui::AlignTextToFramePadding();
        wt::show("Waiting for the file chooser...");
        ImGui::SameLine();
        type_instead = ui_button("Type the Path Instead");
    }

    // With slots 0 to 4 of the first game valid and slot 6 still empty, required_missing stays
    // false and optional_missing becomes true, so the user may go on and is told that more can be
    // added.
    bool required_missing = false;
    bool optional_missing = false;
    for (const auto& [slot, status] : rows_) {
        (void)slot;
        if (status.state == asset_state::valid) continue;
        (status.required != 0 ? required_missing : optional_missing) = true;
    }
    if (!required_missing) {
        ImGui::Spacing();
        wt::show("All required files have been provided and can now be extracted or copied as needed.");
        if (optional_missing) wt::show("Additional optional items may be provided before continuing.");
        wt::show("Click \"Next\" to proceed.");
    }
    // The block below needs the exclusive lock, and a shared lock cannot be upgraded: asking for
    // it while still holding the shared one would deadlock.
    lock.unlock();

    if (type_instead) {
        std::unique_lock write(state_.lock);
        // The dialog may have answered between the two locks; its slot is then already -1 and the
        // answer stands. Otherwise the row moves to path entry, and the error text makes the popup
        // open with a path field.
        if (dialog_slot_ != -1) {
            path_entry_slot_ = dialog_slot_;
            error_text_ = file_chooser_silent_text();
            dialog_slot_ = -1;
            ++dialog_serial_;
        }
    }
}

void setup_wizard_screen::open_file_dialog(asset_slot slot) {
    const setup_asset_row* row = find_asset_row(game_, variant_, slot);
    if (row == nullptr) return;
    std::uint64_t serial = 0;
    {
        std::unique_lock lock(state_.lock);
        dialog_slot_ = slot;
        // The handler keeps this number. If this opening gets 5 and is given up, the serial
        // becomes 6, and an answer that still carries 5 is dropped.
        serial = ++dialog_serial_;
        dialog_opened_at_ = now();
    }
    // No lock is held here: the dialog may answer before this call returns.
    services_.dialogs.open_files(row->filters, row->allow_many != 0, [link = link_, serial](file_dialog_answer answer) {
        // The handler shares ownership of the link, so it can outlive the wizard. Holding the
        // link's lock through the whole call makes the destructor wait until an answer being
        // handled is done.
        std::lock_guard guard(link->lock);
        if (link->wizard == nullptr) return;  // the wizard closed meanwhile
        try {
            link->wizard->on_file_dialog_result(std::move(answer), serial);
        } catch (const std::exception& error) {
            // Runs inside the platform's callback: nothing may leave it.
            spdlog::error("Setup: A file dialog's answer could not be taken: {}", error.what());
        }
    });
}

void setup_wizard_screen::forget_file_dialog() {
    std::unique_lock lock(state_.lock);
    dialog_slot_ = -1;
    ++dialog_serial_;
}

void setup_wizard_screen::on_file_dialog_result(file_dialog_answer answer, std::uint64_t serial) {
    std::unique_lock lock(state_.lock);
    // Both tests are needed: the serial catches an answer from an older opening, the slot one for
    // which nobody waits.
    if (serial != dialog_serial_ || dialog_slot_ == -1) {
        spdlog::warn("Setup: A file dialog answered after it was given up; its answer is dropped.");
        return;
    }
    const asset_slot slot = dialog_slot_;
    // Cleared before the answer is looked at, so failure, cancel and success all end the waiting
    // and let Browse work again.
    dialog_slot_ = -1;
    if (answer.failed) {
        // The user can still name the file: the popup asks for its path.
        error_text_ = file_chooser_failure_text(answer.error);
        path_entry_slot_ = slot;
        lock.unlock();
        spdlog::error("SDL: DialogFileCallback error during file selection - {}", answer.error);
        return;
    }
    // Some choosers answer a cancel with one empty name.
    std::erase_if(answer.paths, [](const std::filesystem::path& path) { return path.empty(); });
    if (answer.paths.empty()) return;  // cancelled: the row stays as it was
    accept_files(slot, std::move(answer.paths));
}

void setup_wizard_screen::accept_typed_path() {
    const char* home = std::getenv("HOME");
    std::error_code error;
    // The error_code overload does not throw; when the folder cannot be read, typed_paths gets an
    // empty one.
    const std::filesystem::path working_folder = std::filesystem::current_path(error);
    auto paths = typed_paths(typed_path_.data(), home != nullptr ? home : "", working_folder);
    std::unique_lock lock(state_.lock);
    const asset_slot slot = path_entry_slot_;
    path_entry_slot_ = -1;
    // The popup reopens as long as there is an error text, so it is cleared even when the typed
    // text yields no path.
    error_text_.clear();
    if (slot == -1 || paths.empty()) return;
    accept_files(slot, std::move(paths));
}

// The caller holds the state lock exclusively. The old choice is cleared first, along with rows
// that depend on it, so nothing of it remains while the new files are checked.
void setup_wizard_screen::accept_files(asset_slot slot, std::vector<std::filesystem::path> paths) {
    clear_asset(slot);
    // The import follows the sources: a drive given up takes its save data along.
    reload_save_import(state_);
    // The table may have changed while the dialog was open; a job for a row
    // that is gone would never be collected.
    if (closing_ || rows_.find(slot) == rows_.end()) return;
    // Flag 0 marks a validation: collect_finished_jobs then demands a recorded source before it
    // calls the row valid.
    auto report = fresh_report(slot, 0);
    validation_job job{state_, *report, slot, std::move(paths)};
    // The job refers to the report, so the task holds a shared pointer to it and keeps it alive
    // even after the slot has moved on to another.
    std::packaged_task<bool()> task([job = std::move(job), report]() mutable {
        return validate_asset_source(std::move(job));
    });
    // The future has to be taken before the task is moved away. It also carries an exception from
    // the job, which collect_finished_jobs catches.
    jobs_[slot] = task.get_future();
    post_setup_task(services_.executor, std::move(task));
}

}  // namespace tvl
