#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tvl {

enum class png_pixel_format : std::int32_t { none = -1, rgb = 0, rgba = 1 };

// Decodes a PNG held in memory into 8-bit RGB or RGBA rows, top row first.
// Only RGB and RGBA images are accepted. One thread at a time.
class png_decoder {
public:
    // The caller keeps the bytes alive while the decoder is used.
    png_decoder(const unsigned char* data, std::size_t size) : source_(data), source_size_(size) {}
    virtual ~png_decoder() = default;

    // Fills width, height, format and pixels, or throws: std::invalid_argument
    // "Image is not a valid PNG file" for a wrong signature, std::runtime_error
    // otherwise ("Failed to decode PNG", "Unsupported PNG color type", ...).
    virtual void decode();
    // Empties the pixels (keeping their storage).
    virtual void clear();

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    png_pixel_format format() const { return format_; }
    // Null until decoded.
    const unsigned char* data() const { return pixel_pointer_; }
    std::span<const unsigned char> pixels() const {
        return pixel_pointer_ ? std::span<const unsigned char>(pixels_) : std::span<const unsigned char>();
    }
    std::size_t row_bytes() const { return row_bytes_; }

    // Largest width or height accepted; larger images fail to decode.
    static constexpr std::uint32_t max_dimension = 16384;

private:
    const unsigned char* source_;
    std::size_t source_size_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    png_pixel_format format_ = png_pixel_format::none;
    std::size_t row_bytes_ = 0;
    std::vector<unsigned char> pixels_;
    const unsigned char* pixel_pointer_ = nullptr;
};

}  // namespace tvl
