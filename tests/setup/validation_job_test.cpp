/*
 * Runs whole validation jobs on drives, deltas and ROMs built in a temporary folder, then checks
 * what a job leaves behind: its return value, the report's state and messages, the queued result
 * records and the accepted sources. The slot number decides how the given paths are treated. A
 * setup_state carries accepted sources from one job to the next, so the tests that validate twice
 * on one state depend on the order of the calls.
 */
#include "games/vennix/players/save_data_import.h"
#include "setup/audio_rom_maker.h"
#include "fixtures/chd_tool.h"
#include "setup/game_drive.h"
#include "setup/validation_job.h"
#include "setup/zip_writer.h"
#include "support/temp_folder.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

namespace tvl {
namespace {

using fixtures::build_drive_image;
using fixtures::drive_file;

// Pops until the queue reports empty, so a second call returns just the records queued since the
// first.
std::vector<setup_result> drain_results(setup_state& state) {
    std::vector<setup_result> records;
    setup_result record;
    while (state.results.pop(record)) records.push_back(record);
    return records;
}

// The job runs on the calling thread and has ended when this returns, so a test can read the
// report and the state at once, without waiting.
bool validate(setup_state& state, validation_report& report, asset_slot slot,
              std::vector<std::filesystem::path> paths) {
    return validate_asset_source({state, report, slot, std::move(paths)});
}

// A sealed profile record's bytes inside a players.rwm of version 25.
std::string players_file(const std::string& name, const std::string& number) {
    // Name and number are copied without a length check, so callers must pass texts that fit their
    // fields. Sealing comes last, once the fields it protects are in place.
    player_record record;
    std::copy(name.begin(), name.end(), record.bytes.begin() + player_record::name_offset);
    std::copy(number.begin(), number.end(), record.bytes.begin() + player_record::number_offset);
    record.bytes[player_record::last_used_offset] = 0x40;
    record.seal();
    // The header is the version byte 25 followed by the record count, 1, as four bytes with the
    // lowest first.
    std::string file = {25, 1, 0, 0, 0};
    file.append(record.bytes.begin(), record.bytes.end());
    return file;
}

// A Halvern drive with one profile in its save data.
std::vector<drive_file> halvern_files(const std::string& player) {
    // The four save files go at the end in a fixed order. The delta test replaces the profiles by
    // position, so an entry added after them or a changed order breaks it.
    auto files = test::game_drive_files(8, {.mean_file_bytes = 64});
    files.push_back({"PLAYERS/players.rwm", players_file(player, "5550001")});
    files.push_back({"PLAYERS/scores.rwm", ""});
    // A single byte is less than the import accepts as team data, which is why teams_copy stays
    // empty later.
    files.push_back({"PLAYERS/teams.rwm", "\x04"});
    files.push_back({"PHAN/phan1_2.rom", std::string(64, 'g')});
    return files;
}

// GoogleTest builds a new fixture for each test, so nothing carries over between tests. A test
// that runs several jobs gives the extra ones a report of their own, since a report keeps its
// state and messages.
class validation_job_test : public testing::Test {
protected:
    test::temp_folder folder;
    setup_state state;
    validation_report report;
};

TEST_F(validation_job_test, container_follows_the_extension_whatever_its_case) {
    const auto files = test::game_drive_files(6, {.mean_file_bytes = 64});
    build_drive_image(files).write_to(folder / "drones.img");
    fixtures::create_chd(folder / "drones.img", folder / "drones.CHD", "zlib");
    // A raw image without any extension must be accepted as a raw image. The copy after it is the
    // reverse case, CHD content named .img, which is refused because the content is not used to
    // correct the extension.
    std::filesystem::copy_file(folder / "drones.img", folder / "drones");
    std::filesystem::copy_file(folder / "drones.CHD", folder / "chd_as.img");
    struct container_case {
        const char* file;
        bool accepted;
    };
    for (const auto& c : std::vector<container_case>{
             {"drones.CHD", true}, {"drones.img", true}, {"drones", true}, {"chd_as.img", false}}) {
        // Each case gets its own state, so a drive accepted earlier in the loop cannot influence
        // the next verdict.
        setup_state fresh;
        validation_report fresh_report;
        EXPECT_EQ(validate(fresh, fresh_report, 6, {folder / c.file}), c.accepted) << c.file;
        // A refused drive ends with a verdict, also when only a result record
        // said why.
        EXPECT_EQ(fresh_report.state(), c.accepted ? validation_report::state_succeeded
                                                   : validation_report::state_failed)
            << c.file;
    }
}

TEST_F(validation_job_test, a_file_that_is_no_chd_is_reported_for_its_slot) {
    test::write_text_file(folder / "fake.chd", std::string(5000, 'x'));
    EXPECT_FALSE(validate(state, report, 0, {folder / "fake.chd"}));
    EXPECT_EQ(report.state(), validation_report::state_failed);
    const auto records = drain_results(state);
    // The size must be asserted before the indexing below, which would be undefined on an empty
    // vector.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].slot, 0);
    EXPECT_EQ(records[0].kind, setup_result::kind_invalid);
    EXPECT_EQ(records[0].text(), "CHD Invalid data");
}

// Slot 11 holds the delta to the drive in slot 8, and nothing has been accepted there yet. The
// delta file itself exists, so the "not found" text comes from the lack of a base, and it is
// recorded for slot 11, not 8.
TEST_F(validation_job_test, delta_before_its_base_fails_for_the_delta_slot) {
    test::write_text_file(folder / "halvern.dif", "x");
    EXPECT_FALSE(validate(state, report, 11, {folder / "halvern.dif"}));
    EXPECT_EQ(report.state(), validation_report::state_failed);
    const auto records = drain_results(state);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].slot, 11);
    EXPECT_EQ(records[0].text(), "CHD File not found");
}

// The file does not exist, so an attempt to open it would leave a record or a message. Finding
// neither shows that the extension alone led to the refusal.
TEST_F(validation_job_test, delta_row_refuses_another_extension_without_opening_it) {
    EXPECT_FALSE(validate(state, report, 12, {folder / "missing.chd"}));
    EXPECT_EQ(report.state(), validation_report::state_failed);
    EXPECT_TRUE(drain_results(state).empty());
    EXPECT_TRUE(report.messages().empty());
}

TEST_F(validation_job_test, delta_over_its_accepted_base_is_identified_through_it) {
    auto files = halvern_files("BASE");
    build_drive_image(files).write_to(folder / "halvern.img");
    fixtures::create_chd(folder / "halvern.img", folder / "halvern.chd", "zlib");
    // Fourth from the end is PLAYERS/players.rwm, the first of the four files halvern_files
    // appends. Everything else stays equal to the base drive.
    files[files.size() - 4].data = players_file("DELTA", "5550002");
    build_drive_image(files).write_to(folder / "changed.img");
    // The last argument names the parent CHD: the delta holds its data relative to halvern.chd and
    // cannot be read without it.
    fixtures::create_chd(folder / "changed.img", folder / "halvern.dif", "zlib", folder / "halvern.chd");

    save_data_import import;
    // The state keeps just a pointer, so the import object has to outlive the jobs that fill it.
    state.save_import = &import;
    // The base must be accepted first, because the delta job finds its parent through this state.
    ASSERT_TRUE(validate(state, report, 8, {folder / "halvern.chd"}));
    ASSERT_EQ(import.profiles.records.size(), 1u);
    EXPECT_EQ(import.profiles.records[0].name(), "BASE");

    validation_report delta_report;
    ASSERT_TRUE(validate(state, delta_report, 11, {folder / "halvern.dif"}));
    EXPECT_EQ(state.validated_sources[11].source_path, folder / "halvern.dif");
    // Still one record: the delta's import replaces the base's profiles and does not add to them.
    ASSERT_EQ(import.profiles.records.size(), 1u);
    EXPECT_EQ(import.profiles.records[0].name(), "DELTA");

    // Validating the base again still imports from the delta, which is newer.
    validation_report again;
    ASSERT_TRUE(validate(state, again, 8, {folder / "halvern.chd"}));
    ASSERT_EQ(import.profiles.records.size(), 1u);
    EXPECT_EQ(import.profiles.records[0].name(), "DELTA");
    EXPECT_EQ(import.ghost_files.size(), 1u);
    EXPECT_EQ(import.teams_copy.size(), 0u);  // too short to use
}

TEST_F(validation_job_test, failed_attempt_of_a_preferred_slot_does_not_hide_the_accepted_drive) {
    build_drive_image(halvern_files("KEEP")).write_to(folder / "halvern.img");
    save_data_import import;
    state.save_import = &import;
    test::write_text_file(folder / "bad.img", std::string(4096, 'b'));
    validation_report failed;
    // Slot 11 is preferred over slot 8 as the source of the import. As this attempt is refused,
    // the job below must import from the base drive.
    EXPECT_FALSE(validate(state, failed, 11, {folder / "bad.dif"}));
    ASSERT_TRUE(validate(state, report, 8, {folder / "halvern.img"}));
    ASSERT_EQ(import.profiles.records.size(), 1u);
    EXPECT_EQ(import.profiles.records[0].name(), "KEEP");
}

TEST_F(validation_job_test, loose_roms_chosen_together_land_in_their_sockets) {
    for (std::size_t socket = 0; socket < 4; ++socket) {
        test::write_text_file(folder / ("rom" + std::to_string(socket)), test::first_game_rom(socket));
    }
    // Slot 13 takes all four ROMs in one job. They are passed out of order and have to be sorted
    // by content: rom2 comes first here but ends in slot 3, as socket n belongs to slot n + 1.
    ASSERT_TRUE(validate(state, report, 13, {folder / "rom2", folder / "rom0", folder / "rom3", folder / "rom1"}));
    // A validated loose ROM job ends succeeded, so the wizard keeps the rows valid.
    EXPECT_EQ(report.state(), validation_report::state_succeeded);
    EXPECT_EQ(report.progress(), 100.0);
    for (asset_slot slot = 1; slot <= 4; ++slot) {
        EXPECT_EQ(state.validated_sources[slot].source_path, folder / ("rom" + std::to_string(slot - 1)));
    }

    test::write_text_file(folder / "short", "x");
    setup_state other;
    validation_report mixed;
    // One bad file makes the whole job fail, yet the good ones around it are still accepted: rom1
    // comes after the short file and reaches slot 2.
    EXPECT_FALSE(validate(other, mixed, 1, {folder / "rom0", folder / "short", folder / "rom1"}));
    EXPECT_EQ(mixed.state(), validation_report::state_failed);
    EXPECT_EQ(other.validated_sources[2].source_path, folder / "rom1");  // checked after the failure too
}

TEST_F(validation_job_test, a_loose_rom_that_cannot_be_opened_is_named_with_the_reason) {
    namespace fs = std::filesystem;
    const fs::path rom = folder / "unreadable rom.u62";
    test::write_text_file(rom, test::first_game_rom(0));
    // The content is written before the permissions go, as the file could not be opened for
    // writing afterwards.
    fs::permissions(rom, fs::perms::none);
    // The folder stays open to everyone: only the file itself is unreadable.
    fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
    // A privileged user could read the file despite its permissions, so the job runs unprivileged.
    // State and report are created inside, and just the text comes back. An accepted ROM would put
    // "accepted" in front and fail the prefix check below.
    const auto shown = test::run_unprivileged([&] {
        setup_state child_state;
        validation_report child_report;
        std::string text = validate(child_state, child_report, 1, {rom}) ? "accepted\n" : "";
        for (const auto& message : child_report.messages()) text += message + "\n";
        return text;
    });
    if (!shown) GTEST_SKIP() << "no unprivileged user to check file permissions with";
    EXPECT_EQ(shown->rfind("Exception occurred:\n", 0), 0u) << *shown;
    EXPECT_NE(shown->find(rom.string()), std::string::npos) << *shown;
    // The expected reason is taken from the system's own text for EACCES, so the wording is not
    // tied to one platform.
    EXPECT_NE(shown->find(std::generic_category().message(EACCES)), std::string::npos) << *shown;
}

TEST_F(validation_job_test, roms_in_a_zip_are_found_by_checksum) {
    std::vector<test::zip_member> members;
    for (std::size_t socket = 0; socket < 4; ++socket) {
        members.push_back({"sound/u" + std::to_string(socket), test::first_game_rom(socket)});
    }
    // The upper-case extension also checks that archives are recognised whatever the case.
    test::write_zip(folder / "roms.ZIP", members);
    ASSERT_TRUE(validate(state, report, 13, {folder / "roms.ZIP"}));
    EXPECT_EQ(report.state(), validation_report::state_succeeded);
    // Slot 4 belongs to socket 3, hence the entry u3.
    EXPECT_EQ(state.validated_sources[4].entry_name, "sound/u3");
}

TEST_F(validation_job_test, cancelled_before_start_leaves_the_report_alone) {
    report.request_cancel();
    EXPECT_FALSE(validate(state, report, 0, {folder / "x.img"}));
    // Still idle: a job cancelled beforehand returns without even moving the report to running.
    EXPECT_EQ(report.state(), validation_report::state_idle);
    EXPECT_TRUE(report.messages().empty());
    EXPECT_FALSE(validate(state, report, 0, {}));
}

TEST_F(validation_job_test, slots_without_a_validation_are_refused_with_an_exception_text) {
    // 5 lies between the ROM slots 1 to 4 and the drive slot 6, 14 comes just after the combined
    // ROM slot 13, and -1 is below the first slot.
    for (const asset_slot slot : {asset_slot{5}, asset_slot{14}, asset_slot{-1}}) {
        validation_report refused;
        EXPECT_FALSE(validate(state, refused, slot, {folder / "x.img"}));
        ASSERT_EQ(refused.messages().size(), 2u) << slot;
        EXPECT_EQ(refused.messages()[0], "Exception occurred:");
        EXPECT_EQ(refused.messages()[1], "Invalid asset type for extraction");
        EXPECT_EQ(refused.state(), validation_report::state_failed);
    }
}

TEST_F(validation_job_test, exceptions_become_report_texts) {
    // A Halvern drive without its player files fails while reading them.
    auto files = test::game_drive_files(8, {.mean_file_bytes = 64});
    build_drive_image(files).write_to(folder / "halvern.img");
    EXPECT_FALSE(validate(state, report, 8, {folder / "halvern.img"}));
    ASSERT_EQ(report.messages().size(), 2u);
    EXPECT_EQ(report.messages()[0], "Exception occurred:");
    EXPECT_EQ(report.state(), validation_report::state_failed);
    // A missing loose ROM: the file-size query throws.
    validation_report rom;
    EXPECT_FALSE(validate(state, rom, 1, {folder / "missing.bin"}));
    // at() throws if there is no message, so the test fails cleanly where an index would be
    // undefined.
    EXPECT_EQ(rom.messages().at(0), "Exception occurred:");
}

}  // namespace
}  // namespace tvl
