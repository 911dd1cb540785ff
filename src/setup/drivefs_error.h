#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tvl {

// A failure of the drive file-system reader; the extra text is the path for
// a missing file and empty otherwise.
class drivefs_error : public std::runtime_error {
public:
    static constexpr std::int32_t no_such_file = 1;
    static constexpr std::int32_t invalid_seek = 2;
    static constexpr std::int32_t invalid_read_range = 3;

    explicit drivefs_error(std::int32_t code, std::string extra = {});

    std::int32_t code() const { return code_; }
    const std::string& extra() const { return extra_; }

private:
    std::int32_t code_;
    std::string extra_;
};

}  // namespace tvl
