/*
 * Looks up the entry itself without following links, first stripping a trailing slash that would
 * make a plain file's lookup fail.
 */
#include "app/base/entry_exists.h"

#include <system_error>

namespace tvl {

bool entry_exists(std::filesystem::path path) {
    if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec)) && !ec;
}

}  // namespace tvl
