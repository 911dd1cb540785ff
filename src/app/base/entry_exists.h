#pragma once

#include <filesystem>

namespace tvl {

// Whether anything stands at `path` (a dangling link counts; "logs/" finds a
// file named "logs"); a status that cannot be determined counts as nothing.
bool entry_exists(std::filesystem::path path);

}  // namespace tvl
