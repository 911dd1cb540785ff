#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/settings_document.h"

namespace {

struct refused_comment {
    const char* what;
    std::string text;
    const char* line;
};

// A comment the TOML parser refuses, followed by another comment, can send
// its error recovery into a loop that never ends (the fuzzers' builds hang on
// the seeds "comment-*" of the settings corpus): such comments are refused
// before the parser sees them.
TEST(settings_document, a_comment_with_a_character_toml_forbids_is_refused_by_line_before_parsing) {
    const std::vector<refused_comment> cases = {
        {"a Latin-1 byte", std::string("# caf\xe9\n# more\n"), "line 1"},
        {"a stray continuation byte", std::string("# a\x96z\n# more"), "line 1"},
        {"a NUL", std::string("x = 1\n\n#\0\n# more\n", 17), "line 3"},
        {"a DEL", "[display]\n# \x7f\n#\n", "line 2"},
        {"a lone carriage return", "# a\rb\n# more\n", "line 1"},
        {"a surrogate encoded in UTF-8", std::string("# \xed\xa0\x80\n#\n"), "line 1"},
        {"an overlong slash", std::string("# \xc0\xaf\n#\n"), "line 1"},
        {"a truncated sequence at the end", std::string("# \xe2\x82"), "line 1"},
        {"after a multi-line string", "s = \"\"\"\n\n\"\"\"\n# \x01\n#\n", "line 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THAT([&] { (void)tvl::parse_settings_text(c.text, "test.toml"); },
                    ::testing::ThrowsMessage<std::runtime_error>(::testing::HasSubstr(c.line)));
    }
}

TEST(settings_document, comments_toml_allows_still_parse) {
    const std::string valid = "# caf\xc3\xa9 \xf0\x9f\x9a\x97\t tab\r\n"
                              "s = \"# not a comment\" # fine\r\n"
                              "m = '''\n# inside a string\n'''\n"
                              "[display] # \xe2\x82\xac\n"
                              "w = 1\n";
    const tvl::settings_value doc = tvl::parse_settings_text(valid, "test.toml");
    EXPECT_EQ(doc.at("s").as_string(), "# not a comment");
    EXPECT_EQ(doc.at("display").at("w").as_integer(), 1);
}

}  // namespace
