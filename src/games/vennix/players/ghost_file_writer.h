#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tvl {

// Ghost-car files larger than this are not read.
inline constexpr std::size_t ghost_file_max_bytes = 32u << 20;

// What the player data needs of the ghost-car code: its save folder and the
// empty recording that a reset of the records writes over every ghost file.
class ghost_file_writer {
public:
    virtual ~ghost_file_writer() = default;
    // The ghost-car folder ("PHAN") of the second game below the save folder,
    // created with its parents when missing.
    virtual std::filesystem::path ensure_folder(const std::filesystem::path& save_folder) = 0;
    // Writes a file holding one empty recording; a file that cannot be
    // written is skipped.
    virtual void write_empty(const std::filesystem::path& file) = 0;
};

// The ghost files a reset rewrites, in order: tracks 1-8, lap counts 0-9,
// and per pair the prefixes "phan", "tphan", "dev_phan", "dev_tphan".
std::vector<std::string> reset_ghost_file_names();

}  // namespace tvl
