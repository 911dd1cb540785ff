/*
 * Runs the setup wizard's window: its pages, buttons and popups, and the bookkeeping of the
 * background jobs that check files. Each frame, draw first applies what the jobs have posted and
 * finished, then draws the current page, and last opens a requested file dialog. rows_, jobs_,
 * reports_ and retired_ are guarded by state_.lock; the private helpers that change them expect
 * the caller to hold it exclusively, while the public getters lock for themselves and return
 * copies. A job that is replaced is cancelled and set aside in retired_, and the destructor waits
 * for whatever still runs.
 */
#include "setup/wizard/setup_wizard_screen.h"

#include "games/vennix/players/save_data_import.h"
#include "setup/validation_job.h"
#include "setup/wizard/wizard_text.h"
#include "ui/ui_shared.h"
#include "ui/ui_theme.h"
#include "ui/widgets.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <array>
#include <string_view>

// POSIX provides this variable but leaves its declaration to the program.
extern char** environ;

namespace tvl {

namespace wt = wizard_text;

namespace {

constexpr const char* incomplete_popup = "Setup Incomplete";
constexpr const char* warning_popup = "Setup Warning";
constexpr const char* error_popup = "Setup Error";
// Every label the action row may show.
constexpr std::array<const char*, 4> wizard_action_labels = {"Done", "Close", "Back", "Next"};

// The handheld console's game mode announces itself with this entry.
bool handheld_game_mode() {
    // The whole entry must match, so "SteamDeck=0" or "SteamDeck=10" does not count.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::strcmp(*entry, "SteamDeck=1") == 0) return true;
    }
    return false;
}

// What a refused file leaves in its row: a required row shows it invalid, an
// optional one as not provided (with the reason either way).
asset_state rejected_state(const asset_row_status& status) {
    // An optional row must not look broken over a refused file: for slot 6 of the first game the
    // result is none, for slot 0 it is invalid.
    return status.required != 0 ? asset_state::invalid : asset_state::none;
}

// A wait of zero seconds only polls, so the frame does not stall. Waiting on a future without a
// shared state is undefined, hence valid() comes first.
bool job_finished(std::future<bool>& job) {
    return !job.valid() || job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

setup_wizard_screen::setup_wizard_screen(ui_shared& shared, std::uint8_t game, wizard_services services,
                                         save_data_import& import)
    : ui_screen(shared, game == 1   ? screen_id::setup_first_game
                        : game == 2 ? screen_id::setup_second_game
                                    : static_cast<screen_id>(255)),
      game_(game),
      screen_id_(game == 1 ? 1 : game == 2 ? 2 : 255),
      services_(std::move(services)),
      import_(import),
      link_(std::make_shared<dialog_link>()) {
    // From here on a dialog's answer can reach this object; the destructor sets the pointer back
    // to null under the link's lock.
    link_->wizard = this;
    // Only the second game's drives carry save data to import.
    if (game_ == 2) state_.save_import = &import_;
    rebuild_asset_list();
    std::lock_guard import_lock(import_.lock);
    import_.save_folder = services_.save_folder;
    import_.clear();
}

setup_wizard_screen::~setup_wizard_screen() {
    // A dialog answer that comes later finds no wizard; one being handled
    // right now finishes first.
    {
        // This lock is released before state_.lock is taken. An answer being handled holds the
        // link's lock and then asks for state_.lock, so taking them in the opposite order could
        // deadlock.
        std::lock_guard link_lock(link_->lock);
        link_->wizard = nullptr;
    }
    std::vector<running_job> waiting;
    {
        std::unique_lock lock(state_.lock);
        closing_ = true;
        // Cancelling everything before waiting lets the jobs wind down side by side. Each future
        // is kept with its report, because the job still works on that report.
        for (auto& [slot, report] : reports_) {
            report->request_cancel();
            auto job = jobs_.find(slot);
            if (job != jobs_.end()) waiting.push_back({std::move(job->second), report});
        }
        for (auto& job : retired_) waiting.push_back(std::move(job));
        jobs_.clear();
        retired_.clear();
    }
    // Jobs take the lock to record what they found, so they are waited for
    // with the lock released.
    for (auto& job : waiting) {
        // wait() does not rethrow what a job threw, as get() would, so no exception leaves the
        // destructor.
        if (job.result.valid()) job.result.wait();
    }
}

bool setup_wizard_screen::request_close() {
    // Results 1 and 2 both mean that the setup has ended, and the screen may close at once.
    // Otherwise the request is only noted, and draw_actions_row turns it into the question whether
    // to close.
    if (result_ == 1 || result_ == 2) return true;
    close_requested_ = true;
    return false;
}

std::string setup_wizard_screen::error_text() const {
    // Returns a copy, since a dialog's answer may replace the text from another thread once the
    // lock is gone.
    std::shared_lock lock(state_.lock);
    return error_text_;
}

bool setup_wizard_screen::dialog_open() const {
    std::shared_lock lock(state_.lock);
    return dialog_slot_ != -1;
}

std::optional<asset_slot> setup_wizard_screen::path_entry_slot() const {
    std::shared_lock lock(state_.lock);
    if (path_entry_slot_ == -1) return std::nullopt;
    return path_entry_slot_;
}

std::optional<asset_row_status> setup_wizard_screen::row(asset_slot slot) const {
    std::shared_lock lock(state_.lock);
    const auto found = rows_.find(slot);
    if (found == rows_.end()) return std::nullopt;
    return found->second;
}

bool setup_wizard_screen::busy() const {
    std::shared_lock lock(state_.lock);
    // Cancelled jobs that are still winding down in retired_ do not count.
    return !jobs_.empty();
}

std::optional<std::filesystem::path> setup_wizard_screen::accepted_source(asset_slot slot) const {
    std::shared_lock lock(state_.lock);
    // The check and the lookup share one lock, so at() cannot miss the entry that has_source has
    // just found.
    if (!has_source(slot)) return std::nullopt;
    return state_.validated_sources.at(slot).source_path;
}

void setup_wizard_screen::rebuild_asset_list() {
    std::unique_lock lock(state_.lock);
    rebuild_rows();
}

void setup_wizard_screen::choose_variant(std::uint8_t variant) {
    // Choosing the variant already in use resets the page as well: accepted sources are dropped
    // and running checks cancelled.
    std::unique_lock lock(state_.lock);
    variant_ = variant;
    rebuild_rows();
}

void setup_wizard_screen::rebuild_rows() {
    // The slots are copied first because retire_job erases from reports_, which would invalidate
    // the iterator of a loop over it.
    std::vector<asset_slot> running;
    for (const auto& entry : reports_) running.push_back(entry.first);
    for (const asset_slot slot : running) retire_job(slot);
    state_.validated_sources.clear();
    // Marks every slot, not just those of the new table, so that records posted for the table
    // being left are covered too.
    for (asset_slot slot = 0; slot < asset_slot_count; ++slot) state_.mark_cleared(slot);
    rows_.clear();
    for (const setup_asset_row& row : asset_rows_for(game_, variant_)) {
        asset_row_status status;
        status.required = row.required;
        rows_.emplace(row.slot, std::move(status));
    }
    reload_save_import(state_);
}

// Cancels the slot's job, if any, and keeps it aside with its report until
// it ends; the slot's report belongs to that job only.
void setup_wizard_screen::retire_job(asset_slot slot) {
    const auto report = reports_.find(slot);
    if (report == reports_.end()) return;
    report->second->request_cancel();
    const auto job = jobs_.find(slot);
    if (job != jobs_.end()) {
        // The future of a packaged task does not block when destroyed. Dropping it here would
        // leave the destructor nothing to wait for while the job still uses the screen's state.
        retired_.push_back({std::move(job->second), report->second});
        jobs_.erase(job);
    }
    // The extraction's report is also held in a member of its own, which must not go on pointing
    // at a cancelled job.
    if (report->second == extraction_report_) extraction_report_.reset();
    reports_.erase(report);
}

// Retires the slot's old job before its report is replaced, so a slot has at most one current job.
// The new serial lets drain_results tell this job's records from those of earlier ones. A failure
// flag other than 0 changes how the end is judged: success needs no recorded source, and failure
// shows as invalid even in an optional row.
std::shared_ptr<validation_report> setup_wizard_screen::fresh_report(asset_slot slot, std::int16_t failure_flag) {
    retire_job(slot);
    auto report = std::make_shared<validation_report>();
    report->failure_flag = failure_flag;
    report->job = state_.next_serial();
    report->set_state(validation_report::state_queued);
    reports_[slot] = report;
    return report;
}

// Takes no lock itself; the caller holds state_.lock. An entry with an empty path counts as no
// source.
bool setup_wizard_screen::has_source(asset_slot slot) const {
    const auto found = state_.validated_sources.find(slot);
    return found != state_.validated_sources.end() && !found->second.source_path.empty();
}

void setup_wizard_screen::collect_finished_jobs() {
    for (auto it = jobs_.begin(); it != jobs_.end();) {
        const asset_slot slot = it->first;
        const auto row = rows_.find(slot);
        // A job whose slot has no row is left in jobs_, where it keeps busy() true.
        if (row == rows_.end()) {
            ++it;
            continue;
        }
        if (!job_finished(it->second)) {
            // Set on each frame while the job runs, so a state that a record brought in earlier
            // shows only once the job has ended.
            row->second.state = asset_state::verifying;
            ++it;
            continue;
        }
        // at() relies on jobs_ and reports_ moving together: accept_files makes the report before
        // it stores the job, and retire_job removes both.
        auto report = reports_.at(slot);
        asset_row_status& status = row->second;
        // A validation counts only with the source it recorded: ROMs chosen
        // in one row may all belong to other sockets.
        const bool succeeded = report->state() == validation_report::state_succeeded &&
                               (report->failure_flag != 0 || has_source(slot));
        // The order of the cases matters. Take a ROM picked in slot 1 that turns out to belong to
        // slot 3: the report says succeeded but slot 1 has no source, so succeeded is false, and
        // the state_failed case does not apply either. The row then ends as none if the report has
        // messages, and otherwise with the verdict of its last record.
        asset_state outcome;
        if (succeeded) {
            outcome = asset_state::valid;
        } else if (report->failure_flag != 0) {
            outcome = asset_state::invalid;
        } else if (report->state() == validation_report::state_failed && !has_source(slot)) {
            // Refused, whether the reason came in the report or in a record:
            // a wrong drive looks the same as a wrong ROM.
            outcome = rejected_state(status);
        } else if (!report->messages().empty()) {
            outcome = asset_state::none;
        } else {
            // The job said why only through result records (or not at all).
            outcome = status.verdict;
        }
        // Success replaces the messages even with an empty list, which removes an old error from
        // the row. A failure without messages keeps the text that a record brought.
        if (succeeded || !report->messages().empty()) {
            status.messages = report->messages();
            report->clear_messages();
        }
        try {
            // The returned bool is not used, as the report has already told the outcome; the call
            // is there to bring out an exception.
            it->second.get();
        } catch (const std::exception& error) {
            // The jobs catch their own; this is a last guard.
            spdlog::error("Setup job for asset {} failed: {}", slot, error.what());
        }
        status.state = outcome;
        if (outcome != asset_state::valid && !status.messages.empty()) log_refusal(slot, status);
        reports_.erase(slot);
        it = jobs_.erase(it);
    }
}

void setup_wizard_screen::log_refusal(asset_slot slot, const asset_row_status& status) const {
    // The job may belong to a slot outside the current table; it is then logged by number, as
    // "asset 6" for example.
    const setup_asset_row* row = find_asset_row(game_, variant_, slot);
    const std::string name = row != nullptr ? std::string(row->name) : fmt::format("asset {}", slot);
    spdlog::warn("Setup: {} not accepted: {}", name, validation_report::one_line(status.messages));
}

void setup_wizard_screen::drain_results() {
    setup_result record;
    // Empties the queue each frame, in posting order, so the last record for a row wins.
    while (state_.results.pop(record)) {
        if (record.kind == setup_result::kind_current_item) {
            current_item_ = std::string(record.text());
            continue;
        }
        // Kinds up to kind_valid share their numbers with asset_state, which the cast below
        // depends on; higher ones are not row states.
        if (record.kind > setup_result::kind_valid) continue;
        // Queued by a check of files the user has replaced since.
        if (state_.outdated(record.job, record.slot)) continue;
        const auto row = rows_.find(record.slot);
        if (row == rows_.end()) continue;
        asset_row_status& status = row->second;
        auto state = static_cast<asset_state>(record.kind);
        if (state == asset_state::invalid) state = rejected_state(status);
        status.state = state;
        // Kept apart from state, which collect_finished_jobs overwrites with verifying while the
        // job runs. It falls back on the verdict when the report explains nothing.
        status.verdict = state;
        status.messages.clear();
        if (!record.text().empty()) status.messages.emplace_back(record.text());
    }
}

void setup_wizard_screen::drop_finished_retired_jobs() {
    // Results are not fetched here, so whatever a cancelled job returned or threw is dropped with
    // its future.
    std::erase_if(retired_, [](running_job& job) { return job_finished(job.result); });
}

// Resets the row and then, by recursion, each row that needs it. Clearing slot 8 gives bit 256,
// which slot 11 names, so its delta file goes too; no row names slot 11, and the recursion ends
// there. Prerequisites must therefore not form a cycle. The caller holds the state lock
// exclusively.
void setup_wizard_screen::clear_asset(asset_slot slot) {
    const auto row = rows_.find(slot);
    if (row == rows_.end()) return;
    // A job still checking the old choice would record it again.
    retire_job(slot);
    row->second.state = asset_state::none;
    row->second.verdict = asset_state::none;
    row->second.messages.clear();
    state_.validated_sources.erase(slot);
    state_.mark_cleared(slot);
    for (const setup_asset_row& other : asset_rows_for(game_, variant_)) {
        if (other.slot != slot && (other.prerequisites & prerequisite_bits_of(slot)) != 0) clear_asset(other.slot);
    }
}

setup_wizard_screen::clock::time_point setup_wizard_screen::now() const {
    // A clock passed in with the services takes precedence, so that dialog_patience can be
    // measured against a supplied time.
    return services_.now ? services_.now() : clock::now();
}

void setup_wizard_screen::draw(const ui_viewport& viewport) {
    {
        // The lock ends with this block because the drawing below takes it again in several
        // places, and it is not recursive.
        std::unique_lock lock(state_.lock);
        // Records first: a job posts its records before it ends, so its
        // verdict is always applied after them, whatever the frame timing.
        drain_results();
        collect_finished_jobs();
        drop_finished_retired_jobs();
    }
    if (!draw_backdrop(viewport)) return;
    draw_window(viewport);
    // The dialog may answer at once on this thread, so it opens with no lock held.
    if (browse_request_) {
        const asset_slot slot = *browse_request_;
        // Reset before the dialog opens, so one press leads to one opening.
        browse_request_.reset();
        open_file_dialog(slot);
    }
}

void setup_wizard_screen::draw_window(const ui_viewport& viewport) {
    // Where the window's title and buttons would leave its page no room, it
    // shrinks as a whole until they fit.
    const bool finished = result_ == 1 || result_ == 2;
    const framed_window_parts parts{ImVec2(800, 600), {}, wizard_action_labels, finished ? 1 : 3};
    const scaled_drawing shrunk(shared(), fit_framed_window(shared(), viewport.size, parts));
    const ui_shared& ui = shared();
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(
        ImVec2(std::min(800 * ui.scale, viewport.size.x), std::min(600 * ui.scale, viewport.size.y)));
    ImGui::PushFont(ui.fonts.bold);
    const bool open = ImGui::Begin("Tarvolt Setup", nullptr,
                                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoSavedSettings);
    ImGui::PushFont(ui.fonts.body);  // the title font titles, the body font fills
    if (open) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const button_row_fit fit = fit_actions();
        // Extra height only for wrapped buttons: one row adds nothing, three rows add two button
        // heights with their spacing.
        const float more_rows = static_cast<float>(fit.rows - 1) * (fit.size.y + style.ItemSpacing.y);
        const float actions =
            ImGui::GetFrameHeightWithSpacing() + 2 * style.ItemSpacing.y + style.SeparatorTextPadding.y + more_rows;
        // A negative height leaves that much room below the page, which keeps the buttons in view
        // while the page scrolls. ImGui wants EndChild and End even when their Begin calls return
        // false.
        if (ImGui::BeginChild("SetupContent", ImVec2(0, -actions), ImGuiChildFlags_AlwaysUseWindowPadding,
                              ImGuiWindowFlags_HorizontalScrollbar)) {
            // Wrapped at what shows of the page. ImGui's own edge (0) follows
            // the widest content of the frame before where a horizontal
            // scroll bar is allowed: text wrapped before a vertical scroll
            // bar came up would stay under it, scrolling sideways, for good.
            const ImGuiWindow* page = ImGui::GetCurrentWindow();
            // InnerRect is in screen coordinates and the wrap position is relative to the window,
            // hence the subtraction of Pos.x: a right edge at 900, padding of 8 and a window at
            // 100 give 792.
            ImGui::PushTextWrapPos(page->InnerRect.Max.x - page->WindowPadding.x - page->Pos.x);
            draw_page();
            ImGui::PopTextWrapPos();
        }
        ImGui::EndChild();
        ImGui::Separator();
        draw_actions_row();
        draw_popups(viewport);
    }
    ImGui::PopFont();
    ImGui::End();
    ImGui::PopFont();
}

void setup_wizard_screen::draw_page() {
    if (page_ == 1) {
        if (game_ == 1) {
            draw_first_game_introduction();
        } else {
            draw_second_game_introduction();
        }
    } else if (is_asset_page()) {
        if (game_ == 1) {
            if (variant_ != variant_first_game) {
                // Written under the lock because a dialog's answer reads the variant on its own
                // thread. The rows need no rebuild, which would drop accepted files: game 1 has
                // the same table for every variant.
                std::unique_lock lock(state_.lock);
                variant_ = variant_first_game;
            }
        } else {
            draw_version_choice();
        }
        draw_asset_table();
    } else if (game_ == 2 && page_ == 3) {
        draw_save_data_choice();
    } else if (is_storage_page()) {
        draw_storage_page();
    } else if (is_extraction_page()) {
        draw_extraction_page();
    }
}

bool setup_wizard_screen::asset_page_complete() {
    std::shared_lock lock(state_.lock);
    // Optional rows do not hold the user back, whatever their state, not even while a check is
    // running.
    return std::all_of(rows_.begin(), rows_.end(), [](const auto& entry) {
        return entry.second.required == 0 || entry.second.state == asset_state::valid;
    });
}

bool setup_wizard_screen::next_enabled() {
    if (page_ == 1) return true;
    if (is_asset_page()) return asset_page_complete();
    if (game_ == 2 && page_ == 3) return true;
    if (is_storage_page()) {
        // The comparison is signed because std::filesystem reports unknown space as all ones. That
        // becomes -1 here and falls short of the need, where unsigned it would pass as an enormous
        // amount.
        return static_cast<std::int64_t>(space_.available) >= static_cast<std::int64_t>(required_bytes_);
    }
    return result_ == 1 || result_ == 2;
}

button_row_fit setup_wizard_screen::fit_actions() const {
    // At a large interface scale in a narrow window the buttons share the
    // row, each still wide enough for its label, and take more rows when
    // even that is too wide.
    const bool finished = result_ == 1 || result_ == 2;
    return fit_action_row(shared(), wizard_action_labels, finished ? 1 : 3);
}

void setup_wizard_screen::draw_actions_row() {
    const ui_shared& ui = shared();
    const theme_table& theme = theme_colours(ui.theme);
    const button_row_fit fit = fit_actions();
    const ImVec2 button = fit.size;
    const bool finished = result_ == 1 || result_ == 2;
    bool open_incomplete = false;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0, 0));
    ImGui::PushStyleColor(ImGuiCol_Button, colour_of(theme, theme_colour::tab));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour_of(theme, theme_colour::tab_hovered));
    ImGui::PushFont(ui.fonts.body);
    if (begin_action_table(fit)) {
        if (finished) {
            enter_action_cell(fit, 0);
            // Closing goes through the command queue, so the screen is not torn down in the middle
            // of its own drawing.
            if (ui_button(result_ == 1 ? "Done" : "Close", button)) ui.push(app_command_code::close_screen, screen_id_);
        } else {
            enter_action_cell(fit, 0);
            if (ui_button("Close", button)) open_incomplete = true;
            enter_action_cell(fit, 1);
            const bool back_disabled = page_ == 1 || is_extraction_page();
            // Remembered before the buttons can change page_, so that leaving page 2 in either
            // direction is noticed below.
            const int shown_page = page_;
            ImGui::BeginDisabled(back_disabled);
            // Page 4 goes back to 3 and page 3 to 2; pages 1 and 2 both lead to 1, so the number
            // never falls below the first page.
            if (ui_button("Back", button)) page_ = page_ < 3 ? 1 : page_ - 1;
            ImGui::EndDisabled();
            enter_action_cell(fit, 2);
            ImGui::BeginDisabled(!next_enabled());
            if (ui_button("Next", button)) page_ = std::min(page_ + 1, last_page());
            ImGui::EndDisabled();
            // Leaving the asset page gives up a dialog that never answered.
            if (shown_page == 2 && page_ != 2) forget_file_dialog();
        }
        ImGui::EndTable();
    }
    ImGui::PopFont();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar();
    // Opened outside the table, whose ID the popup must not carry.
    if (close_requested_ && !finished) {
        open_incomplete = true;
        // Cleared as it is taken up, so one request asks once and a cancelled question does not
        // come back on the next frame.
        close_requested_ = false;
    }
    if (open_incomplete && !ImGui::IsPopupOpen(incomplete_popup)) ImGui::OpenPopup(incomplete_popup);
}

void setup_wizard_screen::draw_popups(const ui_viewport& viewport) {
    const ui_shared& ui = shared();
    const ImVec2 button(ui.metrics.dialog_button_size[0], ui.metrics.dialog_button_size[1]);

    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (begin_modal_dialog(incomplete_popup, ui)) {
        constexpr std::string_view first = "Setup is incomplete.";
        constexpr std::string_view second = "Are you sure you would like to close the";
        constexpr std::string_view third = "setup wizard?";
        dialog_buttons buttons(button, 2);
        // The text area is at least as wide as the two buttons, so a short sentence does not
        // squeeze them.
        dialog_text(std::max(centred_dialog_text_width({first, second, third}), buttons.width()),
                    dialog_separator_height() + buttons.height(), [&] {
                        centred_dialog_text(first);
                        ImGui::Spacing();
                        // One sentence on two lines, kept close but not overlapping.
                        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
                        centred_dialog_text(second);
                        centred_dialog_text(third);
                        ImGui::PopStyleVar();
                    });
        ImGui::Separator();
        if (ui_button("Cancel", buttons.next())) ImGui::CloseCurrentPopup();
        if (ui_button("Close", buttons.next())) {
            ImGui::CloseCurrentPopup();
            ui.push(app_command_code::close_screen, screen_id_);
        }
        end_modal_dialog();
    }

    // Outside game mode the note is settled on the first pass and the environment is not searched
    // again. In game mode only the Close button settles it, so a popup that goes away by other
    // means is opened again.
    if (!device_note_done_) {
        if (!handheld_game_mode()) {
            device_note_done_ = true;
        } else if (!ImGui::IsPopupOpen(warning_popup)) {
            ImGui::OpenPopup(warning_popup);
        }
    }
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (begin_modal_dialog(warning_popup, ui)) {
        constexpr std::string_view warning =
            "With a Steam Deck in \"Gaming Mode,\" you may encounter issues with selecting files during the setup "
            "process.\n\nIf you are unable to select a file from the dialog that appears, try again in \"Desktop "
            "Mode.\"";
        dialog_buttons buttons(button, 1);
        const float width = std::min(400 * ui.scale, dialog_room());
        dialog_text(std::max(width, buttons.width()), buttons.height(), [&] {
            ImGui::Dummy(ImVec2(width, 0));
            wrapped_dialog_text(warning, width);
            wt::note(warning);
        });
        if (ui_button("Close", buttons.next())) {
            device_note_done_ = true;
            ImGui::CloseCurrentPopup();
        }
        end_modal_dialog();
    }

    // One copy serves the whole frame, even if a dialog's answer changes the text meanwhile.
    const std::string error = error_text();
    if (!error.empty() && !ImGui::IsPopupOpen(error_popup)) {
        // Emptied only when the popup opens, so a path from an earlier error is gone but typing is
        // kept from frame to frame.
        typed_path_.fill('\0');
        ImGui::OpenPopup(error_popup);
    }
    ImGui::SetNextWindowPos(viewport.centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (begin_modal_dialog(error_popup, ui)) {
        const auto slot = path_entry_slot();
        dialog_buttons buttons(button, slot ? 2 : 1);
        const float width = std::min(300 * ui.scale, dialog_room());
        // Path entry widens the popup from 300 to 500 units: at scale 2 that is 1000 pixels
        // instead of 600, unless the room for dialogs is smaller.
        const float wrap = std::min(300 * ui.scale + (slot ? 200 * ui.scale : 0), dialog_room());
        // In place of the dialog: the path, checked as a dialog's answer would be.
        const setup_asset_row* row = slot ? find_asset_row(game_, variant_, *slot) : nullptr;
        const bool many = row != nullptr && row->allow_many != 0;
        // The path's label and field stay in view with the buttons.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float field = many ? 4 * ImGui::GetTextLineHeightWithSpacing() : ImGui::GetFrameHeight();
        // This height is set aside along with the buttons; without a slot there is no field, and
        // it is 0.
        const float path_entry = slot ? 3 * style.ItemSpacing.y + ImGui::GetTextLineHeight() + field : 0.0f;
        dialog_text(std::max(wrap, buttons.width()), path_entry + buttons.height(), [&] {
            ImGui::Dummy(ImVec2(width, 0));
            wt::show("An error occurred:");
            ImGui::Spacing();
            wrapped_dialog_text(error, wrap);
            wt::note(error);
        });
        bool use_path = false;
        if (slot) {
            ImGui::Spacing();
            wt::show(many ? "Paths of the files, one a line:" : "Path of the file:");
            // Focus is given only on the popup's first frame; repeated each frame, it would keep
            // pulling the keyboard away from the buttons.
            if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
            if (many) {
                ImGui::InputTextMultiline("##Path", typed_path_.data(), typed_path_.size(),
                                          ImVec2(wrap, field));
            } else {
                ImGui::SetNextItemWidth(wrap);
                // Enter confirms a single path. In the multi-line field it starts a new line, so
                // several paths are confirmed with the button alone.
                use_path = ImGui::InputText("##Path", typed_path_.data(), typed_path_.size(),
                                            ImGuiInputTextFlags_EnterReturnsTrue);
            }
            wt::note("##Path");
            ImGui::BeginDisabled(typed_path_[0] == '\0');
            // Written with |= so that the button is drawn even when Enter has already set the
            // flag; || would skip it for that frame.
            use_path |= ui_button("Use Path", buttons.next());
            ImGui::EndDisabled();
            // Enter in an empty field gets past the disabled button, so emptiness is tested once
            // more.
            use_path = use_path && typed_path_[0] != '\0';
        }
        if (use_path) {
            accept_typed_path();
            ImGui::CloseCurrentPopup();
        } else if (ui_button("Close", buttons.next())) {
            {
                std::unique_lock lock(state_.lock);
                // Both fields are reset together. A text left behind would reopen the popup on the
                // next frame, and a slot left behind would add a path field to a later, unrelated
                // error.
                error_text_.clear();
                path_entry_slot_ = -1;
            }
            ImGui::CloseCurrentPopup();
        }
        end_modal_dialog();
    }
}

}  // namespace tvl
