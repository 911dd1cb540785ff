/*
 * Builds save files byte by byte, imports them into a save_data_import, writes that out below a
 * temporary folder and compares the resulting bytes. The usual path is import, then keep or a
 * change of the user's options, then write_imported_save_data, then written to read a file back.
 * Writing empties the imported data even when it fails, so a test that writes twice has to import
 * again in between. The formats are encoded here independently, so a mistake in the program's own
 * encoding is not repeated in the expected values.
 */
#include "setup/wizard/imported_save_writer.h"

#include "games/vennix/players/save_data_import.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>

namespace tvl {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t record_size = 516;
// 49 lists of 101 entries with 12 bytes each, 59388 bytes in all. Entry 100 of a list, its last,
// is the pending one.
constexpr std::size_t table_size = 49 * 101 * 12;

// The save files' check, written out here apart from the program's: eight
// bytes starting 1..8, byte i of the data XORed into byte i mod 8.
std::string check_of(const std::string& data) {
    std::string check = {1, 2, 3, 4, 5, 6, 7, 8};
    // Data of zeros leaves the start values as they are, so the check of a blank record is 1 to 8.
    for (std::size_t i = 0; i < data.size(); ++i) check[i % 8] = static_cast<char>(check[i % 8] ^ data[i]);
    return check;
}

// Writes the lowest byte first, over bytes that must already exist: the string is not extended.
void put_u32(std::string& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

std::uint32_t u32_at(const std::string& data, std::size_t at) {
    std::uint32_t value = 0;
    // The cast to an unsigned byte prevents sign extension. 5000 is stored as 0x88 0x13, and where
    // char is signed the 0x88 would otherwise set all the higher bits.
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<std::uint8_t>(data[at + i])} << (8 * i);
    return value;
}

// A sealed 516-byte profile: name, number, a last-used stamp.
std::string profile(const std::string& name, const std::string& number) {
    // The name starts at byte 8 and the number at byte 21, so a name longer than 13 bytes would
    // run into the number. Bytes not set here stay zero.
    std::string record(record_size, '\0');
    std::memcpy(record.data() + 8, name.data(), name.size());
    std::memcpy(record.data() + 21, number.data(), number.size());
    put_u32(record, 288, 5000);
    put_u32(record, 296, 1234);
    // The check covers the 508 bytes after itself, so it can be computed only when all the fields
    // are filled in.
    const std::string check = check_of(record.substr(8));
    record.replace(0, 8, check);
    return record;
}

std::string players_file(const std::vector<std::string>& records) {
    // Five header bytes, the version and the count, with just the given records after them. The
    // writer's output differs in that it is padded to 1024 records.
    std::string file(5, '\0');
    file[0] = 25;
    put_u32(file, 1, static_cast<std::uint32_t>(records.size()));
    for (const auto& record : records) file += record;
    return file;
}

// A score table whose entry n of list 0 names player `players[n]`, with a
// tag and a time that show whether they were kept.
std::string scores_file(const std::vector<std::int32_t>& players, bool pending_too) {
    std::string table(table_size, '\0');
    for (std::size_t n = 0; n < players.size(); ++n) {
        // The entry number goes into both tag and time, so a value that ends up in the wrong entry
        // shows. The player index follows at byte 8, and a negative one is stored as its two's
        // complement.
        put_u32(table, n * 12, 0x11000000u + static_cast<std::uint32_t>(n));
        put_u32(table, n * 12 + 4, 60000 + static_cast<std::uint32_t>(n));
        put_u32(table, n * 12 + 8, static_cast<std::uint32_t>(players[n]));
    }
    if (pending_too) put_u32(table, 100 * 12 + 8, 2);  // list 0's pending entry
    // The leading byte, 31, is not part of the checked data: the check covers the table alone.
    std::string file = std::string(1, '\x1f') + table + check_of(table);
    return file;
}

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

class imported_save_writer : public testing::Test {
protected:
    // Without scores the score file is left out altogether, not added as an empty one. The
    // assertion ends only this helper, so a test goes on after a failed import.
    void import(const std::vector<std::string>& records, const std::string& scores = {},
                const std::string& teams = "TEAMS") {
        save_file_map files;
        files["PLAYERS/players.rwm"] = bytes(players_file(records));
        if (!scores.empty()) files["PLAYERS/scores.rwm"] = bytes(scores);
        files["PLAYERS/teams.rwm"] = bytes(teams);
        files["PHAN/phan1_2.rom"] = bytes(std::string(70, 'g'));
        ASSERT_TRUE(import_save_data(state, files).empty());
    }
    void keep(const std::string& number, bool kept) {
        // The key is zero-filled first, so the bytes after a short number compare equal to those
        // in the record.
        player_number key{};
        std::memcpy(key.data(), number.data(), number.size());
        const auto index = state.profiles.find(key);
        ASSERT_TRUE(index);
        state.profiles.keep_flags[*index] = kept;
        // Changing a flag directly does not update kept_count, so the recount has to follow.
        state.profiles.recount();
    }
    std::string written(const std::string& relative) {
        return test::read_text_file(folder / "qrunvx" / relative);
    }
    std::int32_t player_of(const std::string& scores, std::size_t entry) {
        // Skips the leading byte, then reads the third field of the entry: entry 2 has its player
        // at 1 + 24 + 8 = 33.
        return static_cast<std::int32_t>(u32_at(scores, 1 + entry * 12 + 8));
    }

    test::temp_folder folder;
    save_data_import state;
};

TEST_F(imported_save_writer, kept_profiles_are_renumbered_and_scores_follow_them) {
    import({profile("ANN", "101"), profile("BOB", "102"), profile("CAT", "103"), profile("DAN", "104")},
           scores_file({0, 1, 2, 3, 5000, -1, -7}, true));
    keep("102", false);
    write_imported_save_data(state, folder.path());

    const std::string players = written("PLAYERS/players.rwm");
    // The file has its full size, 528389 bytes, however few profiles are kept. The count in the
    // header tells how many are real.
    ASSERT_EQ(players.size(), 5 + 1024 * record_size);
    EXPECT_EQ(players[0], 25);
    EXPECT_EQ(u32_at(players, 1), 3u);
    EXPECT_EQ(players.substr(5, record_size), profile("ANN", "101"));
    EXPECT_EQ(players.substr(5 + record_size, record_size), profile("CAT", "103"));
    EXPECT_EQ(players.substr(5 + 2 * record_size, record_size), profile("DAN", "104"));
    // Blank records carry the check of their zeros.
    const std::string blank = players.substr(5 + 3 * record_size, record_size);
    // The escapes are octal, so the last one, 10, is the byte 8.
    EXPECT_EQ(blank, std::string("\1\2\3\4\5\6\7\10") + std::string(record_size - 8, '\0'));
    EXPECT_EQ(players.substr(players.size() - record_size), blank);

    const std::string scores = written("PLAYERS/scores.rwm");
    ASSERT_EQ(scores.size(), 1 + table_size + 8);
    EXPECT_EQ(scores[0], 31);
    EXPECT_EQ(scores.substr(1 + table_size), check_of(scores.substr(1, table_size)));
    // With BOB at index 1 dropped, ANN stays 0, CAT moves from 2 to 1 and DAN from 3 to 2. BOB's
    // entry becomes -1, as do 5000 and the negative indices, which match no profile.
    const std::vector<std::int32_t> renumbered = {0, -1, 1, 2, -1, -1, -1};
    for (std::size_t n = 0; n < renumbered.size(); ++n) EXPECT_EQ(player_of(scores, n), renumbered[n]) << n;
    // A dropped player keeps the result; an index past the table loses it.
    EXPECT_EQ(u32_at(scores, 1 + 1 * 12 + 4), 60001u);
    EXPECT_EQ(u32_at(scores, 1 + 4 * 12), 0u);
    EXPECT_EQ(u32_at(scores, 1 + 4 * 12 + 4), 0u);
    // The pending entry named player 2, CAT, who is now 1.
    EXPECT_EQ(player_of(scores, 100), 1);  // the pending entry as well

    EXPECT_EQ(written("PLAYERS/teams.rwm"), "TEAMS");
    EXPECT_EQ(written("PHAN/phan1_2.rom"), std::string(70, 'g'));

    // The state is emptied, the user's choices stay.
    EXPECT_TRUE(state.profiles.records.empty());
    EXPECT_EQ(state.profiles.kept_count, 0u);
    EXPECT_FALSE(state.scores_copy);
    EXPECT_TRUE(state.ghost_files.empty());
    EXPECT_TRUE(state.teams_copy.empty());
    EXPECT_TRUE(state.import_scores);

    // What was written reads back as the kept profiles.
    save_data_import reread;
    import_save_data(reread, {{"PLAYERS/players.rwm", bytes(players)}});
    // The 1021 blank records in the file do not come back as profiles.
    ASSERT_EQ(reread.profiles.records.size(), 3u);
    EXPECT_EQ(reread.profiles.records[1].name(), "CAT");
}

TEST_F(imported_save_writer, a_number_found_twice_is_written_once) {
    import({profile("ANN", "101"), profile("ANN2", "101"), profile("BOB", "102")}, scores_file({0, 1, 2}, false));
    write_imported_save_data(state, folder.path());
    const std::string players = written("PLAYERS/players.rwm");
    // Records 0 and 1 share the number 101 and take up one place, so BOB moves from index 2 to 1.
    EXPECT_EQ(u32_at(players, 1), 2u);
    EXPECT_EQ(players.substr(5 + 8, 3), "ANN");
    EXPECT_EQ(players.substr(5 + record_size + 8, 3), "BOB");
    const std::string scores = written("PLAYERS/scores.rwm");
    // The second record's results follow the one written; BOB is second.
    EXPECT_EQ(player_of(scores, 0), 0);
    EXPECT_EQ(player_of(scores, 2), 1);
}

TEST_F(imported_save_writer, blank_records_fill_up_to_the_table_size) {
    struct count_case {
        std::size_t kept;
    };
    for (const count_case c : {count_case{0}, count_case{1}, count_case{1024}}) {
        save_data_import fresh;
        std::vector<std::string> records;
        // At least one profile is imported even for the case of none kept, which is then reached
        // by clearing the keep flags. The numbers all differ, so no two records are merged.
        for (std::size_t i = 0; i < std::max<std::size_t>(c.kept, 1); ++i) {
            records.push_back(profile("P" + std::to_string(i), std::to_string(100000 + i)));
        }
        save_file_map files{{"PLAYERS/players.rwm", bytes(players_file(records))}};
        import_save_data(fresh, files);
        if (c.kept == 0) fresh.profiles.set_keep_all(false);
        const fs::path out = folder / ("out" + std::to_string(c.kept));
        write_imported_save_data(fresh, out);
        const std::string players = test::read_text_file(out / "qrunvx" / "PLAYERS" / "players.rwm");
        EXPECT_EQ(players.size(), 5 + 1024 * record_size) << c.kept;
        EXPECT_EQ(u32_at(players, 1), c.kept);
        // A full table has no blank record, so the file ends with the last profile.
        if (c.kept == 1024) EXPECT_EQ(players.substr(players.size() - record_size), records.back());
        // Without an imported score table the written one is empty.
        const std::string scores = test::read_text_file(out / "qrunvx" / "PLAYERS" / "scores.rwm");
        EXPECT_EQ(scores.substr(1, table_size), std::string(table_size, '\0'));
    }
}

TEST_F(imported_save_writer, starting_from_scratch_writes_nothing) {
    fs::create_directories(folder / "qrunvx" / "PLAYERS");
    test::write_text_file(folder / "qrunvx" / "PLAYERS" / "players.rwm", "old");
    import({profile("ANN", "101")}, scores_file({0}, false));
    state.factory_reset = true;
    write_imported_save_data(state, folder.path());
    EXPECT_EQ(written("PLAYERS/players.rwm"), "old");
    // The old profile file is untouched and no new file appears beside it, yet the import is still
    // discarded and the flag stays set.
    EXPECT_FALSE(fs::exists(folder / "qrunvx" / "PLAYERS" / "scores.rwm"));
    EXPECT_FALSE(fs::exists(folder / "qrunvx" / "PHAN"));
    EXPECT_TRUE(state.profiles.records.empty());
    EXPECT_TRUE(state.factory_reset);
}

TEST_F(imported_save_writer, retain_flags_drop_fast_times_and_ghosts) {
    import({profile("ANN", "101")}, scores_file({0}, false), std::string(7000, 't'));
    state.import_scores = false;
    state.ghost_option = false;
    write_imported_save_data(state, folder.path());
    // Fast times that are not wanted give a table of zeros in a file of normal size, while
    // unwanted ghosts leave no folder at all.
    EXPECT_EQ(written("PLAYERS/scores.rwm").substr(1, table_size), std::string(table_size, '\0'));
    EXPECT_FALSE(fs::exists(folder / "qrunvx" / "PHAN"));
    // The 7000 bytes of team data are cut to the 6736 that the file holds.
    EXPECT_EQ(written("PLAYERS/teams.rwm").size(), 6736u);
    EXPECT_FALSE(state.ghost_option);  // the user's choice stays
}

TEST_F(imported_save_writer, the_games_saver_writes_all_three_files_with_its_modes_or_none) {
    import({profile("ANN", "101")}, scores_file({0}, false));
    // The mask applies to the whole process, so it is put back afterwards. 022 would still let
    // others read, so the owner-only modes checked below must come from the writer itself.
    const mode_t old_mask = ::umask(022);
    write_imported_save_data(state, folder.path());
    ::umask(old_mask);
    // The profiles hold the players' phone numbers.
    const fs::path players = folder / "qrunvx" / "PLAYERS";
    EXPECT_EQ(fs::status(players / "players.rwm").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(players / "scores.rwm").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // The ghost cars carry the players' names, as when the game records them.
    EXPECT_EQ(fs::status(folder / "qrunvx" / "PHAN" / "phan1_2.rom").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    // A team file that cannot be read is not replaced, and neither is the rest.
    test::write_text_file(players / "players.rwm", "old profiles");
    test::write_text_file(players / "scores.rwm", "old fast times");
    // The file has to go first, since a directory cannot be created over it. A directory under
    // that name then makes reading the team file fail.
    fs::remove(players / "teams.rwm");
    fs::create_directories(players / "teams.rwm" / "inside");
    import({profile("BOB", "102")}, scores_file({0}, false));
    try {
        write_imported_save_data(state, folder.path());
        FAIL() << "expected an exception";
    } catch (const std::runtime_error& e) {
        // The message must name the file at fault, which is why the exception is caught here and
        // not just expected.
        EXPECT_NE(std::string(e.what()).find("teams.rwm"), std::string::npos) << e.what();
    }
    EXPECT_EQ(written("PLAYERS/players.rwm"), "old profiles");
    EXPECT_EQ(written("PLAYERS/scores.rwm"), "old fast times");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(players)) ++entries;
    // The three are the two old files and the teams.rwm directory. The iterator does not descend,
    // so the folder inside it is not counted.
    EXPECT_EQ(entries, 3u);  // no temporaries left
    EXPECT_TRUE(state.profiles.records.empty());
}

TEST_F(imported_save_writer, a_failed_write_throws_and_leaves_no_import_behind) {
    import({profile("ANN", "101")});
    // A plain file under the folder's name keeps the save folder from being created.
    test::write_text_file(folder / "qrunvx", "a file where the save folder should be");
    EXPECT_THROW(write_imported_save_data(state, folder.path()), std::runtime_error);
    EXPECT_TRUE(state.profiles.records.empty());
    EXPECT_EQ(test::read_text_file(folder / "qrunvx"), "a file where the save folder should be");
}

}  // namespace
}  // namespace tvl
