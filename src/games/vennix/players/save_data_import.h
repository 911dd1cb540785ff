#pragma once

#include "games/vennix/players/profile_store.h"
#include "games/vennix/players/save_file_formats.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tvl {

// Files taken from a drive, by drive path ("PLAYERS/players.rwm").
using save_file_map = std::unordered_map<std::string, std::vector<std::uint8_t>>;

using score_table_copy = std::array<std::uint8_t, vennix_save::score_table_bytes>;

// The second game's save data imported from an arcade drive, waiting for the
// user's choice of profiles and for the asset setup to write it. A validation
// job refills it on a worker thread while the launcher's screens read and
// edit it on the main thread: every user holds `lock` while touching it.
struct save_data_import {
    mutable std::mutex lock;
    std::filesystem::path save_folder;  // where the asset setup writes the kept data
    bool factory_reset = false;         // start from scratch instead of importing

    profile_store profiles;
    // Import index to the index in the written players.rwm; filled by the
    // asset setup as it writes the kept profiles.
    std::unordered_map<std::size_t, std::size_t> remap;
    std::uint8_t scores_version = 0;
    bool import_scores = true;  // retain fast times; set again by clear
    // The drive's score table: all zero when the file did not check out;
    // null when the drive had no scores.rwm.
    std::unique_ptr<score_table_copy> scores_copy;
    bool ghost_option = true;  // retain ghost cars; clear leaves it
    std::unordered_map<std::string, std::vector<std::uint8_t>> ghost_files;  // by bare file name
    std::vector<std::uint8_t> teams_copy;

    void clear();
};

// Reads the drive's players.rwm, scores.rwm, teams.rwm and ghost-car files
// into `state`. The files are untrusted: counts are bounded by the bytes
// present and a file that cannot be used is skipped. Returns what was
// skipped or cut, one text each (also logged); missing files are not named.
std::vector<std::string> import_save_data(save_data_import& state, const save_file_map& files);

}  // namespace tvl
