/*
 * Builds the drive reader's exception: the code picks a fixed message for what(), and the code and
 * the extra text are kept beside it for the catcher.
 */
#include "setup/drivefs_error.h"

namespace tvl {

namespace {

const char* drivefs_error_text(std::int32_t code) {
    switch (code) {
    case drivefs_error::no_such_file: return "No such file or directory";
    case drivefs_error::invalid_seek: return "Invalid seek position";
    case drivefs_error::invalid_read_range: return "Invalid read range requested";
    default: return "No error";
    }
}

}  // namespace

drivefs_error::drivefs_error(std::int32_t code, std::string extra)
    : std::runtime_error(drivefs_error_text(code)), code_(code), extra_(std::move(extra)) {}

}  // namespace tvl
