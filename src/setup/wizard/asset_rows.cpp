/*
 * Holds the constant tables of files the user can supply and answers lookups in them.
 * asset_rows_for picks a table by game and variant, find_asset_row searches that table for a slot,
 * and prerequisite_bits_of turns a slot into the bit form used by a row's prerequisites. The
 * tables are constexpr and last as long as the program, so the spans and row pointers handed out
 * stay valid without a lock.
 */
#include "setup/wizard/asset_rows.h"

#include <array>

#include "setup/extraction_list.h"

namespace tvl {

namespace {

constexpr dialog_filter drive_filters[] = {
    {"CHD or Raw Hard Drive", "chd;raw;bin"},
    {"All Files", "*"},
};
constexpr dialog_filter audio_rom_filters[] = {
    {"Audio ROMs", "u62;u61;u53;u49"},
    {"ZIP File", "zip"},
};
constexpr dialog_filter delta_filters[] = {
    {"MAME delta CHD", "dif"},
};

constexpr std::string_view drive_text = " CHD or raw hard drive dump";
constexpr std::string_view rom_text = " binary ROM dump";
constexpr std::string_view delta_text = " MAME delta CHD";

constexpr std::array<setup_asset_row, 6> first_game_rows = {{
    {"qrunos", drive_text, 1, 0, 0, 0, drive_filters},
    {audio_rom_names[0], rom_text, 1, 1, 1, 0, audio_rom_filters},
    {audio_rom_names[1], rom_text, 1, 1, 2, 0, audio_rom_filters},
    {audio_rom_names[2], rom_text, 1, 1, 3, 0, audio_rom_filters},
    {audio_rom_names[3], rom_text, 1, 1, 4, 0, audio_rom_filters},
    {"qrun", drive_text, 0, 0, 6, 0, drive_filters},
}};

// The delta file in slot 11 names bit 8, the drive of slot 8, so its Browse button stays disabled
// until that drive is valid.
constexpr std::array<setup_asset_row, 2> halvern_rows = {{
    {"qrunvxh", drive_text, 1, 0, 8, 0, drive_filters},
    {"qrunvxh.dif", delta_text, 0, 0, 11, 1u << 8, delta_filters},
}};

constexpr std::array<setup_asset_row, 2> kestine_rows = {{
    {"qrunvxk", drive_text, 1, 0, 9, 0, drive_filters},
    {"qrunvxk.dif", delta_text, 0, 0, 12, 1u << 9, delta_filters},
}};

}  // namespace

std::span<const setup_asset_row> asset_rows_for(std::uint8_t game, std::uint8_t variant) {
    if (game == 1) {
        return first_game_rows;
    }
    if (game == 2 && variant == variant_halvern) {
        return halvern_rows;
    }
    if (game == 2 && variant == variant_kestine) {
        return kestine_rows;
    }
    return {};
}

std::uint32_t prerequisite_bits_of(asset_slot slot) {
    if (slot == 13) {
        return 0x1E;
    }
    // The range test keeps the shift defined: slot 8 gives 256, while -1 or 32 gives 0, which
    // matches no prerequisite.
    return slot >= 0 && slot < 32 ? std::uint32_t{1} << slot : 0;
}

const setup_asset_row* find_asset_row(std::uint8_t game, std::uint8_t variant, asset_slot slot) {
    for (const setup_asset_row& row : asset_rows_for(game, variant)) {
        if (row.slot == slot) return &row;
    }
    return nullptr;
}

}  // namespace tvl
