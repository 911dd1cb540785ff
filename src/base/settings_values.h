#pragma once

// Small readers of settings-file values shared by the settings code: a key
// whose value has another type than the one asked for reads as absent.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <toml.hpp>

#include "base/settings_document.h"

namespace tvl {

// The value under `key` when `table` is a table holding it, else null.
const settings_value* find_key(const settings_value& table, std::string_view key);

std::optional<bool> read_bool(const settings_value& table, std::string_view key);
std::optional<std::int64_t> read_integer(const settings_value& table, std::string_view key);
std::optional<std::string> read_string(const settings_value& table, std::string_view key);
// An integer or a float, as a double.
std::optional<double> read_number(const settings_value& table, std::string_view key);

// A number clamped to [low, high]; `fallback` when the key holds another type
// or a nan. Absent keys give nullopt.
std::optional<float> read_clamped(const settings_value& table, std::string_view key, float low, float high,
                                  float fallback);

// The low 32 bits of a file integer, as a signed value.
constexpr std::int32_t low_32_bits(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}
constexpr std::int16_t low_16_bits(std::int64_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(v)));
}

// A copy of the table under `key`, or an empty table when there is none.
settings_value copy_table(const settings_value& table, std::string_view key);
// An empty TOML table.
settings_value empty_table();

// Sets `key` of a table to a value in the writer's default style, keeping the
// comments of the value it replaces. (Plain assignment would keep the old
// value's style, such as a float's precision, and so could round the new value.)
void set_key(settings_value& table, std::string_view key, settings_value value);
void set_key(settings_value& table, std::string_view key, bool value);
void set_key(settings_value& table, std::string_view key, std::int64_t value);
void set_key(settings_value& table, std::string_view key, std::string value);
// A float member, written so that it reads back as the same float.
void set_float(settings_value& table, std::string_view key, float value);

// Gives every table that the file only implied ([a] implied by [a.b]) or wrote
// as dotted keys a header of its own, so that the keys added to it can be
// written out. Tables inside inline tables are left as they are.
void make_tables_explicit(settings_value& value);

// Erases `key` from a table (no-op when absent).
void erase_key(settings_value& table, std::string_view key);

// The double a float member is written as: its shortest decimal form, so that
// 0.95f is stored as 0.95 and reads back as the same float.
double float_for_file(float value);

}  // namespace tvl
