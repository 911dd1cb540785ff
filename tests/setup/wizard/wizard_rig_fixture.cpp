/*
 * Stands in for the pieces around the setup wizard so that a test can drive it frame by frame. A
 * click in the drawn interface makes the wizard call open_files, which either parks the handler in
 * a queue or answers it on the spot; browse then takes the parked handler and runs it on another
 * thread. The rig's constructor only registers a factory, and the services reach a wizard when its
 * screen is created. Dialog state is shared between threads and guarded by one mutex, while frames
 * are drawn by the thread that calls the rig.
 */
#include "wizard_rig.h"

#include "app/setup_screens.h"
#include "ui/ui_host.h"

#include <stdexcept>
#include <thread>

namespace tvl::test {

void scripted_dialogs::open_files(std::span<const dialog_filter> filters, bool allow_many, answer_handler done) {
    std::optional<file_dialog_answer> now;
    {
        std::lock_guard guard(lock_);
        history_.push_back({{filters.begin(), filters.end()}, allow_many});
        if (at_once_) {
            // Moving out of an optional leaves it engaged, so without the reset later dialogs
            // would be answered at once too.
            now = std::move(at_once_);
            at_once_.reset();
        } else {
            open_.push_back(std::move(done));
        }
    }
    // Called with the lock released: a handler that opens another dialog or asks for the counts
    // would otherwise deadlock on this non-recursive mutex.
    if (now) done(std::move(*now));
}

std::size_t scripted_dialogs::opened() const {
    std::lock_guard guard(lock_);
    return history_.size();
}

std::size_t scripted_dialogs::waiting() const {
    std::lock_guard guard(lock_);
    return open_.size();
}

scripted_dialogs::request scripted_dialogs::last_request() const {
    std::lock_guard guard(lock_);
    if (history_.empty()) throw std::logic_error("no dialog was opened");
    return history_.back();
}

void scripted_dialogs::answer_from_thread(file_dialog_answer answer) {
    answer_handler done;
    {
        std::lock_guard guard(lock_);
        if (open_.empty()) throw std::logic_error("no dialog is open");
        done = std::move(open_.front());
        open_.pop_front();
    }
    // Capturing by reference holds because the join below keeps both locals alive until the
    // handler returns. The handler has already left the queue, so waiting() no longer counts it
    // while it runs.
    std::thread platform([&] { done(std::move(answer)); });
    platform.join();
}

// Affects the next open_files call only. Dialogs already queued stay queued, and a second call
// before that dialog replaces the first answer.
void scripted_dialogs::answer_next_at_once(file_dialog_answer answer) {
    std::lock_guard guard(lock_);
    at_once_ = std::move(answer);
}

file_dialog_answer chosen(std::vector<std::filesystem::path> paths) {
    file_dialog_answer answer;
    answer.paths = std::move(paths);
    return answer;
}

file_dialog_answer cancelled() { return {}; }

file_dialog_answer dialog_error(std::string text) {
    file_dialog_answer answer;
    answer.failed = true;
    answer.error = std::move(text);
    return answer;
}

wizard_rig::wizard_rig(std::size_t pool_threads, float scale)
    : pool(pool_threads), asset_folder(files / "data"), save_folder(files / "save"), ui(scale) {
    locator.settings = ui.settings.get();
    auto factory = [this](ui_context& context, screen_id id) -> std::unique_ptr<ui_screen> {
        wizard_services services{
            pool.get_executor(),
            *ui.settings,
            dialogs,
            asset_folder,
            save_folder,
            [this](const installed_game& game) {
                installed.push_back(game);
                // Recording comes before the mask is read, so the availability is computed from
                // the locator as it stands after this game. The mask drops slot bits that belong
                // to neither game's ready set.
                record_installed_game(locator, game);
                ui.host.availability = locator.found_slot_mask & (first_game_ready | second_game_ready_mask);
            },
            [this] { return clock_now; },
            [this](const std::filesystem::path& folder, std::error_code& error) {
                // A set space_error wins over a set space; with neither, the real query runs and
                // reports through the caller's error.
                if (space_error) {
                    error = space_error;
                    return std::filesystem::space_info{};
                }
                return space ? *space : std::filesystem::space(folder, error);
            },
        };
        const std::uint8_t game = id == screen_id::setup_first_game ? 1 : 2;
        return std::make_unique<setup_wizard_screen>(context.shared(), game, std::move(services),
                                                     context.save_import());
    };
    ui.ui->set_screen_factory(screen_id::setup_first_game, factory);
    ui.ui->set_screen_factory(screen_id::setup_second_game, factory);
}

wizard_rig::~wizard_rig() {
    // Screens go first: a wizard waits for its jobs on the pool.
    ui.ui.reset();
    pool.join();
}

setup_wizard_screen& wizard_rig::open(std::uint8_t game) {
    ui.ui->push_screen(game);
    frames();
    auto* screen = wizard();
    if (screen == nullptr) throw std::logic_error("the wizard did not open");
    return *screen;
}

setup_wizard_screen* wizard_rig::wizard() const {
    // A missing screen gives null, which the cast passes on, so the search moves to the next id.
    // With both wizards open, the first game's is returned.
    for (const screen_id id : {screen_id::setup_first_game, screen_id::setup_second_game}) {
        if (auto* screen = dynamic_cast<setup_wizard_screen*>(ui.ui->screen(id))) return screen;
    }
    return nullptr;
}

void wizard_rig::frames(int count) {
    for (int i = 0; i < count; ++i) ui.frame();
}

// Draws before testing, so the condition sees a fresh frame. The deadline uses the real clock, not
// clock_now, and is checked between frames; a zero timeout draws nothing and returns false.
bool wizard_rig::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        ui.frame();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void wizard_rig::click(const std::string& label, const std::string& window) { ui.click(label, window); }

bool wizard_rig::shows(const std::string& text, const std::string& window) const {
    return ui.has_item(text, window);
}

std::optional<std::string> wizard_rig::shown_starting_with(const std::string& prefix) const {
    for (const auto& item : ui.items) {
        if (item.label.rfind(prefix, 0) == 0) return item.label;
    }
    return std::nullopt;
}

void wizard_rig::browse(asset_slot slot, std::vector<std::filesystem::path> paths) {
    // Counting first keeps a dialog from an earlier click from passing for this one: with 1 opened
    // before, the wait needs 2. No earlier dialog may still be waiting, since the answer goes to
    // the oldest.
    const std::size_t before = dialogs.opened();
    click("Browse##" + std::to_string(slot));
    if (!run_until([&] { return dialogs.waiting() > 0 && dialogs.opened() > before; },
                   std::chrono::milliseconds(5000))) {
        throw std::runtime_error("no dialog opened for slot " + std::to_string(slot));
    }
    dialogs.answer_from_thread(chosen(std::move(paths)));
}

bool wizard_rig::settle() {
    return run_until([&] {
        auto* screen = wizard();
        // Slots without a row are skipped. A row still verifying or a busy screen keeps the frames
        // going, up to run_until's default timeout.
        for (asset_slot slot = 0; slot < asset_slot_count; ++slot) {
            const auto row = screen->row(slot);
            if (row && row->state == asset_state::verifying) return false;
        }
        return !screen->busy();
    });
}

asset_state wizard_rig::state_of(asset_slot slot) const {
    const auto row = wizard()->row(slot);
    if (!row) throw std::logic_error("no row for slot " + std::to_string(slot));
    return row->state;
}

}  // namespace tvl::test
