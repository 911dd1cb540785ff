#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace tvl {

// The files a user typed or pasted in place of the file dialog, one a line:
// surrounding blanks and one pair of matching quotes are dropped, a
// "file://" address becomes its path, a leading "~/" stands for `home`,
// and a relative path is taken from `working_folder`. Empty lines give
// nothing. Whether the files exist and hold what they should is the
// validation's business, as for a dialog's answer.
std::vector<std::filesystem::path> typed_paths(std::string_view text, const std::filesystem::path& home,
                                               const std::filesystem::path& working_folder);

}  // namespace tvl
