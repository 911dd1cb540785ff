/*
 * Feeds argument lists to tvl::evaluate_command_line and checks the result it returns. An ordinary
 * start leaves exit_status empty and gives a start mode without any text; help and bad values set
 * exit_status and put their text in output or error.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds argv as main would receive it: program name first, null pointer last and not counted in
// argc. The pointers refer to the strings in args, so they are taken after the insert, which could
// move them, and hold only until this function returns.
tvl::command_line_result evaluate(std::vector<std::string> args) {
    args.insert(args.begin(), "tarvolt");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return tvl::evaluate_command_line(static_cast<int>(args.size()), argv.data());
}

struct start_mode_case {
    std::vector<std::string> args;
    int mode;
};

class start_mode_test : public testing::TestWithParam<start_mode_case> {};

TEST_P(start_mode_test, gives_the_start_mode) {
    auto result = evaluate(GetParam().args);
    EXPECT_FALSE(result.exit_status.has_value()) << result.error;
    EXPECT_EQ(result.start_mode, GetParam().mode);
    EXPECT_TRUE(result.output.empty());
    EXPECT_TRUE(result.error.empty());
}

// Naming both flags cancels out to mode 0 in either order, while unknown options and stray words
// do not disturb the result.
INSTANTIATE_TEST_SUITE_P(
    table, start_mode_test,
    testing::Values(start_mode_case{{}, 0}, start_mode_case{{"--qor"}, 1},
                    start_mode_case{{"--vennix"}, 2}, start_mode_case{{"--qor", "--vennix"}, 0},
                    start_mode_case{{"--vennix", "--qor"}, 0},
                    start_mode_case{{"--qor=false"}, 1},  // presence counts, not the value
                    start_mode_case{{"--unknown", "--vennix"}, 2},
                    start_mode_case{{"stray", "--qor", "words"}, 1},
                    start_mode_case{{"--qor", "--qor"}, 1}),
    [](const testing::TestParamInfo<start_mode_case>& info) { return "case" + std::to_string(info.index); });

TEST(command_line, help_prints_the_options_and_ends_with_status_zero) {
    for (const char* flag : {"--help", "-h"}) {
        // --qor comes first, so help must win over an option that would otherwise choose a start
        // mode.
        auto result = evaluate({"--qor", flag});
        ASSERT_TRUE(result.exit_status.has_value()) << flag;
        EXPECT_EQ(*result.exit_status, 0);
        EXPECT_NE(result.output.find("Tarvolt 0.7.1-"), std::string::npos);
        EXPECT_NE(result.output.find("tarvolt [OPTION...]"), std::string::npos);
        auto qor = result.output.find("--qor");
        auto vennix = result.output.find("--vennix");
        auto help = result.output.find("--help");
        ASSERT_NE(qor, std::string::npos);
        EXPECT_LT(qor, vennix);
        // A missing --vennix would be npos, the largest value, and fail here.
        EXPECT_LT(vennix, help);
        EXPECT_NE(result.output.find("Start directly into the driving game of the past..."), std::string::npos);
        EXPECT_NE(result.output.find("Show supported command line arguments"), std::string::npos);
    }
}

TEST(command_line, a_value_that_is_not_a_boolean_is_an_error_with_status_one) {
    auto result = evaluate({"--qor=banana"});
    ASSERT_TRUE(result.exit_status.has_value());
    EXPECT_EQ(*result.exit_status, 1);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(result.output.empty());
}

}  // namespace
