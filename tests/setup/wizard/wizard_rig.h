#pragma once

#include "app/asset_locator.h"
#include "setup/wizard/file_dialog.h"
#include "setup/wizard/setup_wizard_screen.h"
#include "ui_headless_fixture.h"

#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tvl::test {

// Answers the wizard's file dialogs as the test says: later from any thread,
// or at once inside the call that opens them.
class scripted_dialogs final : public file_dialog_service {
public:
    struct request {
        std::vector<dialog_filter> filters;
        bool allow_many = false;
    };

    void open_files(std::span<const dialog_filter> filters, bool allow_many, answer_handler done) override;

    std::size_t opened() const;
    std::size_t waiting() const;
    request last_request() const;
    // Answers the oldest open dialog on a thread of its own, and waits for it.
    void answer_from_thread(file_dialog_answer answer);
    // The next dialog is answered at once, before open_files returns.
    void answer_next_at_once(file_dialog_answer answer);

private:
    mutable std::mutex lock_;
    std::deque<answer_handler> open_;
    std::vector<request> history_;
    std::optional<file_dialog_answer> at_once_;
};

file_dialog_answer chosen(std::vector<std::filesystem::path> paths);
file_dialog_answer cancelled();
file_dialog_answer dialog_error(std::string text);

// A headless launcher with the setup wizards registered over a pool of its
// own, scripted dialogs, a fake clock and free-space query, and a locator
// that finished setups are recorded in (the launcher's availability follows
// it, as the program's does).
class wizard_rig {
public:
    // `scale`: the interface scale the launcher is configured with.
    explicit wizard_rig(std::size_t pool_threads = 2, float scale = 1.0f);
    ~wizard_rig();

    // Opens the wizard of game 1 or 2 and draws it once.
    setup_wizard_screen& open(std::uint8_t game);
    setup_wizard_screen* wizard() const;
    // Popups show from the third frame after they open: one to open, one
    // to measure their size.
    void frames(int count = 3);
    // Frames until `done` holds; false after `timeout`.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(120000));
    void click(const std::string& label, const std::string& window = "Tarvolt Setup");
    bool shows(const std::string& text, const std::string& window = "") const;
    // Any item of the last frame whose label starts with `prefix`.
    std::optional<std::string> shown_starting_with(const std::string& prefix) const;
    // Browse on the slot's row, then the dialog answered from another thread.
    void browse(asset_slot slot, std::vector<std::filesystem::path> paths);
    // Waits until no row is being checked.
    bool settle();
    // Rows the wizard shows, by slot: state and messages.
    asset_state state_of(asset_slot slot) const;

    boost::asio::thread_pool pool;
    scripted_dialogs dialogs;
    temp_folder files;  // fixtures
    std::filesystem::path asset_folder;
    std::filesystem::path save_folder;
    asset_locator locator;
    std::chrono::steady_clock::time_point clock_now{std::chrono::hours(1)};
    std::optional<std::filesystem::space_info> space;  // empty: the real query
    std::error_code space_error;
    std::vector<installed_game> installed;
    headless_ui ui;  // last: its screens go before what they use
};

}  // namespace tvl::test
