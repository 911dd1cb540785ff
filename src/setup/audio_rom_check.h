#pragma once

#include "setup/asset_slot.h"
#include "setup/setup_state.h"
#include "setup/validation_report.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tvl {

inline constexpr std::uint64_t audio_rom_size = 2097152;

// For one socket of the first game's sound board: its asset slot, the CRC-32
// of the first game's ROM and that of the predecessor game's ROM there.
struct audio_rom_checksum {
    asset_slot slot;
    std::uint32_t first_game_crc;
    std::uint32_t predecessor_crc;
};

// The four sockets, slots 1 to 4.
const std::array<audio_rom_checksum, 4>& audio_rom_checksums();

// Standard CRC-32 (as in ZIP).
std::uint32_t audio_rom_crc32(std::span<const std::uint8_t> data);
// CRC-32 of a file, read in 64 KiB pieces. Throws std::ios_base::failure
// when the file cannot be read.
std::uint32_t file_crc32(const std::filesystem::path& path);

// Sorts a checksum into its socket: records the source for the socket whose
// first-game checksum it is and returns that slot; else -1, posting the
// reason for `slot` (or for the predecessor ROM's socket) when `report_errors`.
// A socket whose row was cleared after the job of `report` began keeps the
// newer choice: the slot is still returned, but nothing is recorded.
asset_slot check_audio_rom_crc(setup_state& state, const validation_report& report, asset_slot slot,
                               bool report_errors,
                               std::optional<std::uint32_t> checksum,
                               const std::filesystem::path& source_path, const std::string& entry_name);

// A loose ROM file chosen for `slot`. True when it was recognised.
bool check_loose_audio_rom(setup_state& state, validation_report& report, asset_slot slot,
                           const std::filesystem::path& path);
// A ZIP archive chosen for `slot`: true when, with what is already recorded,
// all four sockets have a source. Marks the report succeeded or failed.
bool check_audio_rom_archive(setup_state& state, validation_report& report, asset_slot slot,
                             const std::filesystem::path& path);

}  // namespace tvl
