#pragma once

#include "games/vennix/players/ghost_file_writer.h"
#include "games/vennix/players/player_data.h"
#include "support/temp_folder.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tvl::test {

// Records the ghost files a reset would write, creating each one empty.
class recording_ghost_writer : public ghost_file_writer {
public:
    std::filesystem::path ensure_folder(const std::filesystem::path& save_folder) override;
    void write_empty(const std::filesystem::path& file) override;

    std::vector<std::filesystem::path> written;
};

// A save folder for one test, optionally filled with a case of the Python
// fixture writer (player_files.py), and a player-data object over it with a
// fixed calendar and a recording ghost writer.
class player_data_folder {
public:
    // Empty when `fixture_case` is empty.
    explicit player_data_folder(const std::string& fixture_case = {});

    const std::filesystem::path& save_folder() const { return folder_.path(); }
    std::filesystem::path players_folder() const { return folder_.path() / "qrunvx" / "PLAYERS"; }
    std::filesystem::path file(const std::string& name) const { return players_folder() / name; }
    std::vector<std::uint8_t> read(const std::string& name) const;
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

    // A new player-data object, as a new run of the program would have.
    std::unique_ptr<player_data> open(vennix_settings* settings = nullptr);

    // Runs the Python checker over the saved files; returns its report,
    // empty when every file checks out.
    std::string check_saved_files(int expected_players = -1, bool teams = false) const;
    // The Python reader's summary of the saved files: a line per profile
    // ("player NAME races N mileage M") and "scores N" used fast-time entries.
    std::string summarize_saved_files() const;

    std::uint32_t calendar_minutes = 12'345'678;
    recording_ghost_writer ghosts;

private:
    temp_folder folder_;
};

// The folder holding every case of the Python fixture writer, made once.
const std::filesystem::path& python_fixture_cases();

}  // namespace tvl::test
