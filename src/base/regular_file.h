#pragma once

#include <filesystem>

namespace tvl {

// False for a path that is there but is no regular file: a named pipe, a
// device or a folder. Opening a named pipe to read waits for a writer, so a
// reader that checks this first cannot hang on one. A missing path is true:
// its open fails as usual.
bool is_regular_file_or_missing(const std::filesystem::path& path);

}  // namespace tvl
