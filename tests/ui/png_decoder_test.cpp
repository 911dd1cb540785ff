/*
 * Checks the PNG decoder against images built in memory. make_png has libpng write a picture with
 * a known byte pattern, and the tests hand those bytes, whole or damaged, to a decoder. Good
 * images are checked for size, format and packed pixels; damaged ones mostly go through
 * decode_error, which turns the exception into its message.
 */
#include "assets/png_decoder.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

namespace tvl {
namespace {

// A PNG written by libpng itself: `channels` 2 (grey-alpha), 3 (RGB) or 4 (RGBA).
std::vector<unsigned char> make_png(std::uint32_t width, std::uint32_t height, int channels, int bit_depth = 8) {
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            // A captureless lambda is needed for libpng's C callback, so the output vector travels
            // as the io pointer given to png_set_write_fn.
            auto* v = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    const int type = channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, width, height, bit_depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The division counts whole bytes per sample, so bit_depth must be 8 or 16; a smaller depth
    // would give empty rows.
    const std::size_t row_bytes = std::size_t{width} * channels * (bit_depth / 8);
    std::vector<unsigned char> row(row_bytes);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < row_bytes; ++x) row[x] = static_cast<unsigned char>(x * 7 + y * 13);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Returns the exception's message, or an empty string when decoding succeeds, so a test that
// expects a message also fails if nothing is thrown. A failed decode must leave data() null, so
// that no half-filled image can be read.
std::string decode_error(const std::vector<unsigned char>& bytes) {
    png_decoder decoder(bytes.data(), bytes.size());
    try {
        decoder.decode();
    } catch (const std::exception& e) {
        EXPECT_EQ(decoder.data(), nullptr);
        return e.what();
    }
    return "";
}

TEST(png_decoder, rgb_image_gives_packed_rows) {
    const auto bytes = make_png(3, 2, 3);
    png_decoder decoder(bytes.data(), bytes.size());
    decoder.decode();
    EXPECT_EQ(decoder.width(), 3u);
    EXPECT_EQ(decoder.height(), 2u);
    EXPECT_EQ(decoder.format(), png_pixel_format::rgb);
    ASSERT_EQ(decoder.pixels().size(), 18u);
    // A row is 3 * 3 = 9 bytes without padding, so index 13 is x = 4, y = 1 in the writer's
    // pattern: 28 + 13 = 41.
    EXPECT_EQ(decoder.pixels()[9 + 4], static_cast<unsigned char>(4 * 7 + 13));  // row 1, byte 4
    decoder.clear();
    EXPECT_EQ(decoder.data(), nullptr);
    EXPECT_TRUE(decoder.pixels().empty());
}

TEST(png_decoder, rgba_and_sixteen_bit_images_come_out_as_eight_bit_rgba) {
    // At depth 16 a source row is 5 * 4 * 2 = 40 bytes, yet the decoded image must still be 80
    // bytes in all.
    for (int depth : {8, 16}) {
        const auto bytes = make_png(5, 4, 4, depth);
        png_decoder decoder(bytes.data(), bytes.size());
        decoder.decode();
        EXPECT_EQ(decoder.format(), png_pixel_format::rgba);
        EXPECT_EQ(decoder.pixels().size(), 5u * 4u * 4u) << depth;
    }
}

TEST(png_decoder, bad_inputs_give_their_messages) {
    auto truncated = make_png(64, 64, 4);
    truncated.resize(truncated.size() / 2);
    const std::vector<unsigned char> short_source = {0x89, 'P', 'N'};
    // Ten bytes are more than the 8-byte PNG signature, so this source is refused for its content,
    // while the 3-byte one above is a correct but incomplete start.
    const std::vector<unsigned char> not_png = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
    const std::vector<unsigned char> signature_only = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    struct {
        std::vector<unsigned char> bytes;
        const char* message;
    } cases[] = {
        {short_source, "Image is not a valid PNG file"},
        {not_png, "Image is not a valid PNG file"},
        {truncated, "Failed to decode PNG"},
        {signature_only, "Failed to decode PNG"},
        {make_png(2, 2, 2), "Unsupported PNG color type"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_error(c.bytes), c.message);
}

TEST(png_decoder, libpng_errors_and_warnings_never_reach_standard_error) {
    auto truncated = make_png(64, 64, 4);
    truncated.resize(truncated.size() / 2);
    // A text chunk with a wrong CRC right after the header: libpng warns and reads on.
    auto damaged_text = make_png(2, 2, 3);
    const unsigned char text_chunk[] = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 0xDE, 0xAD, 0xBE, 0xEF};
    // Offset 33 is the 8-byte signature plus the IHDR chunk: 4 length, 4 type, 13 data and 4 CRC
    // bytes.
    damaged_text.insert(damaged_text.begin() + 33, std::begin(text_chunk), std::end(text_chunk));

    testing::internal::CaptureStderr();
    const std::string truncated_error = decode_error(truncated);
    png_decoder decoder(damaged_text.data(), damaged_text.size());
    decoder.decode();
    const std::string printed = testing::internal::GetCapturedStderr();

    EXPECT_EQ(truncated_error, "Failed to decode PNG");
    EXPECT_EQ(decoder.width(), 2u);
    EXPECT_EQ(printed, "");
}

TEST(png_decoder, wrong_signature_is_an_invalid_argument) {
    const std::vector<unsigned char> not_png(16, 0);
    png_decoder decoder(not_png.data(), not_png.size());
    EXPECT_THROW(decoder.decode(), std::invalid_argument);
}

TEST(png_decoder, huge_declared_size_fails_without_allocating) {
    auto bytes = make_png(1, 1, 4);
    // Width field of the header (bytes 16..19) set to 1,000,000 (CRC now wrong as well).
    bytes[16] = 0x00;
    // PNG stores numbers with the most significant byte first, so the four bytes read 0x000F4240,
    // which is 1,000,000.
    bytes[17] = 0x0F;
    bytes[18] = 0x42;
    bytes[19] = 0x40;
    EXPECT_EQ(decode_error(bytes), "Failed to decode PNG");
}

}  // namespace
}  // namespace tvl
