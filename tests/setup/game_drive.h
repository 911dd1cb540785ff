#pragma once

// Synthetic arcade drives holding every file a slot's extraction list names,
// with content that compresses about as well as real game data. Header-only:
// shared by the tests and the extraction benchmark.

#include "fixtures/drive_image_writer.h"
#include "setup/extraction_list.h"

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tvl::test {

// `length` bytes, runs of repeated bytes mixed with noise.
inline std::string game_file_content(std::size_t length, std::uint32_t seed) {
    std::string data(length, '\0');
    std::uint32_t state = seed * 2654435761u + 0x9e3779b9u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::size_t i = 0;
    while (i < length) {
        const std::uint32_t pick = next();
        const std::size_t run = std::min<std::size_t>(16 + (pick & 0x3f), length - i);
        if ((pick >> 28) < 7) {
            for (std::size_t k = 0; k < run; ++k) data[i + k] = static_cast<char>(next() >> 24);
        } else {
            std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(i), run, static_cast<char>(pick >> 20));
        }
        i += run;
    }
    return data;
}

struct game_drive_options {
    std::size_t mean_file_bytes = 3000;  // sizes vary from a quarter to 1.75 times this
    std::uint32_t seed = 1;
};

// Every file of the slot's list (optional ones too), plus what makes the
// drive recognisable as the slot's game.
inline std::vector<fixtures::drive_file> game_drive_files(std::int16_t slot, const game_drive_options& options = {}) {
    std::vector<fixtures::drive_file> files;
    if (slot == 8 || slot == 11) {
        files.push_back({"upd_vers", "1.00"});
        files.push_back({"game_version", "0.99"});
    } else if (slot == 9 || slot == 12) {
        files.push_back({"upd_vers", "1.00"});
        files.push_back({"game_version", "1.07"});
    }
    std::uint32_t n = options.seed * 7919u;
    for (const auto& entry : extraction_list_for_slot(slot)) {
        ++n;
        const std::size_t quarter = std::max<std::size_t>(options.mean_file_bytes / 4, 1);
        std::size_t size = quarter + (static_cast<std::size_t>(n * 2654435761u) % (6 * quarter));
        size = std::max<std::size_t>(size, entry.min_size);
        files.push_back({entry.name, game_file_content(size, n)});
    }
    return files;
}

// Writes the files of `files` that `slot`'s list names below `folder`, as
// the extraction should leave them.
inline void write_expected_files(const std::filesystem::path& folder, std::int16_t slot,
                                 const std::vector<fixtures::drive_file>& files) {
    const auto list = extraction_list_for_slot(slot);
    for (const auto& file : files) {
        const bool listed = std::any_of(list.begin(), list.end(), [&](const extraction_entry& e) {
            return e.name == file.path && file.data.size() >= std::max<std::uint32_t>(e.min_size, 1);
        });
        if (!listed) continue;
        const auto path = folder / file.path;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.exceptions(std::ios::badbit | std::ios::failbit);
        out.write(file.data.data(), static_cast<std::streamsize>(file.data.size()));
    }
}

// True when `diff -r` finds the two trees equal.
inline bool trees_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::string command = "diff -r -q '" + a.string() + "' '" + b.string() + "' >&2";
    return std::system(command.c_str()) == 0;
}

}  // namespace tvl::test
