#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>

namespace tvl {

// Read-only view of a data file with every read checked against the file's
// size first, so a bad offset or count gives an error naming the file instead
// of a huge allocation or a short read. Failures throw std::ios_base::failure.
class binary_file {
public:
    explicit binary_file(const std::filesystem::path& path);

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }

    // True when [offset, offset + count) lies inside the file.
    bool holds(std::uint64_t offset, std::uint64_t count) const
    {
        return offset <= size_ && count <= size_ - offset;
    }

    // Throws unless [offset, offset + count) lies inside the file.
    void require(std::uint64_t offset, std::uint64_t count) const;

    void read(std::uint64_t offset, std::span<std::uint8_t> out);

private:
    std::filesystem::path path_;
    std::ifstream stream_;
    std::uint64_t size_ = 0;
};

// Little-endian field access over raw record bytes.
inline std::uint16_t load_u16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load_u32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int16_t load_i16(const std::uint8_t* p) { return static_cast<std::int16_t>(load_u16(p)); }
inline std::int32_t load_i32(const std::uint8_t* p) { return static_cast<std::int32_t>(load_u32(p)); }
inline float load_f32(const std::uint8_t* p)
{
    std::uint32_t bits = load_u32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace tvl
