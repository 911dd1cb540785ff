#pragma once

#include "setup/asset_slot.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace tvl {

// State of one row of the asset table; the numbers are those the setup jobs
// post in their result records.
enum class asset_state : std::uint8_t { none = 0, invalid = 1, verifying = 2, valid = 3 };

// One filter of the open-file dialog: a display name and extensions
// separated by semicolons ("*" for all files). Both texts live as long as
// the program.
struct dialog_filter {
    const char* name;
    const char* pattern;
};

// One row of an asset table: a file the user can supply for an asset slot.
struct setup_asset_row {
    std::string_view name;
    std::string_view description;
    std::uint8_t required = 0;    // extraction cannot start without it
    std::uint8_t allow_many = 0;  // the dialog accepts several files at once
    asset_slot slot = 0;
    std::uint32_t prerequisites = 0;  // slots whose rows must be valid before Browse is enabled
    std::span<const dialog_filter> filters;
};

// Variants of the games as the wizard numbers them (those of the folder
// variants): the first game, and the second game's two editions.
inline constexpr std::uint8_t variant_first_game = 2;
inline constexpr std::uint8_t variant_halvern = 4;
inline constexpr std::uint8_t variant_kestine = 5;

// The rows of the current table: the first game's (game 1), the Halvern or
// Kestine table (game 2 with variant 4 or 5); none otherwise.
std::span<const setup_asset_row> asset_rows_for(std::uint8_t game, std::uint8_t variant);

// The row of `slot` in the current table; null when it has none.
const setup_asset_row* find_asset_row(std::uint8_t game, std::uint8_t variant, asset_slot slot);

// The prerequisite bits that name `slot`: its own bit; for slot 13 (the four
// ROMs as one asset) the bits of slots 1 to 4.
std::uint32_t prerequisite_bits_of(asset_slot slot);

}  // namespace tvl
