#pragma once

// Complete synthetic games: for each game and edition a drive image holding
// every file the game reads, in the formats the game expects, with small
// content that agrees across files (one ring track whose road, drone paths,
// checkpoints and scenery describe the same loop), plus the files a user keeps
// beside the drive (the first game's audio ROMs). They stand in for the arcade
// data, which is not available to the project's developers or its tests.

#include "fixtures/drive_image_writer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvl::synthetic {

enum class game_kind { ostrel, ostrel_drones, vennix_halvern, vennix_kestine };

inline constexpr std::array<game_kind, 4> all_game_kinds = {game_kind::ostrel, game_kind::ostrel_drones,
                                                             game_kind::vennix_halvern, game_kind::vennix_kestine};

// "ostrel", "ostrel-drones", "vennix-halvern", "vennix-kestine".
std::string_view game_kind_name(game_kind kind);
std::optional<game_kind> game_kind_from_name(std::string_view name);

// The drive image's file extensions, raw and compressed: both are shown by the
// setup wizard's file chooser under its default drive filter.
inline constexpr std::string_view raw_drive_extension = ".raw";
inline constexpr std::string_view chd_drive_extension = ".chd";

// A file written beside the drive image.
struct side_file {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// What one synthetic game consists of, in memory.
struct game_content {
    std::vector<fixtures::drive_file> drive;  // the drive's files, by drive path
    std::vector<side_file> beside;
};

game_content compose_game(game_kind kind);

struct written_game {
    std::filesystem::path drive;  // FOLDER/<name>.raw, or .chd
    std::vector<std::filesystem::path> beside;
    std::uint64_t drive_bytes = 0;  // the raw image's size
};

// Composes the game and writes it into `folder` (made when missing): the
// drive image as a raw image, or compressed into a CHD when `chd` is set
// (through chdman), and the side files. Throws std::runtime_error on failure.
written_game write_game(game_kind kind, const std::filesystem::path& folder, bool chd);

}  // namespace tvl::synthetic
