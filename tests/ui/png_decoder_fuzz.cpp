// Feeds arbitrary bytes to the PNG decoder: it must throw or decode, never crash.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "assets/png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tvl::png_decoder decoder(data, size);
    try {
        decoder.decode();
        const std::size_t channels = decoder.format() == tvl::png_pixel_format::rgb ? 3 : 4;
        if (decoder.pixels().size() != std::size_t{decoder.width()} * decoder.height() * channels) __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
