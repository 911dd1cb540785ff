/*
 * Runs the Python script player_files.py through the shell to write fixture save folders and to
 * check or summarize saved ones, and lays a temporary save folder under a player-data object. The
 * fixture cases are written once per process into one shared folder, and each test object copies
 * its case from there, so tests can change their files freely. Objects returned by open call back
 * into the player_data_folder for the calendar and the ghost writer, so it must outlive them and
 * stay in place.
 */
#include "games/vennix/player_data_fixture.h"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "support/test_paths.h"

namespace fs = std::filesystem;

namespace tvl::test {

namespace {

// The pipe carries standard output alone, so callers add 2>&1 to catch Python tracebacks too. The
// status is what pclose returns, a wait status and not a plain exit code, so compare it with zero.
std::string run_and_capture(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    status = ::pclose(pipe);
    return output;
}

std::string script() { return fmt::format("{}/tests/games/vennix/player_files.py", source_dir().string()); }

}  // namespace

fs::path recording_ghost_writer::ensure_folder(const fs::path& save_folder) {
    const auto folder = save_folder / "qrunvx" / "PHAN";
    fs::create_directories(folder);
    return folder;
}

void recording_ghost_writer::write_empty(const fs::path& file) {
    written.push_back(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc);
}

const fs::path& python_fixture_cases() {
    static temp_folder folder;
    // If the writer fails, the exception leaves this static uninitialized, and the next call runs
    // the script again.
    static const bool written = [] {
        int status = 0;
        const auto output =
            run_and_capture(fmt::format("python3 '{}' write '{}' 2>&1", script(), folder.path().string()), status);
        if (status != 0) throw std::runtime_error("the fixture writer failed: " + output);
        return true;
    }();
    (void)written;
    return folder.path();
}

player_data_folder::player_data_folder(const std::string& fixture_case) {
    // Joining an empty name would give the shared folder itself and copy every case, so the copy
    // is skipped.
    if (!fixture_case.empty()) {
        const auto source = python_fixture_cases() / fixture_case;
        if (!fs::exists(source)) throw std::runtime_error("no fixture case " + fixture_case);
        fs::copy(source, folder_.path(), fs::copy_options::recursive);
    }
}

std::vector<std::uint8_t> player_data_folder::read(const std::string& name) const {
    // A file that cannot be opened reads as an empty vector, not as an error.
    std::ifstream in(file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::unique_ptr<player_data> player_data_folder::open(vennix_settings* settings) {
    player_data_services services;
    services.save_folder = folder_.path();
    // Read at each call, so a test can move calendar_minutes while the object is open.
    services.calendar_now = [this] { return calendar_minutes; };
    services.ghosts = &ghosts;
    services.settings = settings;
    return std::make_unique<player_data>(std::move(services));
}

std::string player_data_folder::check_saved_files(int expected_players, bool teams) const {
    std::string command = fmt::format("python3 '{}' check '{}'", script(), folder_.path().string());
    if (expected_players >= 0) command += fmt::format(" --players {}", expected_players);
    if (teams) command += " --teams";
    int status = 0;
    std::string output = run_and_capture(command + " 2>&1", status);
    // An empty report means success, so a checker that fails silently still has to return some
    // text.
    if (status != 0 && output.empty()) output = fmt::format("checker ended with status {}", status);
    return output;
}

std::string player_data_folder::summarize_saved_files() const {
    int status = 0;
    std::string output =
        run_and_capture(fmt::format("python3 '{}' summary '{}' 2>&1", script(), folder_.path().string()), status);
    if (status != 0) output += fmt::format("summary ended with status {}", status);
    return output;
}

}  // namespace tvl::test
