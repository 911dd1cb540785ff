#pragma once

#include <filesystem>

namespace tvl::test {

// The checkout and the build tree the tests were built from. Only the support
// library's own file knows them, so every other test object is the same in
// every checkout and a second clone builds it from the compiler cache.
const std::filesystem::path& source_dir();
const std::filesystem::path& binary_dir();

}  // namespace tvl::test
