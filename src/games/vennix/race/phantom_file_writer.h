#pragma once

#include "games/vennix/players/ghost_file_writer.h"

namespace tvl {

// The player data's ghost-car writer: the "PHAN" folder and empty ghost-car
// files in the format the race reads.
class phantom_file_writer final : public ghost_file_writer {
public:
    std::filesystem::path ensure_folder(const std::filesystem::path& save_folder) override;
    // A file that cannot be written is logged and skipped.
    void write_empty(const std::filesystem::path& file) override;
};

// The one the second game's session hands its player data.
phantom_file_writer& vennix_phantom_files();

}  // namespace tvl
