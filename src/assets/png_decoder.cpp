/*
 * Turns a PNG held in memory into tightly packed 8-bit rows by driving libpng through callbacks.
 * libpng pulls its input from a cursor over the caller's bytes, and its errors jump back into
 * decode, which frees libpng's structures and throws. Refusals made by decode itself are recorded
 * as an outcome first and thrown only after the same release. The pixel pointer is set last, so it
 * marks a finished decode.
 */
#include "assets/png_decoder.h"

#include <csetjmp>
#include <cstring>
#include <stdexcept>

#include <png.h>

namespace tvl {
namespace {

// The offset never passes the size, because read_from_memory refuses a larger request; that keeps
// its subtraction from wrapping below zero.
struct memory_reader {
    const unsigned char* data;
    std::size_t size;
    std::size_t offset;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<memory_reader*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below runs only when all the requested bytes exist.
    if (count > reader->size - reader->offset) png_error(png, "Expected more data than was available");
    std::memcpy(out, reader->data + reader->offset, count);
    reader->offset += count;
}

// libpng's own handlers print to standard error; the decoder reports through
// its exceptions instead. An error must not return: back to decode's setjmp.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Warnings are dropped and decoding goes on.
void on_png_warning(png_structp, png_const_charp) {}

// Ends of decoding that are not errors of libpng itself.
enum class decode_outcome { ok, bad_header, unsupported_colour, too_large, libpng_error };

}  // namespace

void png_decoder::decode() {
    // The size test comes first because the signature check reads 8 bytes.
    if (!source_ || source_size_ < 8 || png_sig_cmp(source_, 0, 8) != 0)
        throw std::invalid_argument("Image is not a valid PNG file");

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
    if (!png) throw std::runtime_error("Failed to create PNG read struct");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::runtime_error("Failed to create PNG info struct");
    }

    memory_reader reader{source_, source_size_, 0};
    // Only plain values live between setjmp and the end of libpng's use, so a
    // longjmp out of libpng skips no destructor.
    volatile decode_outcome outcome = decode_outcome::ok;
    // libpng errors from here on land in this branch, including a width or height above the limit.
    // Rows already written are dropped.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        clear();
        throw std::runtime_error("Failed to decode PNG");
    }
    png_set_read_fn(png, &reader, read_from_memory);
    png_set_user_limits(png, max_dimension, max_dimension);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    if (png_get_IHDR(png, info, &width, &height, &bit_depth, &colour_type, nullptr, nullptr, nullptr) == 0) {
        outcome = decode_outcome::bad_header;
    } else if (colour_type != PNG_COLOR_TYPE_RGB && colour_type != PNG_COLOR_TYPE_RGBA) {
        outcome = decode_outcome::unsupported_colour;
    } else {
        // The transformations must be requested before png_read_update_info, which works out the
        // row size from them.
        png_set_expand(png);
        png_set_strip_16(png);  // always 8 bits per channel
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const std::size_t row_length = png_get_rowbytes(png, info);
        const std::size_t channels = png_get_channels(png, info);
        if (row_length != static_cast<std::size_t>(width) * channels || (channels != 3 && channels != 4)) {
            outcome = decode_outcome::unsupported_colour;
        } else {
            // At the largest accepted size, 16384 by 16384 with 4 channels, this is 1 GiB.
            pixels_.resize(row_length * height);
            // An interlaced image takes 7 passes, others take 1. Each pass goes over the same rows
            // and adds to what earlier passes left there, so the buffer must stay untouched
            // between passes.
            for (int pass = 0; pass < passes; ++pass)
                for (png_uint_32 row = 0; row < height; ++row)
                    png_read_row(png, pixels_.data() + row * row_length, nullptr);
            png_read_end(png, nullptr);
            width_ = width;
            height_ = height;
            row_bytes_ = row_length;
            format_ = colour_type == PNG_COLOR_TYPE_RGB ? png_pixel_format::rgb : png_pixel_format::rgba;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);

    switch (outcome) {
    case decode_outcome::ok:
        pixel_pointer_ = pixels_.data();
        return;
    case decode_outcome::bad_header: throw std::runtime_error("Failed to get PNG header information");
    case decode_outcome::unsupported_colour: throw std::runtime_error("Unsupported PNG color type");
    default: throw std::runtime_error("Failed to decode PNG");
    }
}

// Width, height, format and row size keep their values; the null pointer is what makes data() and
// pixels() report nothing.
void png_decoder::clear() {
    pixels_.clear();
    pixel_pointer_ = nullptr;
}

}  // namespace tvl
