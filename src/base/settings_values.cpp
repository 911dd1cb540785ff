/*
 * Gives the settings code typed access to single keys of a parsed TOML table and builds the values
 * it writes back. The readers go through find_key, so an absent key and a non-table parent look
 * the same to them. The setters funnel into the set_key overload that takes a whole value, which
 * replaces the entry but carries its comments over. Floats pass through float_for_file first, so
 * the file shows short decimals.
 */
#include "base/settings_values.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace tvl {

// The result points into the table's own storage, so use it before adding or erasing keys there.
const settings_value* find_key(const settings_value& table, std::string_view key) {
    if (!table.is_table()) return nullptr;
    const auto& entries = table.as_table();
    auto it = entries.find(std::string(key));
    return it == entries.end() ? nullptr : &it->second;
}

std::optional<bool> read_bool(const settings_value& table, std::string_view key) {
    const settings_value* v = find_key(table, key);
    if (v && v->is_boolean()) return v->as_boolean();
    return std::nullopt;
}

std::optional<std::int64_t> read_integer(const settings_value& table, std::string_view key) {
    const settings_value* v = find_key(table, key);
    if (v && v->is_integer()) return v->as_integer();
    return std::nullopt;
}

std::optional<std::string> read_string(const settings_value& table, std::string_view key) {
    const settings_value* v = find_key(table, key);
    if (v && v->is_string()) return v->as_string();
    return std::nullopt;
}

std::optional<double> read_number(const settings_value& table, std::string_view key) {
    const settings_value* v = find_key(table, key);
    if (!v) return std::nullopt;
    if (v->is_integer()) return static_cast<double>(v->as_integer());
    if (v->is_floating()) return v->as_floating();
    return std::nullopt;
}

std::optional<float> read_clamped(const settings_value& table, std::string_view key, float low, float high,
                                  float fallback) {
    // Absence is told apart from a bad value here: nullopt lets the caller keep what it has, while
    // a present but unusable value becomes the fallback.
    if (!find_key(table, key)) return std::nullopt;
    std::optional<double> number = read_number(table, key);
    // A nan passes every comparison; treat it like a value of the wrong type.
    if (!number || std::isnan(*number)) return fallback;
    // Compared as doubles, so a value beyond the float range is clamped, not converted.
    if (*number < low) return low;
    // Infinities end at the bounds too: with a range of 0 to 1, -inf gives 0 and inf gives 1.
    return *number < high ? static_cast<float>(*number) : high;
}

settings_value empty_table() { return settings_value(settings_value::table_type{}); }

settings_value copy_table(const settings_value& table, std::string_view key) {
    const settings_value* v = find_key(table, key);
    if (v && v->is_table()) return *v;
    return empty_table();
}

void set_key(settings_value& table, std::string_view key, settings_value value) {
    auto& entries = table.as_table();
    const std::string name(key);
    // The old comments must be taken before the assignment below overwrites the entry that holds
    // them.
    if (auto it = entries.find(name); it != entries.end()) value.comments() = it->second.comments();
    entries[name] = std::move(value);
}

void set_key(settings_value& table, std::string_view key, bool value) { set_key(table, key, settings_value(value)); }

void set_key(settings_value& table, std::string_view key, std::int64_t value) {
    set_key(table, key, settings_value(value));
}

void set_key(settings_value& table, std::string_view key, std::string value) {
    set_key(table, key, settings_value(std::move(value)));
}

void set_float(settings_value& table, std::string_view key, float value) {
    settings_value v(float_for_file(value));
    // Nine significant digits always carry a float's shortest form.
    v.as_floating_fmt().fmt = toml::floating_format::defaultfloat;
    // For 0.95f the value is already 0.95 here and prints as such; a plain widening would print
    // 0.949999988 at this precision.
    v.as_floating_fmt().prec = 9;
    set_key(table, key, std::move(v));
}

void make_tables_explicit(settings_value& value) {
    if (value.is_array()) {
        for (settings_value& element : value.as_array()) make_tables_explicit(element);
        return;
    }
    if (!value.is_table()) return;
    // A reference, so assigning to it below changes the table's own format.
    auto& fmt = value.as_table_fmt().fmt;
    // Stops before the children are visited, since a table inside an inline table cannot have a
    // header.
    if (fmt == toml::table_format::oneline || fmt == toml::table_format::multiline_oneline) return;
    if (fmt == toml::table_format::implicit || fmt == toml::table_format::dotted) fmt = toml::table_format::multiline;
    for (auto& [key, child] : value.as_table()) make_tables_explicit(child);
}

void erase_key(settings_value& table, std::string_view key) {
    if (table.is_table()) table.as_table().erase(std::string(key));
}

double float_for_file(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    char text[32];
    // Without a precision argument, to_chars writes the fewest digits that read back as this
    // float. Parsing them as a double gives the double nearest to that short decimal, not the
    // float's exact value.
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec != std::errc()) return static_cast<double>(value);
    double widened = 0.0;
    std::from_chars(text, end, widened);
    return widened;
}

}  // namespace tvl
