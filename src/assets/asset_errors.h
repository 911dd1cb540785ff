#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tvl {

// A data file whose contents break the catalogue's rules (a count, index,
// offset or size out of range). The message starts with the file's path.
class asset_format_error : public std::runtime_error {
public:
    asset_format_error(const std::filesystem::path& file, std::string_view problem);

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
};

// A negative count in a data file; kept as a length error because callers of
// the catalogue reader treat it as one.
[[noreturn]] void throw_negative_count(const std::filesystem::path& file, std::string_view what,
                                       long long count);

}  // namespace tvl
