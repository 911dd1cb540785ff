// The program's setup wizards as the launcher builds them: SDL's own file
// dialog, here answered by a stand-in "zenity" on PATH (SDL's dialog for
// desktops without a portal), jobs on a pool and the data folder under
// XDG_DATA_HOME. The stand-in answers as zenity does: the chosen files one a
// line, status 1 and no file for a cancel, another status for a failure.

#include "app/asset_locator.h"
#include "app/setup_screens.h"
#include "base/config.h"
#include "fixtures/drive_image_writer.h"
#include "setup/audio_rom_maker.h"
#include "setup/game_drive.h"
#include "setup/wizard/setup_wizard_screen.h"
#include "support/environment_guard.h"
#include "ui_headless_fixture.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <boost/asio/thread_pool.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tvl {
namespace {

namespace fs = std::filesystem;

// A "zenity" that prints the answer the test left for it and keeps the
// arguments of every file selection it was asked for.
class zenity_stand_in {
public:
    zenity_stand_in() {
        test::write_text_file(folder_ / "zenity",
                              "#!/bin/sh\n"
                              "here=$(dirname \"$0\")\n"
                              "if [ \"$1\" = --version ]; then echo 4.0.3; exit 0; fi\n"
                              "printf '%s\\n' \"$*\" | tr '\\n' ' ' >> \"$here/calls\"\n"
                              "echo >> \"$here/calls\"\n"
                              "cat \"$here/answer\"\n"
                              "exit \"$(cat \"$here/status\")\"\n");
        fs::permissions(folder_ / "zenity", fs::perms::owner_all);
        answer({}, 1);
    }

    const fs::path& folder() const { return folder_.path(); }

    void answer(const std::vector<fs::path>& files, int status) {
        std::string lines;
        for (const auto& file : files) lines += file.string() + "\n";
        test::write_text_file(folder_ / "answer", lines);
        test::write_text_file(folder_ / "status", std::to_string(status));
    }

    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        if (!fs::exists(folder_ / "calls")) return lines;
        std::string text = test::read_text_file(folder_ / "calls");
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

private:
    test::temp_folder folder_;
};

class setup_screens : public testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        environment.set("PATH", zenity.folder().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        environment.set("XDG_DATA_HOME", (files / "data").string());
        // No session bus: the portal cannot answer, as on a plain X session.
        environment.unset("DBUS_SESSION_BUS_ADDRESS");
        environment.unset("SDL_FILE_DIALOG_DRIVER");
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        locator.settings = ui.settings.get();
        auto factory =
            make_setup_screen_factory({nullptr, pool.get_executor(), *ui.settings, files / "save", locator});
        ui.ui->set_screen_factory(screen_id::setup_first_game, factory);
        ui.ui->set_screen_factory(screen_id::setup_second_game, factory);
    }

    void TearDown() override {
        while (ui.ui->close_top_screen()) {
        }
        ui.frame();
        pool.join();
        SDL_Quit();
    }

    setup_wizard_screen& wizard() {
        auto* screen = dynamic_cast<setup_wizard_screen*>(ui.ui->screen(screen_id::setup_first_game));
        if (screen == nullptr) throw std::logic_error("the wizard is not open");
        return *screen;
    }

    bool run_until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < end) {
            ui.frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Browse on a row, and frames until the dialog answered and no job runs.
    void browse(asset_slot slot) {
        const std::size_t before = zenity.calls().size();
        ui.click("Browse##" + std::to_string(slot));
        ASSERT_TRUE(run_until([&] { return zenity.calls().size() > before && !wizard().dialog_open(); }));
        ASSERT_TRUE(run_until([&] { return !wizard().busy(); }));
        ui.frame();
    }

    asset_state state_of(asset_slot slot) { return wizard().row(slot).value().state; }

    test::environment_guard environment;
    zenity_stand_in zenity;
    test::temp_folder files;
    boost::asio::thread_pool pool{2};
    asset_locator locator;
    test::headless_ui ui;
};

TEST_F(setup_screens, the_first_game_is_set_up_through_the_system_file_dialog) {
    const fs::path drive = files / "qrunos.img";
    fixtures::build_drive_image(test::game_drive_files(0, {.mean_file_bytes = 600})).write_to(drive);
    std::vector<fs::path> roms;
    for (std::size_t socket = 0; socket < 4; ++socket) {
        roms.push_back(files / ("rom" + std::to_string(socket) + ".bin"));
        test::write_text_file(roms.back(), test::first_game_rom(socket));
    }

    ui.ui->push_screen(1);
    ui.frame();
    ui.frame();
    ui.click("Next");
    ASSERT_EQ(wizard().page(), 2);

    // A chooser that fails: SDL's reason, the advice, and the typed path.
    zenity.answer({}, 5);
    browse(0);
    for (int i = 0; i < 3; ++i) ui.frame();
    const std::string error = wizard().error_text();
    EXPECT_NE(error.find("Could not run zenity: exit code 5"), std::string::npos) << error;
    EXPECT_NE(error.find("\"zenity\""), std::string::npos) << error;
    EXPECT_EQ(state_of(0), asset_state::none);
    ui.type_text("##Path", drive.string(), "Setup Error");
    ui.click("Use Path", "Setup Error");
    ASSERT_TRUE(run_until([&] { return !wizard().busy() && state_of(0) != asset_state::verifying; }));
    EXPECT_EQ(state_of(0), asset_state::valid);
    EXPECT_EQ(wizard().accepted_source(0), drive);
    EXPECT_NE(zenity.calls().back().find("--file-filter=CHD or Raw Hard Drive | *.chd *.raw *.bin"),
              std::string::npos)
        << zenity.calls().back();
    EXPECT_EQ(zenity.calls().back().find("--multiple"), std::string::npos);

    // A list of files: the four ROMs chosen in one dialog.
    zenity.answer(roms, 0);
    browse(1);
    EXPECT_NE(zenity.calls().back().find("--multiple"), std::string::npos) << zenity.calls().back();
    for (asset_slot slot : {1, 2, 3, 4}) EXPECT_EQ(state_of(slot), asset_state::valid) << slot;

    // zenity's cancel (one empty name) leaves the drive as it was.
    zenity.answer({}, 1);
    browse(0);
    EXPECT_EQ(state_of(0), asset_state::valid);
    EXPECT_EQ(wizard().accepted_source(0), drive);
    EXPECT_EQ(wizard().error_text(), "");

    // Storage, extraction, and the game recorded in the program's locator.
    ui.click("Next");
    ui.click("Next");
    ASSERT_TRUE(run_until([&] { return wizard().result() != 0; }));
    EXPECT_EQ(wizard().result(), 1) << wizard().failure_text();
    EXPECT_EQ(locator.first_game_folder_variant, 2);
    EXPECT_NE(locator.found_slot_mask & 1u, 0u);
    EXPECT_TRUE(fs::is_directory(files / "data" / "Tarvolt" / "qrunos"));
    EXPECT_TRUE(ui.settings->setup_complete_qor);
}

}  // namespace
}  // namespace tvl
