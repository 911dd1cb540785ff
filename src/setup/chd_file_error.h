#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace tvl {

// A failure of the CHD library, carrying its error number. The text is the
// program's own and fixed by the number.
class chd_file_error : public std::runtime_error {
public:
    explicit chd_file_error(std::int32_t code);

    std::int32_t code() const { return code_; }

private:
    std::int32_t code_;
};

// The user-facing text for a CHD library error number.
std::string_view chd_error_text(std::int32_t code);

}  // namespace tvl
