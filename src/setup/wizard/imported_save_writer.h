#pragma once

#include <filesystem>

namespace tvl {

struct save_data_import;

// Writes what the user kept of an imported save into the second game's save
// folders below `save_folder` ("qrunvx/PLAYERS" and "qrunvx/PHAN"): the kept
// profiles renumbered in import order, the score table with its player
// indices following them (or emptied), the team file and the ghost cars.
// Nothing is written when the import says to start from scratch. The import
// is emptied afterwards, also when writing fails. The profiles, fast times and
// team file go through the game's own saver: its file modes, never over a
// file that exists but cannot be read, and the three replaced as one set (a
// failure leaves the old three). Every ghost file is replaced atomically. A
// failure throws std::runtime_error saying why. The caller holds
// `import.lock`.
void write_imported_save_data(save_data_import& import, const std::filesystem::path& save_folder);

}  // namespace tvl
