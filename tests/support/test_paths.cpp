/*
 * Turns the two folders defined at build time into paths, each made once on first use.
 */
#include "support/test_paths.h"

namespace tvl::test {

const std::filesystem::path& source_dir() {
    static const std::filesystem::path path(TVL_SOURCE_DIR);
    return path;
}

const std::filesystem::path& binary_dir() {
    static const std::filesystem::path path(TVL_BINARY_DIR);
    return path;
}

}  // namespace tvl::test
