/*
 * Maps setup slots, folder variants and slot masks to folders under the asset folder, and checks
 * on disk whether a slot's files are there. The lookups index fixed tables after a range check,
 * and the path functions only join names. asset_slot_files_present chooses what to test for each
 * slot; its tests go through exists_quietly, so a missing file gives false, not an exception.
 */
#include "setup/asset_slot.h"

#include "setup/extraction_list.h"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <system_error>

namespace tvl {

namespace {

// Data folder of each slot: 0 to 4 and 13 the first game's drive and audio
// ROMs, 5 its drone cars (no source of their own), 6 the predecessor game's
// drive, 7 to 9 the second game's drives, 10 to 12 delta files over 7 to 9.
constexpr std::array<std::string_view, asset_slot_count> slot_folders = {
    "qrunos", "qrunos", "qrunos", "qrunos", "qrunos", "unknown", "qrun",
    "qrunvx", "qrunvxh", "qrunvxk", "qrunvx", "qrunvxh", "qrunvxk", "qrunos",
};

constexpr std::array<std::string_view, 6> variant_folders = {"unknown", "qrun",    "qrunos",
                                                             "qrunvx",  "qrunvxh", "qrunvxk"};

// By folder variant 1 to 5: the slot of its drive.
constexpr std::array<asset_slot, 5> variant_drive_slots = {6, 0, 7, 8, 9};

bool exists_quietly(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // The type none means the status could not be determined, and counts as absent like not_found.
    // Links are followed, so a dangling one is absent too.
    return status.type() != std::filesystem::file_type::not_found &&
           status.type() != std::filesystem::file_type::none;
}

bool required_entries_present(const std::filesystem::path& folder, const extraction_list& list) {
    for (const auto& entry : list) {
        // Optional entries are skipped, so a list without required entries counts as present.
        if (entry.required != 0 && !exists_quietly(folder / entry.name)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string_view asset_slot_folder_name(asset_slot slot) {
    if (slot < 0 || slot >= asset_slot_count) {
        return "unknown";
    }
    return slot_folders[static_cast<std::size_t>(slot)];
}

std::string_view folder_variant_name(std::uint8_t variant) {
    return variant < variant_folders.size() ? variant_folders[variant] : variant_folders[0];
}

asset_slot variant_drive_slot(std::uint8_t variant) {
    return variant >= 1 && variant <= 5 ? variant_drive_slots[variant - 1] : asset_slot{-1};
}

std::uint32_t variant_slot_bit(std::uint8_t variant) {
    const asset_slot slot = variant_drive_slot(variant);
    // Slot 0 is a real drive, so the test is >= 0: variant 2 gives bit 0 (value 1), variant 3
    // gives slot 7 and 0x80.
    return slot >= 0 ? std::uint32_t{1} << slot : 0;
}

std::filesystem::path asset_slot_folder_path(const std::filesystem::path& base_folder, asset_slot slot) {
    return base_folder / asset_slot_folder_name(slot);
}

std::filesystem::path data_path(const data_folders& folders, const std::filesystem::path& relative,
                                std::uint8_t game) {
    std::uint8_t variant = 0;
    if (game == 1) {
        variant = folders.first_game_folder_variant;
    } else if (game == 2) {
        variant = folders.second_game_folder_variant;
    }
    // `relative` must not be absolute: joining an absolute path would drop the folders before it.
    return folders.asset_folder / folder_variant_name(variant) / relative;
}

bool asset_folder_exists(const std::filesystem::path& asset_folder, asset_slot slot) {
    std::error_code error;
    return std::filesystem::is_directory(asset_slot_folder_path(asset_folder, slot), error);
}

bool asset_slot_files_present(const std::filesystem::path& asset_folder, asset_slot slot) {
    const std::filesystem::path first_game = asset_folder / "qrunos";
    switch (slot) {
    case 0: {
        auto list = extraction_list_for_slot(slot);
        const auto roms = audio_rom_list();
        // The audio ROMs share this slot's folder and are required with the drive's files, so slot
        // 0 is absent while a required ROM is missing.
        list.insert(list.end(), roms.begin(), roms.end());
        return required_entries_present(asset_slot_folder_path(asset_folder, slot), list);
    }
    case 7:
    case 8:
    case 9:
        return required_entries_present(asset_slot_folder_path(asset_folder, slot),
                                        extraction_list_for_slot(slot));
    case 1:
    case 2:
    case 3:
    case 4:
        // Each of these slots is a single file: slot 1 is name 0, slot 4 is name 3.
        return exists_quietly(first_game / audio_rom_names[static_cast<std::size_t>(slot - 1)]);
    case 5:
        // The slot's own folder name is "unknown", so the files are looked up in the first game's
        // folder; all eight drones need both files.
        for (int n = 1; n <= 8; ++n) {
            const auto drone = first_game / fmt::format("CARS/DRONES/DRONE{:d}", n);
            if (!exists_quietly(drone / "objects.rom") || !exists_quietly(drone / "textures.rom")) {
                return false;
            }
        }
        return true;
    case 13:
        return required_entries_present(first_game, audio_rom_list());
    default:
        // Slots 6 and 10 to 12, and numbers outside the table, are answered without looking at the
        // disk.
        return false;
    }
}

slot_list slots_from_mask(std::uint32_t mask) {
    slot_list slots;
    const int count = std::popcount(mask);
    // Two slots fit in the list's inline storage, so memory is reserved only for more.
    if (count > 2) {
        slots.reserve(static_cast<std::size_t>(count));
    }
    // Mask 0x81 gives slots 0 and 7. Bits from 14 up are listed too, though they have no entry in
    // the slot table.
    for (asset_slot slot = 0; slot < 32; ++slot) {
        if (mask & (std::uint32_t{1} << slot)) {
            slots.push_back(slot);
        }
    }
    return slots;
}

}  // namespace tvl
