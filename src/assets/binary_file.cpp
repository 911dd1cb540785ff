/*
 * Opens a data file once, measures it by seeking to its end, and serves reads at absolute offsets
 * after checking each range against that size. The constructor tests the stream state by hand and
 * turns on stream exceptions last, which is why read() can rely on a failed seek or read to throw.
 */
#include "assets/binary_file.h"

#include <fmt/format.h>

namespace tvl {

binary_file::binary_file(const std::filesystem::path& path) : path_(path)
{
    std::error_code error;
    // The error_code overload keeps a failed status query from throwing filesystem_error, so it
    // ends in the same exception type as the other failures.
    if (!std::filesystem::is_regular_file(path, error))
        throw std::ios_base::failure(fmt::format("Cannot open \"{}\": not a file", path.string()));
    stream_.open(path, std::ios::binary);
    if (!stream_)
        throw std::ios_base::failure(fmt::format("Cannot open \"{}\"", path.string()));
    stream_.seekg(0, std::ios::end);
    auto end = stream_.tellg();
    if (!stream_ || end < 0)
        throw std::ios_base::failure(fmt::format("Cannot read \"{}\"", path.string()));
    size_ = static_cast<std::uint64_t>(end);
    stream_.exceptions(std::ios::badbit | std::ios::failbit | std::ios::eofbit);
}

void binary_file::require(std::uint64_t offset, std::uint64_t count) const
{
    if (!holds(offset, count))
        throw std::ios_base::failure(fmt::format(
            "\"{}\": {} bytes at offset {} run past the end of the file ({} bytes)", path_.string(),
            count, offset, size_));
}

void binary_file::read(std::uint64_t offset, std::span<std::uint8_t> out)
{
    require(offset, out.size());
    if (out.empty())
        return;
    try {
        stream_.seekg(static_cast<std::streamoff>(offset));
        stream_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    } catch (const std::ios_base::failure&) {
        // The error bits would otherwise stay set and make later reads fail too.
        stream_.clear();
        throw std::ios_base::failure(
            fmt::format("\"{}\": read of {} bytes at offset {} failed", path_.string(), out.size(), offset));
    }
}

}  // namespace tvl
