/*
 * Compares score codes and their SHA-1 digest with results worked out outside the program. The
 * digest is held against the output of sha1sum, and whole codes against a Python script given the
 * same number, tag, value and kind. Both go the same way: a shell command is built, its output is
 * read through a pipe and the two texts are compared. The other tests look at single bytes of the
 * message from which a code is made, and at the alphabet. A shell with sha1sum, cut and python3
 * must be available.
 */
#include "games/vennix/flow/score_code.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace tvl {
namespace {

// Gives back what the command prints, without trailing newlines and spaces, or an empty string
// when the pipe cannot be opened. A non-zero exit status fails the running test, but the output is
// still returned.
std::string output_of(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << command;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

std::string hex_of(std::span<const std::uint8_t> bytes) {
    std::string s;
    // Two lower-case digits for each byte, leading zero included, is the form sha1sum prints.
    for (const std::uint8_t b : bytes) s += fmt::format("{:02x}", b);
    return s;
}

TEST(score_code, sha1_matches_sha1sum) {
    test::temp_folder folder;
    std::vector<std::uint8_t> long_input(1000);
    for (std::size_t i = 0; i < long_input.size(); ++i) long_input[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // The lengths sit around SHA-1's padding of 64-byte blocks. With 55 bytes the end mark and the
    // 8 length bytes just fit into one block, 64 bytes force a second one, and 1000 bytes make 15
    // whole blocks with 40 bytes left over.
    const std::vector<std::vector<std::uint8_t>> inputs{
        {}, {'a', 'b', 'c'}, std::vector<std::uint8_t>(55, 'x'), std::vector<std::uint8_t>(64, 0), long_input};
    for (std::size_t n = 0; n < inputs.size(); ++n) {
        const auto path = folder.path() / fmt::format("in{}", n);
        // The stream is a temporary, so the file is closed at the end of this statement, before
        // sha1sum opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(inputs[n].data()), static_cast<std::streamsize>(inputs[n].size()));
        const std::string expected = output_of(fmt::format("sha1sum '{}' | cut -d' ' -f1", path.string()));
        EXPECT_EQ(hex_of(sha1_digest(inputs[n])), expected) << "input " << n;
    }
}

TEST(score_code, each_column_kind_matches_an_independent_computation) {
    const std::string script = (test::source_dir() / "tests/games/vennix/flow/score_code.py").string();
    const std::string header = (test::source_dir() / "src/games/vennix/flow/score_code.h").string();
    const player_number number = make_player_number("55512345678");
    const race_tag solo5 = pack_race_tag({.option_class = 2, .track = 5, .variant = 0, .laps = 5, .car = 3});
    const race_tag linked0 = pack_race_tag({.track = 0, .variant = 1, .laps = 3});
    struct case_row {
        race_tag tag;
        std::int32_t value;
        unsigned kind;
    };
    const case_row cases[] = {
        {solo5, 123456, 0},        {linked0, 61234, 0}, {solo5, 40321, 1},          {linked0, 39999, 1},
        {solo5, 1234, 2},          {linked0, 77, 3},    {solo5, -5, 3},             {linked0.with_list_kind(3), 9, 3},
    };
    for (const case_row& c : cases) {
        const score_code_text code = score_code_of(build_score_code_message(number, c.tag, c.value, c.kind));
        const std::string expected = output_of(fmt::format("python3 '{}' '{}' {} {} {} {}", script, header,
                                                           hex_of(number), c.tag.word, c.value, c.kind));
        // Without this check, a script that printed nothing would agree with an empty code.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(std::string(code.data()), expected) << "kind " << c.kind << " value " << c.value;
        EXPECT_LE(std::string(code.data()).size(), 6u);
        EXPECT_EQ(code.back(), '\0');
    }
}

TEST(score_code, fields_of_other_kinds_stay_zero) {
    const player_number number = make_player_number("1");
    const race_tag tag = pack_race_tag({.track = 2, .variant = 0, .laps = 4});
    // The four bytes of the value all differ, so the expectations also fix the byte order: the
    // lowest byte, 0x04, comes first at 32 and the highest, 0x01, last at 35.
    const auto mileage = build_score_code_message(number, tag, 0x01020304, 2);
    EXPECT_EQ(mileage[11], 0);  // no track for the overall list
    EXPECT_EQ(mileage[13], 0);
    EXPECT_EQ(mileage[32], 0x04);
    EXPECT_EQ(mileage[35], 0x01);
    const auto lap = build_score_code_message(number, tag, 0x01020304, 1);
    // The track is stored plus one, track 2 as 3, which leaves 0 free to mean no track.
    EXPECT_EQ(lap[11], 3);
    EXPECT_EQ(lap[12], 0);  // laps only for race times
    EXPECT_EQ(lap[13], 1);
    EXPECT_EQ(lap[24], 0x04);
    // Each kind writes its value to a place of its own. A lap value goes to byte 24, and the other
    // three places must stay empty.
    for (const std::size_t at : {16u, 28u, 32u}) EXPECT_EQ(lap[at], 0) << at;
}

TEST(score_code, alphabet_digits_are_distinct) {
    // A search finds the first match, so a character that occurs twice would give the earlier
    // index at its second place.
    for (std::size_t i = 0; i < score_code_alphabet.size(); ++i)
        EXPECT_EQ(score_code_alphabet.find(score_code_alphabet[i]), i) << score_code_alphabet[i];
}

}  // namespace
}  // namespace tvl
