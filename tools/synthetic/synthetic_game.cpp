/*
 * Builds a game's drive in memory and writes it out as a disk image with its side files. Names
 * work both ways: text selects a kind, and the kind's name becomes the image's file name. The raw
 * image goes to disk first, is converted to CHD on request, and the side files follow beside it.
 */
#include "synthetic/synthetic_game.h"

#include "fixtures/chd_tool.h"
#include "fixtures/byte_writer.h"
#include "synthetic/game_compositions.h"

#include <stdexcept>

namespace tvl::synthetic {

namespace {

// Indexed by the enum's numeric value, so the order must match game_kind's.
constexpr std::array<std::string_view, 4> kind_names = {"ostrel", "ostrel-drones", "vennix-halvern",
                                                        "vennix-kestine"};

}  // namespace

std::string_view game_kind_name(game_kind kind) { return kind_names[static_cast<std::size_t>(kind)]; }

// The match is exact and case-sensitive: "Ostrel" gives nullopt.
std::optional<game_kind> game_kind_from_name(std::string_view name) {
    for (const game_kind kind : all_game_kinds) {
        if (game_kind_name(kind) == name) return kind;
    }
    return std::nullopt;
}

game_content compose_game(game_kind kind) {
    drive_contents drive;
    switch (kind) {
    case game_kind::ostrel: compose_ostrel(drive); break;
    case game_kind::ostrel_drones: compose_ostrel_drones(drive); break;
    case game_kind::vennix_halvern: compose_vennix(drive, true); break;
    case game_kind::vennix_kestine: compose_vennix(drive, false); break;
    }
    return drive.take();
}

written_game write_game(game_kind kind, const std::filesystem::path& folder, bool chd) {
    const game_content content = compose_game(kind);
    std::filesystem::create_directories(folder);
    written_game written;
    const std::string name(game_kind_name(kind));
    const fixtures::drive_image image = fixtures::build_drive_image(content.drive);
    // Counts the raw image, even when only the smaller or larger CHD stays on disk.
    written.drive_bytes = image.bytes.size();
    const auto raw = folder / (name + std::string(raw_drive_extension));
    image.write_to(raw);
    if (chd) {
        written.drive = folder / (name + std::string(chd_drive_extension));
        // Conversion reads the raw file from disk, so removal must wait until it returns; an
        // exception here leaves the raw file behind.
        fixtures::create_chd(raw, written.drive, "zlib");
        std::filesystem::remove(raw);
    } else {
        written.drive = raw;
    }
    for (const side_file& file : content.beside) {
        const auto path = folder / file.name;
        fixtures::write_bytes(path, file.bytes);
        written.beside.push_back(path);
    }
    return written;
}

}  // namespace tvl::synthetic
