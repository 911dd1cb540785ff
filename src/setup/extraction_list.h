#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/data_folder_names.h"

namespace tvl {

// One file copied from a drive into a data folder.
struct extraction_entry {
    std::string name;           // relative to the drive's root and the data folder
    std::uint32_t min_size = 0; // smaller files are skipped as if absent
    std::uint8_t required = 1;  // 1: must be on the drive with a size above 0
};

using extraction_list = std::vector<extraction_entry>;

// The files of an asset slot's drive: slot 0 the first game, 6 the drone
// cars, 8 and 11 Halvern, 9 and 12 Kestine, 13 the audio ROMs; empty for any
// other slot. Sorted by name, except the audio ROM list.
extraction_list extraction_list_for_slot(std::int16_t slot);
// The second game's files for the Halvern (true) or Kestine edition.
extraction_list build_extract_list(bool halvern);
// The audio ROMs' file names in socket order (slots 1 to 4).
inline constexpr std::array<std::string_view, 4> audio_rom_names = {"audio.u62", "audio.u61", "audio.u53",
                                                                    "audio.u49"};
// The audio ROMs, in socket order.
extraction_list audio_rom_list();

}  // namespace tvl
