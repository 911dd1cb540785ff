#pragma once

#include "setup/asset_slot.h"
#include "setup/chd_image.h"
#include "setup/drivefs_reader.h"
#include "setup/setup_state.h"
#include "setup/validation_report.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvl {

// Games a drive can hold, named by the asset slot of their drive.
inline constexpr asset_slot detected_first_game = 0;
inline constexpr asset_slot detected_predecessor = 6;
inline constexpr asset_slot detected_second_game = 7;
inline constexpr asset_slot detected_halvern = 8;
inline constexpr asset_slot detected_kestine = 9;
inline constexpr asset_slot detected_unknown = -1;

// The slot whose game `slot` serves (ROMs and deltas), or -1.
asset_slot base_slot(asset_slot slot);
// The game a file chosen for `slot` must hold: its base slot, else itself.
asset_slot expected_game(asset_slot slot);
// Title number 1 to 5 of a detected game, 0 for none.
std::uint8_t game_title_number(asset_slot game);
// The title of a title number, empty for 0 or an unknown number.
std::string_view game_title(std::uint8_t title_number);

// The first four bytes of the named file when they read as a version
// ("d.dd"); nothing when the file is absent, short or otherwise.
std::optional<std::string> read_version_file(drivefs_reader& reader, std::string_view name);

// Which game the mounted drive holds (one of the detected_ values).
asset_slot detect_game(drivefs_reader& reader);

// The largest save file taken from a drive. The largest real ones, ghost-car
// files of eight full recordings, stay near 4.3 MB; a larger size is damage
// and is refused with the reader's "Invalid read range requested".
inline constexpr std::uint32_t save_file_size_limit = 8u << 20;

struct save_file_entry {
    std::string path;
    std::uint32_t min_size = 0;
};
// The second game's player files and ghost cars, sorted by drive path.
std::vector<save_file_entry> save_file_list();

// Mounts the drive (the given image, a CHD in the program, else
// `source_path` opened as a raw image), checks that it holds the game `slot`
// expects with every required file, and records it as the slot's source.
// True when accepted; the verdict and texts go to `report` and the result
// queue of `state`.
bool identify_game_edition(setup_state& state, validation_report& report, asset_slot slot,
                           const std::filesystem::path& source_path,
                           std::unique_ptr<disk_image> image = nullptr);

}  // namespace tvl
