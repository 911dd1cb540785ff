#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/game_math.h"

namespace tvl::test {

// The folder where road_files.py wrote its cases (one track folder each,
// holding roaddat.rom); written once per test run.
const std::filesystem::path& road_file_cases();

// One line of curved_expected.txt: a probe point and the model's answer.
struct road_model_answer {
    vector3 point{};
    bool found = false;
    std::uint32_t word = 0;
    std::uint16_t code = 0;
    float height = 0.0f;
    matrix3 frame{};
};
std::vector<road_model_answer> curved_model_answers();

}  // namespace tvl::test
