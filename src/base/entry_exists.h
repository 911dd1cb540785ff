#pragma once

#include <filesystem>

namespace tvl {

// Whether anything stands at `path` (a dangling link counts); a status that
// cannot be determined counts as nothing.
bool entry_exists(const std::filesystem::path& path);

}  // namespace tvl
