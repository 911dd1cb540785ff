/*
 * Loads a bounded prefix of a file into memory, and tells a missing path, which is silent, from
 * one that is present but unusable, which is logged.
 */
#include "games/vennix/race/byte_cursor.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace tvl {

std::optional<std::vector<std::uint8_t>> read_track_file(const std::filesystem::path& path, std::size_t max_bytes) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return std::nullopt;
    if (!std::filesystem::is_regular_file(status)) {
        spdlog::error("Assets: \"{}\" is not a file; it is not read", path.string());
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    const auto size = std::filesystem::file_size(path, error);
    if (!in || error) {
        spdlog::error("Assets: \"{}\" cannot be read", path.string());
        return std::nullopt;
    }
    // The smaller value is picked in the wide type first, so the narrowing cast loses no bits.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(size, max_bytes)));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that stops early leaves zeros at the end; this trims them.
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return bytes;
}

}  // namespace tvl
