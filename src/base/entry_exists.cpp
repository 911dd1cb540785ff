/*
 * Checks for an entry without following a final symbolic link, reporting errors as absence instead
 * of throwing.
 */
#include "base/entry_exists.h"

#include <system_error>

namespace tvl {

bool entry_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !ec;
}

}  // namespace tvl
