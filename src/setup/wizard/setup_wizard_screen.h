#pragma once

#include "setup/setup_state.h"
#include "setup/validation_report.h"
#include "setup/wizard/asset_rows.h"
#include "setup/wizard/file_dialog.h"
#include "setup/wizard/wizard_services.h"
#include "ui/ui_screen.h"
#include "ui/widgets.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <locale>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace tvl {

struct save_data_import;

// One row of the asset table as the wizard shows it.
struct asset_row_status {
    asset_state state = asset_state::none;
    std::uint8_t required = 0;
    validation_report::message_list messages;  // the first is the row's error text
    // The state the latest result record gave the row: a job that ends
    // without a verdict and without messages of its own leaves the row so.
    asset_state verdict = asset_state::none;
};

// The launcher screen that turns the user's arcade files into a game's data
// folder: introduction, the asset table where files are chosen and checked,
// for the second game the save-data choice, the storage page and the
// extraction page. It owns the jobs it starts on the worker pool and the
// state they share (sources, result queue) under one reader-writer lock.
class setup_wizard_screen final : public ui_screen {
public:
    // `game` 1 or 2; `import` is the UI context's save-data import.
    setup_wizard_screen(ui_shared& shared, std::uint8_t game, wizard_services services, save_data_import& import);
    ~setup_wizard_screen() override;

    void draw(const ui_viewport& viewport) override;
    // Agrees once the extraction has ended; otherwise asks through the
    // "Setup Incomplete" popup on the next frame.
    bool request_close() override;

    // Discards every row, chosen source and running validation and builds
    // the rows of the current table.
    void rebuild_asset_list();

    // What the pages show, for tests and the launcher.
    std::uint8_t game() const { return game_; }
    int page() const { return page_; }
    int last_page() const { return game_ == 1 ? 4 : 5; }
    std::uint8_t variant() const { return variant_; }
    std::uint8_t result() const { return result_; }
    // How long a file dialog may stay without an answer before Browse opens
    // another one in its place (a chooser that never appeared, for one).
    static constexpr std::chrono::seconds dialog_patience{30};
    double progress() const { return progress_; }
    const std::string& failure_text() const { return failure_text_; }
    std::string error_text() const;
    std::optional<asset_row_status> row(asset_slot slot) const;
    // The file a validation accepted for the slot, if any.
    std::optional<std::filesystem::path> accepted_source(asset_slot slot) const;
    std::uint64_t required_bytes() const { return required_bytes_; }
    std::uint32_t extraction_mask() const { return extraction_mask_; }
    bool dialog_open() const;
    // The slot whose path the user is asked to type (the file dialog failed
    // or was given up), if any.
    std::optional<asset_slot> path_entry_slot() const;
    // Whether a job has not been collected yet.
    bool busy() const;

    // "{:.4L} {}": the count in the largest binary unit it reaches, with
    // at most four significant digits in the locale's notation.
    static std::string byte_size_text(std::uint64_t bytes, const std::locale& locale);
    // What the extraction page says of a failed row: its messages, one a
    // line, or "An unexpected error has occurred." when it has none.
    static std::string extraction_failure_text(const validation_report::message_list& messages);
    // "{:L} bytes", the tooltip of a byte size.
    static std::string exact_byte_text(std::uint64_t bytes, const std::locale& locale);

private:
    struct running_job {
        std::future<bool> result;
        std::shared_ptr<validation_report> report;
    };
    // What the file dialog's answer reaches: the wizard while it lives.
    struct dialog_link {
        std::mutex lock;
        setup_wizard_screen* wizard = nullptr;
    };

    using clock = std::chrono::steady_clock;

    // Pages and parts of the window.
    void draw_window(const ui_viewport& viewport);
    void draw_page();
    void draw_first_game_introduction();
    void draw_second_game_introduction();
    void draw_version_choice();
    void draw_asset_table();
    void draw_save_data_choice();
    void draw_storage_page();
    void draw_extraction_page();
    void draw_actions_row();
    button_row_fit fit_actions() const;
    void draw_popups(const ui_viewport& viewport);
    void format_byte_size(std::uint64_t bytes, const std::locale& locale);

    bool next_enabled();
    bool asset_page_complete();
    bool is_asset_page() const { return page_ == 2; }
    bool is_storage_page() const { return page_ == last_page() - 1; }
    bool is_extraction_page() const { return page_ == last_page(); }

    // Jobs and rows; the callers hold the lock in write mode.
    void collect_finished_jobs();
    void drain_results();
    void log_refusal(asset_slot slot, const asset_row_status& status) const;
    void drop_finished_retired_jobs();
    void clear_asset(asset_slot slot);
    void retire_job(asset_slot slot);
    std::shared_ptr<validation_report> fresh_report(asset_slot slot, std::int16_t failure_flag);
    bool has_source(asset_slot slot) const;

    // File dialogs. Each dialog has a serial number; an answer counts only
    // while its dialog is the one the wizard waits for.
    void open_file_dialog(asset_slot slot);
    void on_file_dialog_result(file_dialog_answer answer, std::uint64_t serial);
    // Stops waiting for the open dialog; its answer, if it ever comes, is dropped.
    void forget_file_dialog();
    // Clears the row and posts its validation job; the lock is held in write mode.
    void accept_files(asset_slot slot, std::vector<std::filesystem::path> paths);
    // The path typed in place of a dialog; main thread.
    void accept_typed_path();
    // The wizard's edition choice, written under the lock: dialog answers
    // read it on the platform's thread.
    void choose_variant(std::uint8_t variant);
    void rebuild_rows();

    // Storage and extraction.
    asset_slot storage_key_slot() const;
    asset_slot extraction_key_slot() const;
    void measure_storage();
    void start_extraction();
    void decide_extraction();
    void complete_setup();

    clock::time_point now() const;

    std::uint8_t game_;
    std::uint8_t screen_id_;
    wizard_services services_;
    save_data_import& import_;

    std::uint8_t variant_ = 0;
    bool close_requested_ = false;
    std::uint8_t result_ = 0;  // 0 extraction not finished, 1 succeeded, 2 failed
    bool device_note_done_ = false;
    // Guarded by the lock: the platform's dialog thread answers.
    std::int16_t dialog_slot_ = -1;
    std::uint64_t dialog_serial_ = 0;
    clock::time_point dialog_opened_at_{};
    asset_slot path_entry_slot_ = -1;
    // The path being typed in place of a dialog (main thread).
    std::array<char, 8192> typed_path_{};
    int page_ = 1;
    std::uint32_t extraction_mask_ = 0;
    std::string current_item_;
    std::unordered_map<asset_slot, asset_row_status> rows_;
    std::string error_text_;  // guarded by the lock: dialog answers set it
    double progress_ = 0.0;
    std::string failure_text_;
    std::optional<asset_slot> browse_request_;

    // The jobs' shared state: sources, result queue and the lock.
    mutable setup_state state_;
    bool closing_ = false;  // set under the lock once destruction began
    std::unordered_map<asset_slot, std::shared_ptr<validation_report>> reports_;
    std::unordered_map<asset_slot, std::future<bool>> jobs_;
    // Cancelled jobs of discarded rows, kept until they end.
    std::vector<running_job> retired_;
    std::shared_ptr<validation_report> extraction_report_;

    clock::time_point last_space_check_ = clock::time_point::min();
    std::filesystem::space_info space_{};
    std::error_code space_error_;
    std::uint64_t required_bytes_ = 0;
    std::filesystem::path target_folder_;

    std::shared_ptr<dialog_link> link_;
};

}  // namespace tvl
