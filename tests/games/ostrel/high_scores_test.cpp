/*
 * Builds high-score files with chosen faults, runs them through decoding and repair, and checks
 * which entries survive and what takes the place of the rest. The in-memory cases go through one
 * helper, while the file cases prepare a temporary folder and use the loader, with the same
 * character rule. A removed entry pulls the later ones up and leaves a default entry at the end,
 * so the tests follow the numbered names to see how far each one moved. Default names come from a
 * generator shared by the whole process, so the checks accept whichever listed name was drawn.
 */
#include "games/ostrel/flow/high_scores.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "fixtures/high_score_writer.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

// This plays the part of the font. Lower case is refused too, so the x in "x}Z" is blanked along
// with the brace.
bool upper_letters_digits_and_space(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' '; }

high_score_table repaired(const fixtures::high_score_file_writer& file) {
    // The writer's bytes must not be longer than this array, since the copy below does not check
    // the length.
    std::array<std::uint8_t, high_score_file_size> bytes{};
    std::copy(file.bytes().begin(), file.bytes().end(), bytes.begin());
    high_score_table table = decode_high_scores(bytes);
    repair_high_scores(table, upper_letters_digits_and_space);
    return table;
}

std::string name_of(const high_score_entry& e) {
    // The length is bounded by the field because a name that fills it has no terminating zero.
    return std::string(e.name.data(), strnlen(e.name.data(), e.name.size()));
}

bool is_default(const high_score_entry& e) {
    // A default entry carries the slowest allowed time, so defaults gathered at the end of a table
    // keep it in order.
    if (e.time_ms != slowest_high_score_ms) return false;
    for (const char* name : default_high_score_names)
        if (name_of(e) == name) return true;
    return false;
}

TEST(high_scores, a_time_below_the_fastest_removes_that_entry) {
    fixtures::high_score_file_writer file;
    for (std::size_t t = 0; t < high_score_tables; ++t) file.fill_rising(t, 60000, 1000);
    // Entry 10 would be 70000; 59999 is one millisecond too fast. The range check has to come
    // before the order check: compared with this time, P9 at 69000 would look slower than its
    // successor and be removed as well.
    file.set(2, 10, 59999, "P10");
    const high_score_table table = repaired(file);
    const auto& t = table[2];
    for (std::size_t n = 0; n < 10; ++n) EXPECT_EQ(name_of(t[n]), "P" + std::to_string(n));
    // Each later entry has moved up one place: place 10 holds P11 at 71000 and place 98 holds P99
    // at 159000.
    for (std::size_t n = 10; n < 99; ++n) {
        EXPECT_EQ(name_of(t[n]), "P" + std::to_string(n + 1)) << n;
        EXPECT_EQ(t[n].time_ms, 60000u + (n + 1) * 1000) << n;
    }
    EXPECT_TRUE(is_default(t[99]));
    EXPECT_EQ(t[99].extra, (std::array<std::uint8_t, 3>{0, 0, 0}));
    // The other tables are untouched.
    EXPECT_EQ(name_of(table[1][99]), "P99");
}

TEST(high_scores, an_entry_slower_than_the_next_goes_and_its_place_is_checked_again) {
    fixtures::high_score_file_writer file;
    file.fill_rising(0, 60000, 1000);  // entries 0..99 at 60000..159000
    file.set(0, 0, 70000, "SLOW");
    file.set(0, 1, 65000, "MID");  // 70000 > 65000: SLOW goes
    file.set(0, 2, 61000, "FAST");  // then MID is checked against FAST and goes too
    const high_score_table table = repaired(file);
    EXPECT_EQ(name_of(table[0][0]), "FAST");
    EXPECT_EQ(table[0][0].time_ms, 61000u);
    // Two removals move P3 from place 3 to place 1 and P99 to place 97, which leaves 98 and 99 for
    // defaults.
    EXPECT_EQ(name_of(table[0][1]), "P3");
    EXPECT_TRUE(is_default(table[0][98]));
    EXPECT_TRUE(is_default(table[0][99]));
}

TEST(high_scores, the_times_never_fall_down_the_table) {
    fixtures::high_score_file_writer file;
    file.fill_rising(0, 100000, 1000);
    // A passes against B at first, since 66000 is below 70000. Only when B has gone does A stand
    // before C at 65000, so the repair has to step back one place after a removal.
    file.set(0, 0, 66000, "A");
    file.set(0, 1, 70000, "B");
    file.set(0, 2, 65000, "C");  // B goes, then A is slower than C and goes too
    file.set(0, 3, 7, "D");       // out of range: goes without costing C its place
    const high_score_table table = repaired(file);
    EXPECT_EQ(name_of(table[0][0]), "C");
    EXPECT_EQ(name_of(table[0][1]), "P4");
    // Equal neighbours are allowed; only a falling time breaks the order.
    for (std::size_t n = 0; n + 1 < high_score_entries; ++n) EXPECT_LE(table[0][n].time_ms, table[0][n + 1].time_ms);
}

TEST(high_scores, names_lose_the_characters_the_font_cannot_draw) {
    fixtures::high_score_file_writer file;
    for (std::size_t t = 0; t < high_score_tables; ++t) file.fill_rising(t, 60000, 1000);
    // The three extra bytes must come through the cleaning of the name unchanged.
    file.set(4, 0, 60000, "AB{DEFGHI", 1, 2, 3);
    file.set(4, 1, 61000, "x}Z");
    // The explicit length carries the zero and the two characters behind it; a plain literal would
    // end at the zero.
    file.set(4, 2, 62000, std::string_view("AB\0C{", 5));
    const high_score_table table = repaired(file);
    EXPECT_EQ(std::string(table[4][0].name.data(), 9), "AB DEFGHI");
    EXPECT_EQ(table[4][0].extra, (std::array<std::uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(name_of(table[4][1]), "  Z");
    // Characters after the end of the name are left alone.
    EXPECT_EQ(table[4][2].name[3], 'C');
    EXPECT_EQ(table[4][2].name[4], '{');
}

TEST(high_scores, an_all_zero_table_becomes_default_entries) {
    // A time of 0 is below the fastest allowed, so every entry is removed and replaced.
    const high_score_table table = repaired(fixtures::high_score_file_writer{});
    for (const auto& t : table)
        for (const high_score_entry& e : t) EXPECT_TRUE(is_default(e));
}

TEST(high_scores, default_names_follow_the_generator) {
    // The generator's states, computed apart: s = ((s + 1) * 48271 mod (2^31 - 1)) - 1
    // from 0. Other tests in this process may have drawn names already, so two
    // consecutive draws are looked for along the sequence.
    std::uint64_t s = 0;
    const std::string a = next_default_high_score_name();
    const std::string b = next_default_high_score_name();
    bool found = false;
    for (int i = 0; i < 100000 && !found; ++i) {
        // The state is kept one below the usual value of this generator, which lets it start at 0.
        // The first step gives 48270, and 48270 mod 37 picks name 22; the second gives 182605793,
        // which picks name 26. The products need 64 bits.
        const std::uint64_t s1 = ((s + 1) * 48271 % 2147483647) - 1;
        const std::uint64_t s2 = ((s1 + 1) * 48271 % 2147483647) - 1;
        if (default_high_score_names[s1 % 37] == a && default_high_score_names[s2 % 37] == b) found = true;
        // Moving on by one draw, not two, tests every neighbouring pair, wherever earlier tests
        // left the generator.
        s = s1;
    }
    EXPECT_TRUE(found);
    for (const char* name : default_high_score_names) {
        const std::string n(name);
        EXPECT_GE(n.size(), 3u);
        EXPECT_LE(n.size(), 8u);
        for (char c : n) EXPECT_TRUE(c >= 'A' && c <= 'Z') << n;
    }
}

TEST(high_scores, a_missing_file_is_created_zero_filled) {
    test::temp_folder folder;
    // This test makes no qrun folder, so the loader has to create it along with the file.
    const high_score_table table = load_high_scores(folder.path(), upper_letters_digits_and_space);
    const auto file = folder.path() / "qrun" / "highscores.bin";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), high_score_file_size);
    EXPECT_TRUE(is_default(table[6][42]));
}

TEST(high_scores, a_short_file_is_replaced_in_memory_by_defaults) {
    test::temp_folder folder;
    std::filesystem::create_directories(folder.path() / "qrun");
    fixtures::high_score_file_writer file;
    file.fill_rising(0, 60000, 1000);
    {
        // The inner block closes the stream, so the bytes are on disk before the loader opens the
        // file.
        std::ofstream out(folder.path() / "qrun" / "highscores.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes().data()), 5000);
    }
    const high_score_table table = load_high_scores(folder.path(), upper_letters_digits_and_space);
    // P0 at 60000 was a valid entry in the writer, so a default here shows that the short file's
    // content is not used.
    EXPECT_TRUE(is_default(table[0][0]));
}

TEST(high_scores, a_good_file_reads_back_as_written) {
    test::temp_folder folder;
    std::filesystem::create_directories(folder.path() / "qrun");
    fixtures::high_score_file_writer file;
    // Each table starts 100 ms later than the one before, so a mix-up of tables shows: entry 7 of
    // table 3 is 60300 + 3500 = 63800.
    for (std::size_t t = 0; t < high_score_tables; ++t) file.fill_rising(t, 60000 + 100 * static_cast<std::uint32_t>(t), 500);
    {
        std::ofstream out(folder.path() / "qrun" / "highscores.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.bytes().data()), static_cast<std::streamsize>(file.bytes().size()));
    }
    const high_score_table table = load_high_scores(folder.path(), upper_letters_digits_and_space);
    EXPECT_EQ(table[3][7].time_ms, 60300u + 7 * 500);
    EXPECT_EQ(name_of(table[3][7]), "P7");
    const auto bytes = encode_high_scores(table);
    // A valid file has to survive loading, repair and encoding byte for byte, including the fields
    // not checked above.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.bytes().begin()));
}

}  // namespace
}  // namespace tvl
