// The paths a user types or pastes in place of the file dialog.

#include "setup/wizard/typed_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvl {
namespace {

// The raw text goes in as one string; `paths` holds the resulting files in the order typed, and is
// empty when no line names a file.
struct typed_case {
    const char* text;
    std::vector<std::string> paths;
};

TEST(typed_paths, each_line_names_one_file) {
    // Mismatched quotes are kept as part of the name, so that text counts as relative and lands
    // under /cwd. The cut-off escape in "a%2" stays literal. In the long entry the blank lines,
    // the carriage return and the empty quoted pair drop out, leaving three paths.
    const std::vector<typed_case> cases = {
        {"/data/qrunos.chd", {"/data/qrunos.chd"}},
        {"  /data/qrunos.chd \t", {"/data/qrunos.chd"}},
        {"\"/data/my drive.chd\"", {"/data/my drive.chd"}},
        {"'/data/my drive.chd'", {"/data/my drive.chd"}},
        {"\"/data/unbalanced.chd'", {"/cwd/\"/data/unbalanced.chd'"}},
        {"file:///data/my%20drive.chd", {"/data/my drive.chd"}},
        {"file://localhost/data/a%2", {"/data/a%2"}},
        {"~/roms/audio.u62", {"/home/user/roms/audio.u62"}},
        {"~", {"/home/user"}},
        {"~other/x", {"/cwd/~other/x"}},
        {"roms/../roms/audio.u61", {"/cwd/roms/audio.u61"}},
        {"/a/u62\n\n  \n/a/u61\r\n\"\"\n/a/u53", {"/a/u62", "/a/u61", "/a/u53"}},
        {"", {}},
        {"   \n\t", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> got;
        for (const auto& path : typed_paths(c.text, "/home/user", "/cwd")) got.push_back(path.string());
        EXPECT_EQ(got, c.paths);
    }
}

TEST(typed_paths, a_tilde_without_a_home_stays_as_typed) {
    // With no home to put in its place, "~" is an ordinary folder name below /cwd.
    const auto paths = typed_paths("~/x", "", "/cwd");
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], "/cwd/~/x");
}

}  // namespace
}  // namespace tvl
