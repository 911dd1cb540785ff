// Makes the stored form of the built-in "STATIC" textures: a zstd frame without
// its four magic bytes, bytes last to first, every bit inverted. Not part of
// the build; run by hand when the images change:
//   clang++ -std=c++20 -I tests tests/assets/make_builtin_textures.cpp -lzstd -o /tmp/mbt && /tmp/mbt
#include <cstdio>
#include <vector>

#include <zstd.h>

#include "assets/builtin_texture_images.h"

static void emit(const char* name, const std::vector<std::uint8_t>& image)
{
    std::vector<std::uint8_t> frame(ZSTD_compressBound(image.size()));
    std::size_t size = ZSTD_compress(frame.data(), frame.size(), image.data(), image.size(), 19);
    if (ZSTD_isError(size) || size < 4)
        return;
    std::printf("constexpr std::uint8_t %s[%zu] = {", name, size - 4);
    int column = 0;
    for (std::size_t k = size; k-- > 4;) {
        if (column++ % 16 == 0)
            std::printf("\n   ");
        std::printf(" 0x%02X,", static_cast<unsigned>(static_cast<std::uint8_t>(~frame[k])));
    }
    std::printf("\n};\n\n");
}

int main()
{
    emit("stored_dust", tvl::test::dust_image());
    emit("stored_white_fbalm", tvl::test::white_image());
}
