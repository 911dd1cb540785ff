#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "assets/catalog_records.h"

namespace tvl {

struct catalog_name_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Catalogue name to the index of the first record of that name.
using catalog_name_map = std::unordered_map<std::string, std::int32_t, catalog_name_hash, std::equal_to<>>;

// Queries compare against the stored names on their first 15 bytes only.
inline std::string_view cut_catalog_name(std::string_view name)
{
    return name.substr(0, max_catalog_name_length);
}

inline std::int32_t find_catalog_name(const catalog_name_map& map, std::string_view name)
{
    auto it = map.find(cut_catalog_name(name));
    return it == map.end() ? -1 : it->second;
}

}  // namespace tvl
