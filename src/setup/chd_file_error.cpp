/*
 * Turns the CHD library's error numbers into fixed user-facing texts and wraps them in an
 * exception that carries both.
 */
#include "setup/chd_file_error.h"

#include <array>
#include <string>

namespace tvl {

namespace {

// Indexed by the CHD library's error number; 0 and 1 are never shown.
constexpr std::array<std::string_view, 28> chd_error_texts = {
    "CHD Unexpected error",
    "CHD Unexpected error",
    "CHD Out of memory",
    "CHD Invalid file",
    "CHD Invalid parameter",
    "CHD Invalid data",
    "CHD File not found",
    "CHD Requires parent",
    "File not writeable",
    "CHD read error",
    "CHD write error",
    "CHD codec error",
    "Delta CHD is associated with a different parent CHD",
    "CHD Hunk out of range",
    "CHD Decompression error",
    "CHD Compression error",
    "CHD Can't create file",
    "CHD Can't verify file",
    "CHD Operation not supported",
    "CHD Can't find metadata",
    "CHD Invalid metadata size",
    "Unsupported CHD version",
    "CHD Incomplete verify",
    "CHD Invalid metadata",
    "CHD Invalid state",
    "CHD Operation pending",
    "CHD No async operation in progress",
    "CHD Unsupported format",
};

}  // namespace

// Accepts any number: negative ones and those from 28 up get the general text of entry 0. Code 5,
// for example, gives "CHD Invalid data".
std::string_view chd_error_text(std::int32_t code) {
    if (code < 0 || static_cast<std::size_t>(code) >= chd_error_texts.size()) {
        return chd_error_texts[0];
    }
    return chd_error_texts[static_cast<std::size_t>(code)];
}

// The base class needs a std::string, hence the copy of the view. The number is kept as given,
// even when the text fell back to entry 0.
chd_file_error::chd_file_error(std::int32_t code)
    : std::runtime_error(std::string(chd_error_text(code))), code_(code) {}

}  // namespace tvl
