/*
 * Builds the errors for bad data files, putting the file's path first in each message.
 */
#include "assets/asset_errors.h"

#include <fmt/format.h>

namespace tvl {

asset_format_error::asset_format_error(const std::filesystem::path& file, std::string_view problem)
    : std::runtime_error(fmt::format("{}: {}", file.string(), problem)), file_(file) {}

void throw_negative_count(const std::filesystem::path& file, std::string_view what, long long count)
{
    // A count of -3 for "nodes" reads "<path>: negative nodes (-3)".
    throw std::length_error(fmt::format("{}: negative {} ({:d})", file.string(), what, count));
}

}  // namespace tvl
