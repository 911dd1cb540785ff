/*
 * Turns PNG bytes in memory into tightly packed RGBA pixels, and pairs of such images into a
 * two-level texture.
 */
#include "render/png_texture.h"

#include <cstring>
#include <stdexcept>

#include "assets/png_decoder.h"

namespace tvl {

rgba_image decode_png_rgba(std::span<const unsigned char> png) {
    png_decoder decoder(png.data(), png.size());
    decoder.decode();
    const std::size_t channels = decoder.format() == png_pixel_format::rgba ? 4 : 3;
    if (decoder.format() == png_pixel_format::none) throw std::runtime_error("Unsupported PNG color type");
    rgba_image image;
    image.width = decoder.width();
    image.height = decoder.height();
    const std::size_t row_bytes = decoder.row_bytes();
    std::span<const unsigned char> pixels = decoder.pixels();
    // Rows may be longer than width * channels, since the copy steps by row_bytes, but never
    // shorter. Together the two tests keep every read below inside the decoder's pixels.
    if (row_bytes < image.width * channels || pixels.size() < row_bytes * image.height) {
        throw std::runtime_error("Failed to decode PNG");
    }
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const unsigned char* row = pixels.data() + y * row_bytes;
        std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * image.width * 4;
        // For RGB, pixel x = 2 copies source bytes 6 to 8 to output bytes 8 to 10, and byte 11
        // becomes 255. For RGBA the copy brings its own alpha.
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::memcpy(out + x * 4, row + x * channels, channels);
            if (channels == 3) out[x * 4 + 3] = 255;
        }
    }
    return image;
}

std::unique_ptr<gpu_texture> create_texture_from_png(const vulkan_device& device, sampler_cache& samplers,
                                                     std::span<const unsigned char> first,
                                                     std::span<const unsigned char> second) {
    // Both images are decoded before any texture is made, so a bad second PNG throws without
    // leaving a half-built one.
    rgba_image level0 = decode_png_rgba(first);
    rgba_image level1 = decode_png_rgba(second);
    return create_texture_from_rgba(device, samplers, level0, level1);
}

}  // namespace tvl
