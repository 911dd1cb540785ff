/*
 * Checks a path's type without opening it, following symbolic links; a failed status query counts
 * as missing.
 */
#include "base/regular_file.h"

namespace tvl {

bool is_regular_file_or_missing(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
}

}  // namespace tvl
