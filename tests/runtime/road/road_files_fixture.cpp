/*
 * Supplies the road tests with their input files and expected answers. A Python script writes both
 * into a temporary folder on first use, and later calls reuse that folder. The answers are parsed
 * from a text file there, and asking for them runs the script first if needed.
 */
#include "runtime/road/road_files_fixture.h"

#include <bit>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace tvl::test {

const std::filesystem::path& road_file_cases() {
    static temp_folder folder;
    // A throw leaves this static uninitialised, so the next call runs the script again.
    static const bool written = [] {
        const std::string command = fmt::format("python3 '{}/tests/runtime/road/road_files.py' write '{}'",
                                                tvl::test::source_dir().string(), folder.path().string());
        if (std::system(command.c_str()) != 0) throw std::runtime_error("the road fixture writer failed: " + command);
        return true;
    }();
    (void)written;
    return folder.path();
}

std::vector<road_model_answer> curved_model_answers() {
    // A file that cannot be opened gives an empty result, not an exception, so callers should
    // check the count.
    std::ifstream in(road_file_cases() / "curved_expected.txt");
    std::vector<road_model_answer> answers;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        road_model_answer a;
        for (float& c : a.point) {
            std::uint32_t bits = 0;
            // The point is stored as hexadecimal float bits, which keeps it exact: 3f800000 is
            // 1.0.
            fields >> std::hex >> bits;
            c = std::bit_cast<float>(bits);
        }
        int found = 0;
        // std::hex stays set on the stream; without std::dec a later 12 would be read as 18.
        fields >> std::dec >> found;
        a.found = found != 0;
        if (a.found) {
            fields >> a.word >> a.code >> a.height;
            for (float& f : a.frame) fields >> f;
        }
        if (!fields) throw std::runtime_error("a bad line in curved_expected.txt: " + line);
        answers.push_back(a);
    }
    return answers;
}

}  // namespace tvl::test
