/*
 * Checks the import of players, scores, teams and ghost files from a map of file names to bytes.
 * import_save_data picks files by path, fills one save_data_import state and returns notes about
 * files it had to cut or refuse. The tests build well-formed files with the fixture, damage chosen
 * bytes or lengths, and then look at both the state and whether a note was given. The file's
 * version decides how the data is treated, and for players also which records are dropped. The
 * state may already hold data, which matters for ghost files and for clear().
 */
#include "games/vennix/players/save_data_import.h"
#include "games/vennix/players/xor_fold.h"
#include "games/vennix/save_files_fixture.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

namespace tvl {
namespace {

using namespace vennix_save;
using test::byte_vector;

// The numbers run from 1000 upwards and are distinct, so a lookup by number identifies one record.
std::vector<player_record> profiles(std::size_t count) {
    std::vector<player_record> records;
    for (std::size_t i = 0; i < count; ++i) {
        records.push_back(test::make_profile(fmt::format("P{}", i), fmt::format("{}", 1000 + i), 5000,
                                             static_cast<unsigned>(i)));
    }
    return records;
}

// A record can be dropped for a failed check or for having no usable name; a lone dot counts as no
// name. Neither causes a note, as the file itself is in order.
TEST(save_data_import, version_25_drops_invalid_profiles_and_keeps_the_rest) {
    auto records = profiles(4);
    records[1].bytes[350] ^= 0xff;                      // damaged
    records[2] = test::make_profile(".", "77");         // no name
    save_data_import state;
    const auto notes = import_save_data(state, {{"PLAYERS/players.rwm", test::players_file(25, records)}});
    EXPECT_TRUE(notes.empty());
    ASSERT_EQ(state.profiles.records.size(), 2u);
    EXPECT_EQ(state.profiles.records[0].name(), "P0");
    EXPECT_EQ(state.profiles.records[1].name(), "P3");
    EXPECT_EQ(state.profiles.kept_count, 2u);
    // The index gives the record's position in the file, not in the shortened vector: P3 is found
    // at 3 although it now sits at records[1]. Code using find() must not subscript records with
    // the result unless nothing was dropped.
    EXPECT_EQ(state.profiles.find(records[3].number()), 3u);
    EXPECT_EQ(state.profiles.find(records[1].number()), std::nullopt);
}

TEST(save_data_import, version_24_checks_each_record_and_reads_at_most_1024) {
    // 1500 records exceed the limit of 1024, so records 1024 and up must be ignored even though
    // their bytes are present.
    auto records = profiles(1500);
    save_data_import state;
    import_save_data(state, {{"PLAYERS/players.rwm", test::wide_players_file(records, {5})}});
    ASSERT_EQ(state.profiles.records.size(), 1023u);  // 1024 read, the damaged one dropped
    EXPECT_EQ(state.profiles.kept_count, 1023u);
    EXPECT_EQ(state.profiles.find(records[5].number()), std::nullopt);
    // Position 1023 is the last one read. The record itself sits one place earlier in the vector,
    // because record 5 was dropped.
    EXPECT_EQ(state.profiles.find(records[1023].number()), 1023u);
    EXPECT_EQ(state.profiles.find(records[1024].number()), std::nullopt);
    // The widened record was cut to 516 bytes and sealed again.
    EXPECT_FALSE(state.profiles.records[0].is_damaged());
}

// All three records stay in this version, including the damaged one, so positions in the file and
// in the vector agree. None is marked as kept, and the damaged one cannot be found by its number.
TEST(save_data_import, version_20_indexes_without_keeping) {
    auto records = profiles(3);
    records[0].bytes[40] ^= 1;  // damaged: stays, but is not indexed
    save_data_import state;
    import_save_data(state, {{"PLAYERS/players.rwm", test::players_file(20, records)}});
    EXPECT_EQ(state.profiles.records.size(), 3u);
    EXPECT_EQ(state.profiles.kept_count, 0u);
    EXPECT_EQ(state.profiles.find(records[2].number()), 2u);
    EXPECT_EQ(state.profiles.find(records[0].number()), std::nullopt);
}

// The number of records read is limited by the bytes present, not just by the count in the header.
// A partial last record is left out, the whole ones before it are used, and a note reports the
// mismatch.
TEST(save_data_import, damaged_player_files_are_bounded_or_skipped) {
    struct file_case {
        const char* label;
        byte_vector file;
        std::size_t records;
        bool noted;
    };
    const auto three = profiles(3);
    // The header claims 10 records while three are written. Cutting 200 bytes, less than one
    // 516-byte record, leaves two whole.
    auto cut = test::players_file(25, three, 10);
    cut.resize(cut.size() - 200);  // two whole records and part of the third
    auto wide_cut = test::wide_players_file(three);
    wide_cut.resize(wide_cut.size() - 1);
    auto plain_cut = test::players_file(20, three);
    plain_cut.pop_back();
    // A count of 0xffffffff must not be multiplied or reserved blindly; it still yields the three
    // records present. A file with a header and count 0 is complete, so it gets no note, while
    // three bytes cannot hold the header and do get one.
    const std::vector<file_case> cases = {
        {"header only", test::players_file(25, {}, 0), 0, false},
        {"short header", {25, 1, 0}, 0, true},
        {"empty", {}, 0, true},
        {"count beyond the bytes", cut, 2, true},
        {"huge count", test::players_file(25, three, 0xffffffff), 3, true},
        {"version 24 cut short", wide_cut, 2, true},
        {"version 20 cut short", plain_cut, 2, true},
        {"unknown version", test::players_file(26, three), 0, true},
    };
    for (const auto& c : cases) {
        save_data_import state;
        const auto notes = import_save_data(state, {{"PLAYERS/players.rwm", c.file}});
        EXPECT_EQ(state.profiles.records.size(), c.records) << c.label;
        EXPECT_EQ(!notes.empty(), c.noted) << c.label;
    }
}

TEST(save_data_import, scores_are_copied_only_when_they_check_out) {
    const auto good = test::scores_file(3);
    auto bad_check = good;
    bad_check[100] ^= 1;
    auto short_file = good;
    short_file.resize(scores_file_bytes - 1);
    auto other_version = good;
    other_version[0] = 30;
    struct scores_case {
        const char* label;
        byte_vector file;
        bool copied;
        std::uint8_t version;
    };
    for (const auto& c : std::vector<scores_case>{{"good", good, true, 31},
                                                  {"bad check", bad_check, false, 31},
                                                  {"short", short_file, false, 31},
                                                  {"other version", other_version, false, 30}}) {
        save_data_import state;
        const auto notes = import_save_data(state, {{"PLAYERS/scores.rwm", c.file}});
        // A refused file with a readable version still gets a copy, but one filled with zeros, so
        // a non-null pointer does not prove that scores were imported.
        ASSERT_NE(state.scores_copy, nullptr) << c.label;
        EXPECT_EQ(state.scores_version, c.version) << c.label;
        const bool all_zero = std::all_of(state.scores_copy->begin(), state.scores_copy->end(),
                                          [](std::uint8_t b) { return b == 0; });
        if (c.copied) {
            // The copy starts after the version byte, which is kept separately in scores_version;
            // hence the comparison from byte 1.
            EXPECT_TRUE(std::equal(state.scores_copy->begin(), state.scores_copy->end(), good.begin() + 1)) << c.label;
            EXPECT_TRUE(notes.empty()) << c.label;
        } else {
            EXPECT_TRUE(all_zero) << c.label;
            EXPECT_FALSE(notes.empty()) << c.label;
        }
    }
    // A missing file leaves the pointer null without being a fault. An empty file also leaves it
    // null, as there is no version to read, but it is reported.
    save_data_import none;
    import_save_data(none, {});
    EXPECT_EQ(none.scores_copy, nullptr);
    save_data_import empty;
    EXPECT_FALSE(import_save_data(empty, {{"PLAYERS/scores.rwm", {}}}).empty());
    EXPECT_EQ(empty.scores_copy, nullptr);
}

// Ring positions run from 0 to 99, so 99 passes and 100 is refused. They are checked before the
// copy is kept, since the file is taken over byte for byte, version included, and not corrected.
TEST(save_data_import, teams_file_with_ring_positions_out_of_range_is_skipped) {
    struct teams_case {
        const char* label;
        byte_vector file;
        bool copied;
    };
    auto one_bad_block = test::teams_file(5, 3);
    // Just block 7 is changed, so a check of the first block alone would let this file through.
    one_bad_block[teams_table_offset + 7 * team_block_bytes + team_oldest_position_offset] = 100;
    auto other_version = test::teams_file(500, 500);
    other_version[0] = 3;  // the game ignores it whole, so it is harmless
    auto cut = test::teams_file(1, 0);
    cut.resize(teams_file_bytes - 1);
    const std::vector<teams_case> cases = {
        {"good", test::teams_file(99, 0), true},
        {"write position 100", test::teams_file(100, 0), false},
        {"oldest position in one block", one_bad_block, false},
        {"cut short", cut, false},
        {"other version", other_version, true},
        {"too short for a version", {4, 0}, false},
    };
    for (const auto& c : cases) {
        save_data_import state;
        const auto notes = import_save_data(state, {{"PLAYERS/teams.rwm", c.file}});
        EXPECT_EQ(state.teams_copy == c.file, c.copied) << c.label;
        EXPECT_EQ(state.teams_copy.empty(), !c.copied) << c.label;
        EXPECT_EQ(notes.empty(), c.copied) << c.label;
    }
}

TEST(save_data_import, ghost_files_of_slots_1_to_8_are_imported_once) {
    save_file_map files;
    // Both digits have to lie in 1 to 8. The last three names each put one digit just outside, at
    // 0 or 9.
    for (const char* name : {"phan1_1.rom", "phan8_8.rom", "phan2_5.rom", "phan1_0.rom", "phan1_9.rom", "phan9_1.rom"}) {
        files[std::string("PHAN/") + name] = byte_vector(64, static_cast<std::uint8_t>(name[4]));
    }
    save_data_import state;
    // This slot is filled before the import. The incoming file holds 64 bytes of the character
    // '2', so finding the single byte 1 afterwards shows that the earlier data was not
    // overwritten.
    state.ghost_files["phan2_5.rom"] = {1};
    import_save_data(state, files);
    // Two files are imported and one was there already.
    EXPECT_EQ(state.ghost_files.size(), 3u);
    EXPECT_TRUE(state.ghost_files.contains("phan1_1.rom"));
    EXPECT_TRUE(state.ghost_files.contains("phan8_8.rom"));
    EXPECT_EQ(state.ghost_files.at("phan2_5.rom"), byte_vector{1});
}

TEST(save_data_import, clear_empties_everything_but_the_ghost_option) {
    save_data_import state;
    import_save_data(state, {{"PLAYERS/players.rwm", test::players_file(25, profiles(2))},
                             {"PLAYERS/scores.rwm", test::scores_file(1)},
                             {"PLAYERS/teams.rwm", test::teams_file(1, 0)},
                             {"PHAN/phan1_1.rom", byte_vector(64)}});
    // Both options are moved to false so that clear() can be seen to treat them differently:
    // import_scores goes back to true, while ghost_option keeps the chosen value.
    state.import_scores = false;
    state.ghost_option = false;
    // An entry is put in by hand so that the later check for an empty remap has something to
    // detect.
    state.remap[0] = 0;
    state.clear();
    EXPECT_TRUE(state.profiles.records.empty());
    EXPECT_TRUE(state.profiles.index.empty());
    EXPECT_TRUE(state.profiles.keep_flags.empty());
    EXPECT_EQ(state.profiles.kept_count, 0u);
    EXPECT_TRUE(state.remap.empty());
    EXPECT_EQ(state.scores_copy, nullptr);
    EXPECT_TRUE(state.import_scores);
    EXPECT_FALSE(state.ghost_option);
    EXPECT_TRUE(state.teams_copy.empty());
    EXPECT_TRUE(state.ghost_files.empty());
}

}  // namespace
}  // namespace tvl
