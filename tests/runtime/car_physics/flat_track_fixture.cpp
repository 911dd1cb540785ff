/*
 * Runs the track script on the first call, into a temporary folder kept until the program ends,
 * and answers each call with the path of the named entry, without checking that it exists.
 */
#include "runtime/car_physics/flat_track_fixture.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace tvl::test {

std::filesystem::path flat_track_folder(std::string_view name) {
    static temp_folder folder;
    static const bool written = [] {
        const std::string command = fmt::format("python3 '{}/tests/runtime/car_physics/flat_tracks.py' '{}'",
                                                tvl::test::source_dir().string(), folder.path().string());
        // A throw leaves `written` uninitialised, so a later call tries again.
        if (std::system(command.c_str()) != 0) throw std::runtime_error("the flat track writer failed: " + command);
        return true;
    }();
    (void)written;
    return folder.path() / name;
}

}  // namespace tvl::test
