/*
 * Checks the compiled shader table twice: first the header words and entry-point name of the
 * modules in memory, then the same words written to disk and passed to the external spirv-val
 * tool.
 */
#include "shaders/shader_modules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "render/gpu_session.h"
#include "support/temp_folder.h"

namespace {

TEST(shader_modules, are_spirv_1_5_with_a_main_entry_point) {
    ASSERT_EQ(tvl::all_shader_modules().size(), 10u);
    for (const auto& module : tvl::all_shader_modules()) {
        // A SPIR-V header is five words, so stopping here keeps the reads of words 0 and 1 in
        // range.
        ASSERT_GE(module.code.words.size(), 5u) << module.name;
        EXPECT_EQ(module.code.words[0], 0x07230203u) << module.name;
        EXPECT_EQ(module.code.words[1], 0x00010500u) << module.name;
        std::string_view bytes(reinterpret_cast<const char*>(module.code.words.data()), module.code.size_bytes());
        // The explicit length 5 keeps the terminating zero in the search, so a name that goes on
        // after "main" does not match.
        EXPECT_NE(bytes.find(std::string_view("main\0", 5)), std::string_view::npos) << module.name;
    }
}

TEST(shader_modules, pass_spirv_val) {
    tvl::test::temp_folder folder;
    for (const auto& module : tvl::all_shader_modules()) {
        std::filesystem::path file = folder.path() / (std::string(module.name) + ".spv");
        {
            // The inner scope closes the stream, so the file is complete before spirv-val reads
            // it.
            std::ofstream out(file, std::ios::binary);
            out.write(reinterpret_cast<const char*>(module.code.words.data()),
                      static_cast<std::streamsize>(module.code.size_bytes()));
        }
        auto result = tvl::test::run_command(
            {"spirv-val", "--target-env", "vulkan1.2", "--scalar-block-layout", file.string()});
        ASSERT_TRUE(result.has_value()) << "spirv-val could not be started";
        EXPECT_EQ(result->status, 0) << module.name << ": " << result->output;
    }
}

}  // namespace
