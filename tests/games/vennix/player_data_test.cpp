/*
 * Drives player_data through loading, sign-in, races, resets and saves, and compares both the
 * tables in memory and the files left on disk. Most tests start from a folder copied from a Python
 * fixture case, and opening a second object on the same folder plays the next run of the program.
 * Files that cannot be used as they are should survive byte for byte under a .bad name, and the
 * Python checker gives a second opinion on what was saved, with an empty report meaning agreement.
 */
#include "base/atomic_file.h"
#include "base/vennix_settings.h"
#include "games/vennix/player_data_fixture.h"
#include "games/vennix/players/best_lap_word.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace tvl {
namespace {

using namespace vennix_save;
using test::player_data_folder;

// The view is given an explicit length, so zero bytes inside the data do not cut the file short.
void write_binary_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    test::write_text_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> read_binary_file(const fs::path& path) {
    const std::string text = test::read_text_file(path);
    return {text.begin(), text.end()};
}

// Compares the last path component alone, so callers pass bare file names.
bool has_ghost(const test::recording_ghost_writer& ghosts, const std::string& name) {
    return std::any_of(ghosts.written.begin(), ghosts.written.end(),
                       [&](const fs::path& p) { return p.filename() == name; });
}

TEST(player_data_load, files_of_the_fixture_writer) {
    struct load_case {
        const char* fixture;
        std::int32_t count;
        // The exact set of emptied slots: a slot below count that is emptied but not listed fails
        // the test too.
        std::set<int> emptied;
        std::vector<std::pair<int, const char*>> names;
        bool players_bad;
        bool rebuilt;  // fast times and ghost files reset
    };
    // A players file set aside as bad does not by itself reset the records. With v24_bad_record
    // the intact profiles stay and nothing is rebuilt, while players_version_20 keeps its profiles
    // and still resets fast times and ghosts. The last case has no file to set aside, yet it is
    // rebuilt as well. In players_over_1024 the table stops at 1024, so slot 1023 is the last one
    // filled.
    const std::vector<load_case> cases = {
        {"v24_bad_record", 3, {1}, {{0, "ANNA"}, {2, "CARL"}}, true, false},
        {"players_negative_count", 0, {}, {}, true, true},
        {"players_short_header", 0, {}, {}, true, true},
        {"players_unknown_version", 0, {}, {}, true, true},
        {"players_version_20", 3, {1}, {{0, "P0"}, {2, "P2"}}, true, true},
        {"players_over_1024", 1024, {}, {{0, "P0"}, {1023, "P1023"}}, true, false},
        // A short version-25 file leaves the missing slots zero; they are
        // then emptied as damaged.
        {"players_v25_short", 5, {2, 3, 4}, {{0, "P0"}, {1, "P1"}}, true, false},
        {"scores_validation", 4, {}, {{3, "P3"}}, false, false},
        {"", 0, {}, {}, false, true},  // no files at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        player_data_folder folder(c.fixture);
        // Taken before loading, because loading may replace the file; the .bad copy is compared
        // with these bytes below.
        const auto original = folder.read("players.rwm");
        auto data = folder.open();
        data->load_and_verify_player_profiles();

        EXPECT_EQ(data->players.count(), c.count);
        for (int i = 0; i < data->players.count(); ++i) {
            const bool emptied = data->players.slot(i).last_used() == player_record::emptied_slot;
            EXPECT_EQ(emptied, c.emptied.contains(i)) << i;
        }
        for (const auto& [slot, name] : c.names) EXPECT_EQ(data->players.slot(slot).name(), name);
        EXPECT_EQ(folder.exists("players.rwm.bad"), c.players_bad);
        if (c.players_bad) EXPECT_EQ(folder.read("players.rwm.bad"), original);
        EXPECT_EQ(folder.ghosts.written.size(), c.rebuilt ? 320u : 0u);
        if (c.rebuilt) {
            // A default-constructed score table is the reference for an empty one.
            EXPECT_EQ(data->scores.lists, score_table{}.lists);
        }
        // Saved, the table reads back as the program's own files.
        data->save_player_profiles();
        EXPECT_EQ(folder.check_saved_files(c.count), "");

        // The next run loads the same profiles and finds nothing to replace.
        fs::remove(folder.file("players.rwm.bad"));
        // The recording writer belongs to the folder and keeps counting across objects, so a
        // second reset would show up as 640 files instead of 320.
        auto next = folder.open();
        next->load_and_verify_player_profiles();
        EXPECT_EQ(next->players.count(), c.count);
        EXPECT_FALSE(folder.exists("players.rwm.bad"));
        EXPECT_EQ(folder.ghosts.written.size(), c.rebuilt ? 320u : 0u);
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(next->players.slot(i).bytes, data->players.slot(i).bytes) << i;
    }
}

// Builds the expected entry for a list: a tag that names just the lap count, with the list kind
// put on top. The lap count matters for race times, which the tests rank per lap.
score_entry entry(unsigned kind, std::int32_t value, std::int32_t player, unsigned laps = 3) {
    return {pack_race_tag({.laps = laps}).with_list_kind(kind), value, player};
}

TEST(player_data_scores, entries_are_validated_at_load_and_when_a_player_is_dropped) {
    player_data_folder folder("scores_validation");
    auto data = folder.open();
    data->load_player_profiles();
    ASSERT_TRUE(data->scores_loaded());
    // These are references into the live table, so the checks after drop_player_scores see the
    // changed lists without fetching them again.
    const auto& laps = data->scores.list(0, 0, 0);
    EXPECT_EQ(laps[0], entry(kind_best_lap, 30000, 1));  // 29,999 was zeroed
    EXPECT_EQ(laps[1], score_entry{});
    EXPECT_EQ(laps[99], entry(kind_best_lap, 0, 2));  // an empty entry of a valid player stays
    EXPECT_EQ(laps[score_pending_slot], entry(kind_best_lap, 45000, 3));
    const auto& times = data->scores.list(0, 0, 1);
    // 400,000 over 4 laps ties 300,000 over 3; the lower index first. 3,000,001 was zeroed.
    EXPECT_EQ(times[0], entry(kind_race_time, 400000, 2, 4));
    EXPECT_EQ(times[1], entry(kind_race_time, 300000, 3));
    EXPECT_EQ(times[2], entry(kind_race_time, 3000000, 0));
    EXPECT_EQ(times[3], score_entry{});
    const auto& coins = data->scores.list(0, 0, 2);
    EXPECT_EQ(coins[0], entry(kind_coins_or_wins, 7, 1));  // the one of player_count was zeroed
    EXPECT_EQ(coins[1], score_entry{});
    EXPECT_EQ(data->scores.overall()[0], entry(kind_mileage, 900, 2));
    EXPECT_EQ(data->scores.overall()[1], entry(kind_mileage, 120, 3));
    EXPECT_FALSE(folder.exists("scores.rwm.bad"));

    // Dropping a player closes the gap it leaves: the 300,000 entry at index 1 goes and 3,000,000
    // moves up from index 2. The pending slot lies outside the ranked entries, and player 3's
    // 45,000 stays there.
    data->drop_player_scores(3);
    EXPECT_EQ(times[1], entry(kind_race_time, 3000000, 0));
    EXPECT_EQ(data->scores.overall()[1], score_entry{});
    EXPECT_EQ(laps[score_pending_slot], entry(kind_best_lap, 45000, 3));
}

TEST(player_data_scores, one_changed_byte_empties_the_table_and_keeps_the_file) {
    player_data_folder folder("scores_changed_byte");
    const auto original = folder.read("scores.rwm");
    auto data = folder.open();
    data->load_and_verify_player_profiles();
    // Damage to the score file must not cost any profile: all four are still loaded while the
    // score lists fall back to empty.
    EXPECT_EQ(data->players.count(), 4);
    EXPECT_EQ(data->scores.lists, score_table{}.lists);
    EXPECT_EQ(folder.read("scores.rwm.bad"), original);
    // Saving after the fallback must leave a score file that passes the checker again, with the
    // damaged bytes still held in the .bad copy.
    data->save_player_profiles();
    EXPECT_EQ(folder.check_saved_files(4), "");
}

// A score file of another version resets more than its own table: the best laps and best races
// inside each profile are cleared as well, while the names stay. No save call is made here, so the
// load itself has to write both files.
TEST(player_data_scores, another_version_clears_every_best_time) {
    player_data_folder folder("scores_version_30");
    auto data = folder.open();
    data->load_player_profiles();
    EXPECT_EQ(data->scores.lists, score_table{}.lists);
    EXPECT_TRUE(folder.exists("scores.rwm.bad"));
    // Both files were saved straight away.
    EXPECT_EQ(folder.check_saved_files(2), "");
    const auto players = folder.read("players.rwm");
    // Looks at the stored bytes, not at the decoded records. Record r starts at
    // players_header_bytes + r * player_record::size, and the tested range runs from
    // best_lap_offset up to, but not including, best_tables_end.
    for (std::size_t r = 0; r < 2; ++r) {
        const auto* bests = players.data() + players_header_bytes + r * player_record::size;
        EXPECT_TRUE(std::all_of(bests + player_record::best_lap_offset, bests + player_record::best_tables_end,
                                [](std::uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(data->players.slot(0).name(), "DORA");
    EXPECT_EQ(data->players.slot(1).name(), "EMIL");
    EXPECT_EQ(folder.read("scores.rwm")[0], scores_version);
}

TEST(player_data_scores, clearing_best_times_does_not_seal_damaged_profiles) {
    // The cleared best times are saved; a damaged profile must be emptied
    // first, not sealed as it is.
    player_data_folder folder("scores_version_30_damaged");
    auto data = folder.open();
    data->load_player_profiles();
    ASSERT_EQ(data->players.count(), 3);
    // Slot 1 is the damaged profile. It keeps its place in the table, so FINN stays at index 2 and
    // score entries that refer to players by index still point to the right one.
    EXPECT_EQ(data->players.slot(1).last_used(), player_record::emptied_slot);
    EXPECT_EQ(data->players.slot(1).name(), "");
    EXPECT_EQ(data->players.slot(2).name(), "FINN");
    EXPECT_EQ(data->players.slot(2).best_race(1, 0).value, 0u);
    EXPECT_EQ(folder.check_saved_files(3), "");
    const auto saved = folder.read("players.rwm");
    // The first name byte of slot 1 on disk. Zero here shows that the slot was emptied before the
    // records were sealed and written, and not afterwards in memory alone.
    EXPECT_EQ(saved[players_header_bytes + player_record::size + player_record::name_offset], 0);
}

TEST(player_data_teams, thresholds_from_the_fixture_writer) {
    struct teams_case {
        const char* fixture;
        std::vector<std::tuple<unsigned, unsigned, std::int32_t>> thresholds;  // track, variant, threshold
        bool bad;
    };
    // A teams file set aside as bad still yields usable thresholds: both bad cases expect values
    // other than zero after loading, so the .bad copy must not be read as a sign of an empty
    // table.
    const std::vector<teams_case> cases = {
        {"teams_thresholds", {{2, 0, 102999}, {3, 0, 101349}, {4, 1, 99999}, {0, 0, 135000}, {7, 1, 240000}}, false},
        {"teams_bad_ring", {{2, 0, 102999}, {5, 0, 261000}}, true},
        {"teams_version_3", {{2, 0, 190000}, {4, 1, 250000}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        player_data_folder folder(c.fixture);
        auto data = folder.open();
        data->set_free_game_ghost(true);
        data->load_teams();
        for (const auto& [track, variant, threshold] : c.thresholds) {
            EXPECT_EQ(data->teams.block(track, variant).threshold, threshold) << track << " " << variant;
        }
        EXPECT_EQ(folder.exists("teams.rwm.bad"), c.bad);
    }
}

TEST(player_data_teams, the_first_result_creates_the_file) {
    player_data_folder folder;
    auto data = folder.open();
    data->set_free_game_ghost(true);
    data->load_player_profiles();
    // Missing: thresholds stay 0 and nobody qualifies.
    EXPECT_FALSE(data->team_result_qualifies(1, 0, 100000, 3, true));
    // Recording the result has to write teams.rwm by itself, since no save call comes between this
    // and the check for the file.
    data->record_team_result(1, 0, 100000, 3, true);
    ASSERT_TRUE(folder.exists("teams.rwm"));
    EXPECT_EQ(folder.check_saved_files(0, true), "");

    // The new object is never told to load anything, so team_result_qualifies has to bring in the
    // stored table by itself.
    auto next = folder.open();
    next->set_free_game_ghost(true);
    // The one result sets the threshold at 99,999.
    EXPECT_TRUE(next->team_result_qualifies(1, 0, 90000, 3, true));
    // The threshold sits one below the recorded 100,000, so equalling the earlier result is not
    // enough, while 90,000 is.
    EXPECT_FALSE(next->team_result_qualifies(1, 0, 100000, 3, true));
    EXPECT_EQ(next->teams.block(1, 0).results[0], 100000);
}

// Three runs over one folder: the first creates a profile, the second signs in and finishes a
// race, the third reads everything back. Each of the first two objects lives in its own block, so
// it is destroyed before the next one opens and the results can come only from the files.
TEST(player_data_profiles, sign_in_and_a_race_survive_the_next_run) {
    player_data_folder folder;
    vennix_settings settings;
    settings.remember_last_player_profile = true;
    const auto number = make_player_number("5550123");
    {
        auto data = folder.open(&settings);
        player_record& record = data->create_player_record();
        EXPECT_EQ(data->players.kind, sign_in_new_record);
        EXPECT_EQ(data->players.current, &record);
        EXPECT_EQ(data->players.last, &record);
        EXPECT_EQ(record.last_used(), folder.calendar_minutes);
        // A fresh record starts with the same settings word on all eight tracks, not with zero.
        for (unsigned t = 0; t < 8; ++t) EXPECT_EQ(record.track_settings(t).word, 0x12000000u) << t;
        record.set_name("NORA");
        record.set_number(number);
        // On an object that already holds profiles this call acts as a save point: it writes the
        // edited record instead of reading the old file over it. The name and number set above
        // reach the disk through it.
        data->load_and_verify_player_profiles();
    }
    EXPECT_EQ(folder.check_saved_files(1), "");

    // Moves the clock to 12,345,738 so that the last-used check in the third run can tell a new
    // stamp from the one made at creation.
    folder.calendar_minutes += 60;
    const race_tag tag = pack_race_tag({.track = 4, .laps = 3, .car = 2});
    {
        auto data = folder.open(&settings);
        player_record* record = data->sign_in_by_number(number);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(data->players.kind, sign_in_whole_number);
        EXPECT_EQ(settings.pin(), "5550123");

        const race_end_facts facts{.tag = tag, .race_time = 190000, .first_lap = 65000, .best_lap = 60000,
                                   .distance = 9, .place = 1, .human_players = 1, .drones = 5};
        // The record has no times yet, so a race of 190,000 with a best lap of 60,000 must count
        // as a new best in both tables.
        const auto changes = data->update_player_after_race(facts);
        EXPECT_TRUE(changes.new_best_race);
        EXPECT_TRUE(changes.new_best_lap);
        race_result result;
        result.set_number(number);
        result.set_tag(tag);
        result.set_best_lap(60000);
        result.set_race_time(190000);
        // Has to come after update_player_after_race, which adds the distance of 9 to the record;
        // read earlier, the mileage would still be 0.
        result.set_total_mileage(record->mileage());
        data->record_race_result(result, true);
        data->set_free_game_ghost(true);
        data->record_team_result(4, 0, 190000, 3, true);
        data->load_and_verify_player_profiles();
    }
    EXPECT_EQ(folder.check_saved_files(1, true), "");

    auto data = folder.open(&settings);
    player_record* record = data->find_player_by_number(number);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name(), "NORA");
    EXPECT_EQ(record->mileage(), 9);
    EXPECT_EQ(record->races(), 1);
    EXPECT_EQ(record->last_used(), folder.calendar_minutes);
    EXPECT_EQ(record->best_race(4, 0).value, 190000u);
    // The stored word holds more than the lap time, so best_lap_of takes the time out before the
    // comparison.
    EXPECT_EQ(best_lap_of(record->best_lap(4, 0).value), 60000);
    // Player 0 is the index of the only profile. The same race also sits in the pending slot of
    // this list, which the next check covers.
    EXPECT_EQ(data->scores.list(4, 0, 1)[0], (score_entry{tag.with_list_kind(kind_race_time), 190000, 0}));
    EXPECT_EQ(data->scores.list(4, 0, 1)[score_pending_slot].value, 190000);
    data->load_teams();
    EXPECT_EQ(data->teams.block(4, 0).results[0], 190000);  // the file was missing: an empty ring
    // The guest's race forgets the last player and changes no record.
    data->players.current = &data->players.guest;
    data->players.last = record;
    // Copies the whole record, so a change to any field during the guest's race would be caught,
    // not just one to mileage or times.
    const auto before = record->bytes;
    data->update_player_after_race({.tag = tag, .race_time = 150000, .distance = 3});
    EXPECT_EQ(data->players.last, nullptr);
    EXPECT_EQ(record->bytes, before);
}

// The first part runs each case on fresh settings and a fresh player_data over the same folder.
// The second part keeps one object open, because it tests what one sign-in leaves behind for the
// next.
TEST(player_data_profiles, sign_in_side_effects) {
    player_data_folder folder("scores_validation");  // P0..P3 with numbers 5550000..5550003
    struct side_effect_case {
        const char* label;
        const char* typed;
        bool remember;
        const char* pin_after;
        const char* name_sent;  // empty: none
    };
    const std::vector<side_effect_case> cases = {
        {"whole number", "5550002", true, "5550002", "P2"},
        // The remembered PIN must find the profile again: its whole number.
        {"unique ending", "0003", true, "5550003", "P3"},
        {"remembering off", "5550002", false, "1111", "P2"},
        {"nobody", "4444444", true, "1111", ""},
    };
    for (const auto& c : cases) {
        vennix_settings settings;
        settings.remember_last_player_profile = c.remember;
        // A value no case types, so an untouched PIN can be told from one that was set.
        settings.set_pin("1111");
        std::string sent;
        // The services are put together by hand because folder.open leaves station_name unset, and
        // this test needs to see the name that is sent.
        player_data_services services;
        services.save_folder = folder.save_folder();
        services.settings = &settings;
        services.station_name = [&](const std::array<std::uint8_t, player_record::name_bytes>& name) {
            // Takes the characters up to the first zero byte of the fixed-size name.
            sent.assign(reinterpret_cast<const char*>(name.data()));
        };
        player_data data(std::move(services));
        data.sign_in_by_number(make_player_number(c.typed));
        EXPECT_EQ(settings.pin(), c.pin_after) << c.label;
        EXPECT_EQ(sent, c.name_sent) << c.label;
    }

    auto data = folder.open();
    data->sign_in_by_number(make_player_number("5550001"));
    ASSERT_EQ(data->players.kind, sign_in_whole_number);
    // An empty number signs in nobody and leaves the kind; a failed look-up clears it.
    EXPECT_EQ(data->sign_in_by_number(make_player_number("")), nullptr);
    EXPECT_EQ(data->players.kind, sign_in_whole_number);
    // The empty number also leaves the earlier player signed in, not just the kind.
    EXPECT_EQ(data->players.current, &data->players.slot(1));
    EXPECT_EQ(data->sign_in_by_number(make_player_number("999")), nullptr);
    EXPECT_EQ(data->players.kind, sign_in_none);
    // "7" repeats the last sign-in.
    EXPECT_EQ(data->sign_in_by_number(make_player_number("7")), &data->players.slot(1));
    EXPECT_EQ(data->players.kind, sign_in_last_player);
}

TEST(player_data_profiles, a_full_table_reuses_the_least_used_slot) {
    player_data_folder folder("players_full");  // 1024 profiles; slot i has mileage 10 i, last used 5000 + i
    auto data = folder.open();
    data->load_player_profiles();
    ASSERT_EQ(data->players.count(), 1024);
    // Signing in takes slot 0 out of the running although it had the lowest figures. The next
    // candidate is slot 1, with mileage 10 and last used 5001, and that is the slot
    // create_player_record must return.
    ASSERT_NE(data->sign_in_by_number(make_player_number("5550000")), nullptr);  // slot 0, the least used
    // Makes sure player 1 holds a ranked time before its slot is reused; without it the search
    // below would prove nothing.
    ASSERT_EQ(data->scores.list(0, 0, 0)[0], entry(kind_best_lap, 30000, 1));
    player_record& record = data->create_player_record();
    EXPECT_EQ(data->player_record_index(&record), 1);
    EXPECT_EQ(data->players.count(), 1024);
    EXPECT_EQ(record.name(), "");
    // Player 1's fast times went with its profile.
    for (const auto& list : data->scores.lists) {
        // Score entries name players by slot index, so any left behind would pass to the new owner
        // of slot 1. The loop covers the ranked entries and leaves out the pending slot.
        for (std::size_t i = 0; i < score_ranked_entries; ++i) EXPECT_NE(list[i].player, 1);
    }
    // Entries of other players must survive the purge.
    EXPECT_EQ(data->scores.list(0, 0, 1)[0], entry(kind_race_time, 400000, 2, 4));
}

TEST(player_data_profiles, a_discarded_record_is_emptied_with_its_scores) {
    player_data_folder folder("scores_validation");
    auto data = folder.open();
    data->sign_in_by_number(make_player_number("5550002"));
    // Slot 2 is the player signed in at this moment, so discarding it must also fall back to the
    // guest and forget the last player, or both pointers would lead to an emptied record.
    data->discard_player_record(2);
    EXPECT_EQ(data->players.slot(2).last_used(), player_record::emptied_slot);
    EXPECT_EQ(data->players.current, &data->players.guest);
    EXPECT_EQ(data->players.last, nullptr);
    // Player 2 led this list with 900; once that entry is gone, player 3's 120 moves up to first
    // place.
    EXPECT_EQ(data->scores.overall()[0], entry(kind_mileage, 120, 3));
    data->load_and_verify_player_profiles();
    // The emptied slot still counts, so the saved file holds four players and not three.
    EXPECT_EQ(folder.check_saved_files(4), "");
}

TEST(player_data_records, a_damaged_players_file_keeps_the_fast_times_and_ghost_cars_it_resets_as_bad_copies) {
    struct aside_case {
        const char* fixture;  // empty: no players file at all
        bool kept;
    };
    for (const aside_case c : {aside_case{"players_unknown_version", true}, aside_case{"players_negative_count", true},
                               aside_case{"", false}}) {
        SCOPED_TRACE(c.fixture);
        player_data_folder folder(c.fixture);
        // The case without a fixture starts from a folder with nothing in it, so the directories
        // are made here before files are written into them.
        fs::create_directories(folder.players_folder());
        // Too short to be a score table. The test needs just a few recognizable bytes, to see
        // whether they come back unchanged in the .bad copy.
        const std::vector<std::uint8_t> scores = {31, 1, 2, 3, 4, 5};
        write_binary_file(folder.file("scores.rwm"), scores);
        const fs::path ghosts = folder.save_folder() / "qrunvx" / "PHAN";
        fs::create_directories(ghosts);
        const std::vector<std::uint8_t> ghost_a = {1, 0, 0, 0, 'A', 'N', 'N', 'A'};
        const std::vector<std::uint8_t> ghost_b = {1, 0, 0, 0, 'C', 'A', 'R', 'L'};
        write_binary_file(ghosts / "phan2_3.rom", ghost_a);
        write_binary_file(ghosts / "dev_tphan8_9.rom", ghost_b);

        auto data = folder.open();
        data->load_and_verify_player_profiles();
        // The reset happened either way.
        EXPECT_EQ(folder.ghosts.written.size(), 320u);
        EXPECT_EQ(data->scores.lists, score_table{}.lists);

        // Copies are kept only when a players file existed and could not be used. With no players
        // file at all the same reset runs but sets nothing aside.
        EXPECT_EQ(folder.exists("scores.rwm.bad"), c.kept);
        EXPECT_EQ(fs::exists(ghosts / "phan2_3.rom.bad"), c.kept);
        EXPECT_EQ(fs::exists(ghosts / "dev_tphan8_9.rom.bad"), c.kept);
        if (!c.kept) continue;
        EXPECT_EQ(folder.read("scores.rwm.bad"), scores);
        // The recording ghost writer truncates the real files during the reset, so these bytes can
        // match only if the copy was made first.
        EXPECT_EQ(read_binary_file(ghosts / "phan2_3.rom.bad"), ghost_a);
        EXPECT_EQ(read_binary_file(ghosts / "dev_tphan8_9.rom.bad"), ghost_b);
        EXPECT_EQ(fs::status(ghosts / "phan2_3.rom.bad").permissions(), owner_only_perms);
        // Only the files that were there.
        EXPECT_FALSE(fs::exists(ghosts / "phan1_1.rom.bad"));
    }
}

TEST(player_data_records, reset_rewrites_the_score_table_and_320_ghost_files) {
    player_data_folder folder("scores_validation");
    auto data = folder.open();
    data->load_player_profiles();
    // The reset writes scores.rwm at once; the file is read below without any save call.
    data->reset_records();
    EXPECT_EQ(data->scores.lists, score_table{}.lists);
    score_table stored;
    EXPECT_EQ(decode_scores_file(folder.read("scores.rwm"), stored), scores_file_state::good);
    EXPECT_EQ(stored.lists, score_table{}.lists);

    const auto& written = folder.ghosts.written;
    // Four name prefixes (phan, tphan, dev_phan, dev_tphan) times tracks 1 to 8 times numbers 0 to
    // 9 gives 4 * 8 * 10 = 320.
    ASSERT_EQ(written.size(), 320u);
    EXPECT_EQ(written.front(), folder.save_folder() / "qrunvx" / "PHAN" / "phan1_0.rom");
    EXPECT_EQ(written.back().filename(), "dev_tphan8_9.rom");
    for (const char* name : {"phan3_0.rom", "dev_tphan8_8.rom", "tphan2_5.rom", "dev_phan4_9.rom", "phan1_9.rom"}) {
        EXPECT_TRUE(has_ghost(folder.ghosts, name)) << name;
    }
    // Names just outside the ranges: track numbers start at 1 and end at 8, and the last number is
    // 9.
    for (const char* name : {"phan0_1.rom", "phan9_1.rom", "phan1_10.rom"}) {
        EXPECT_FALSE(has_ghost(folder.ghosts, name)) << name;
    }
    // A set drops duplicates, so a size of 320 shows that no file was written twice.
    EXPECT_EQ(std::set<fs::path>(written.begin(), written.end()).size(), 320u);
}

TEST(player_data_saves, a_failed_save_is_tried_again_at_the_next_check_point) {
    player_data_folder folder;
    auto data = folder.open();
    data->load_player_profiles();
    player_record& record = data->create_player_record();
    record.set_name("OLGA");
    record.set_number(make_player_number("5550777"));

    // The folder is gone and a file stands in its place: the save fails.
    const auto moved = folder.save_folder() / "PLAYERS.moved";
    // The folder is moved away and not deleted, so the table saved by the first load can be put
    // back afterwards.
    fs::rename(folder.players_folder(), moved);
    test::write_text_file(folder.players_folder(), "in the way");
    data->load_and_verify_player_profiles();
    EXPECT_FALSE(fs::exists(moved / "players.rwm.bad"));

    // The blocking file has to go first, since a directory cannot be renamed onto a regular file.
    fs::remove(folder.players_folder());
    fs::rename(moved, folder.players_folder());
    // A file of header size holds no records. It dates from the first load, which wrote an empty
    // table, and shows that OLGA was not saved by the failed attempt.
    EXPECT_EQ(folder.read("players.rwm").size(), players_header_bytes);  // still the empty table
    // Nothing changed since the failed attempt sealed the records, yet the
    // profile is saved now.
    data->load_and_verify_player_profiles();
    EXPECT_EQ(folder.check_saved_files(1), "");
}

}  // namespace
}  // namespace tvl
