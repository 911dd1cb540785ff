/*
 * Checks how byte counts are turned into text, both in the short form with a binary unit and in
 * the exact form with every digit. The locale is passed in with each call, so the results depend
 * on the facets defined here and not on the machine's settings.
 */
#include "setup/wizard/setup_wizard_screen.h"

#include <gtest/gtest.h>

#include <locale>

namespace tvl {
namespace {

// English digit grouping, built here since the test machine may have no
// English locale installed.
struct english_grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    char do_decimal_point() const override { return '.'; }
    // The character value 3 means groups of three digits counted from the right, and the last size
    // given repeats for the rest of the number.
    std::string do_grouping() const override { return "\3"; }
};

// Decimal comma and dot grouping, as German has them.
struct german_grouping : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(byte_size_text, largest_unit_with_four_digits_at_most) {
    const std::locale classic = std::locale::classic();
    struct size_case {
        std::uint64_t bytes;
        const char* text;
    };
    // The unit is chosen before rounding. 1048575 is one byte short of 1 MiB, so it stays in KiB,
    // and its 1023.999 becomes 1024. The largest 64-bit value is likewise just under 16 EiB and
    // rounds to 16.
    for (const auto& c : std::vector<size_case>{
             {0, "0 B"},
             {1023, "1023 B"},
             {1024, "1 KiB"},
             {1536, "1.5 KiB"},
             {1048575, "1024 KiB"},  // four significant digits round up
             {std::uint64_t{5} << 20, "5 MiB"},
             {std::uint64_t{3} << 30, "3 GiB"},
             {(std::uint64_t{1} << 40) + (std::uint64_t{1} << 39), "1.5 TiB"},
             {std::uint64_t{7} << 50, "7 PiB"},
             {std::uint64_t{1} << 60, "1 EiB"},
             {~std::uint64_t{0}, "16 EiB"},
         }) {
        EXPECT_EQ(setup_wizard_screen::byte_size_text(c.bytes, classic), c.text) << c.bytes;
    }
}

TEST(byte_size_text, follows_the_locale) {
    // The locale takes ownership of the facet and deletes it with its last copy, so the plain new
    // needs no matching delete.
    const std::locale english(std::locale::classic(), new english_grouping);
    const std::locale german(std::locale::classic(), new german_grouping);
    EXPECT_EQ(setup_wizard_screen::exact_byte_text(1536, english), "1,536 bytes");
    EXPECT_EQ(setup_wizard_screen::byte_size_text(1536, english), "1.5 KiB");
    EXPECT_EQ(setup_wizard_screen::byte_size_text(1536, german), "1,5 KiB");
    EXPECT_EQ(setup_wizard_screen::exact_byte_text(1234567, german), "1.234.567 bytes");
    // The classic locale has no digit grouping, so the number stays unbroken.
    EXPECT_EQ(setup_wizard_screen::exact_byte_text(1536, std::locale::classic()), "1536 bytes");
}

}  // namespace
}  // namespace tvl
