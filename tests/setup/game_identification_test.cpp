/*
 * Builds small synthetic drives and checks how they are matched to an asset slot: version and
 * marker files tell which game a drive holds, then the slot's extraction list decides whether it
 * is complete. A drive that passes leaves its path, the bytes it needs and its save files in
 * `setup_state`, with a record in the result queue. Refusals show up either as messages in
 * `validation_report` or as a queue record, and the tests pin down which. The last tests cover
 * cancelling, including a cancel that arrives in the middle of a read.
 */
#include "fixtures/drive_image_writer.h"
#include "fixtures/chd_tool.h"
#include "setup/drivefs_error.h"
#include "setup/extraction_list.h"
#include "setup/game_identification.h"
#include "setup/memory_image.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <utility>

namespace tvl {
namespace {

using fixtures::build_drive_image;
using fixtures::drive_file;

// Popping empties the queue, so a second call returns just the records added since the first.
// Tests that check for silence rely on an empty result here.
std::vector<setup_result> drain(setup_state& state) {
    std::vector<setup_result> records;
    setup_result record;
    while (state.results.pop(record)) records.push_back(record);
    return records;
}

// Every required file of the slot's list, 20 bytes each, plus `extra`.
std::vector<drive_file> drive_for(std::int16_t slot, std::vector<drive_file> extra = {},
                                  const std::string& skip = {}) {
    // `extra` goes in first and `skip` leaves out one listed name, so a test can drop a required
    // file or supply its own version without a duplicate path.
    std::vector<drive_file> files = std::move(extra);
    for (const auto& entry : extraction_list_for_slot(slot)) {
        if (entry.required && entry.name != skip) files.push_back({entry.name, std::string(20, 'd')});
    }
    return files;
}

// The empty teams.rwm meets its minimum size of 0 in `save_file_list()`, so it still has to be
// kept as a save file.
std::vector<drive_file> players() {
    return {{"PLAYERS/players.rwm", "P"}, {"PLAYERS/scores.rwm", "S"}, {"PLAYERS/teams.rwm", ""}};
}

std::filesystem::path write_drive(const test::temp_folder& folder, const std::string& name,
                                  const std::vector<drive_file>& files) {
    const auto path = folder / name;
    build_drive_image(files).write_to(path);
    return path;
}

TEST(game_tables, base_slots_and_titles) {
    // Each pair is a slot and its base. Slots without a base, and numbers outside the known slots
    // such as -3, give -1.
    const std::vector<std::pair<asset_slot, asset_slot>> bases = {
        {0, -1}, {1, 0}, {4, 0}, {5, -1}, {6, -1}, {9, -1}, {10, 7}, {11, 8}, {12, 9}, {13, 0}, {14, -1}, {-3, -1}};
    for (const auto& [slot, base] : bases) EXPECT_EQ(base_slot(slot), base) << slot;
    // A slot with a base expects the base's game, so 11 expects 8. Slot 6 has no base and expects
    // itself.
    EXPECT_EQ(expected_game(11), 8);
    EXPECT_EQ(expected_game(6), 6);
    // Slots 1 and 10 have a base but yield an empty title, as does -1.
    const std::vector<std::pair<asset_slot, const char*>> titles = {
        {0, "Quorran: Ostrel"}, {6, "Quorran: Daxtor"}, {7, "Quorran Vennix"}, {8, "Quorran Vennix: Halvern"},
        {9, "Quorran Vennix: Kestine"}, {1, ""}, {-1, ""}, {10, ""}};
    for (const auto& [game, title] : titles) EXPECT_EQ(game_title(game_title_number(game)), title) << game;
}

TEST(game_identification, version_files) {
    struct version_case {
        const char* content;
        std::optional<std::string> expected;
    };
    // A version is a digit, a dot and two digits at the head of the file; what follows is ignored.
    // "1.0" is one byte short, and "12.3" has the right length but its dot in the wrong place.
    for (const auto& c : std::vector<version_case>{{"1.07", "1.07"},
                                                    {"0.99 and more", "0.99"},
                                                    {"v1.0", std::nullopt},
                                                    {"1.0", std::nullopt},
                                                    {"12.3", std::nullopt},
                                                    {"1,07", std::nullopt},
                                                    {"", std::nullopt}}) {
        drivefs_reader reader(test::make_memory_image(build_drive_image({{"game_version", c.content}}).bytes));
        EXPECT_EQ(read_version_file(reader, "game_version"), c.expected) << c.content;
        // The drive has no upd_vers, and an absent file gives no version rather than an exception.
        EXPECT_EQ(read_version_file(reader, "upd_vers"), std::nullopt);
    }
}

// Sets the size that every header copy of `path` claims.
void claim_size(fixtures::drive_image& image, const std::string& path, std::uint32_t size) {
    // A zero in `header_blocks` is passed over, so block 0 is left untouched. Just the size field
    // changes: the file keeps its real data blocks, and the claim can exceed them.
    for (const auto block : image.nodes.at(path).header_blocks) {
        if (block != 0) drivefs::store_u32(image.block(block) + drivefs::header_size_offset, size);
    }
}

TEST(game_identification, version_files_are_read_by_their_head_only) {
    // Damaged headers claim each version file is as large as the drive.
    fixtures::drive_options options;
    options.data_copies = 3;
    options.header_copies = 3;
    auto image = build_drive_image({{"upd_vers", "1.00"}, {"game_version", "0.99"}}, options);
    // Growing the image to 4 MiB makes the claimed size fit within the drive, so the claim cannot
    // be turned down merely for passing the drive's end.
    image.bytes.resize(4u << 20);
    const auto claimed = static_cast<std::uint32_t>(image.bytes.size());
    claim_size(image, "upd_vers", claimed);
    claim_size(image, "game_version", claimed);
    auto owned = test::make_memory_image(image.bytes);
    // The reference has to be taken before `owned` is moved. It stays valid afterwards because the
    // reader then owns the same object.
    auto& memory = static_cast<test::memory_image&>(*owned);
    drivefs_reader reader(std::move(owned));
    // Confirms that the reader believes the damaged size; otherwise the small read count below
    // would prove nothing.
    ASSERT_EQ(reader.find("upd_vers")->size, claimed);
    // Mounting has already read from the image, so the counter restarts here to measure detection
    // alone.
    memory.bytes_read = 0;
    EXPECT_EQ(detect_game(reader), detected_halvern);
    // Four bytes of each of three copies of two files.
    EXPECT_LE(memory.bytes_read, 2u * 3u * 4u);
}

TEST(game_identification, save_files_above_the_size_limit_are_refused) {
    test::temp_folder folder;
    auto extra = players();
    extra.push_back({"upd_vers", "1.00"});
    extra.push_back({"game_version", "0.50"});
    extra.push_back({"PHAN/phan2_3.rom", std::string(64, 'g')});
    struct limit_case {
        std::uint32_t claimed;
        bool accepted;
    };
    // The two cases sit on either side of the boundary: a claim equal to the limit is accepted,
    // and one byte more is refused.
    for (const auto& c : std::vector<limit_case>{{save_file_size_limit, true}, {save_file_size_limit + 1, false}}) {
        // The image is built anew for each case, so the claim written for one does not carry over
        // to the next.
        auto image = build_drive_image(drive_for(8, extra));
        claim_size(image, "PHAN/phan2_3.rom", c.claimed);
        const auto path = folder / "halvern.img";
        image.write_to(path);
        // Room for the claim: only a limit, not the drive's size, refuses it.
        std::filesystem::resize_file(path, save_file_size_limit + (1u << 20));
        setup_state state;
        validation_report report;
        if (c.accepted) {
            ASSERT_TRUE(identify_game_edition(state, report, 8, path));
            const auto& ghost = state.validated_sources[8].save_files.at("PHAN/phan2_3.rom");
            // The kept file has the claimed length, not the 64 bytes it was built with. Those 64
            // bytes must still come first.
            ASSERT_EQ(ghost.size(), c.claimed);
            EXPECT_EQ(std::string(ghost.begin(), ghost.begin() + 64), std::string(64, 'g'));
            continue;
        }
        // An oversized save file ends in an exception, not in a false return with a message, so a
        // caller has to handle both.
        try {
            identify_game_edition(state, report, 8, path);
            FAIL() << "a save file above the limit was read";
        } catch (const drivefs_error& error) {
            EXPECT_EQ(error.code(), drivefs_error::invalid_read_range);
            EXPECT_STREQ(error.what(), "Invalid read range requested");
        }
        // Indexing creates the entry if there is none, so this holds whether the failed job left
        // an entry without a path or no entry at all.
        EXPECT_TRUE(state.validated_sources[8].source_path.empty());
    }
}

TEST(game_identification, detects_the_game_from_marker_files) {
    // Without a valid upd_vers these two files decide: the mirror track means slot 0 and the drone
    // car slot 6.
    const drive_file mirror{"TRACKS/MIRROR4/objects.rom", "m"};
    const drive_file drone{"CARS/DRONES/DRONE1/objects.rom", "d"};
    struct detect_case {
        const char* name;
        std::vector<drive_file> files;
        asset_slot expected;
    };
    // A valid upd_vers outranks the marker files, and game_version then picks the edition, with 7
    // as the fallback when it is absent or malformed. With upd_vers "1.0" the version is invalid,
    // so game_version is ignored and the mirror file gives 0. Both markers together contradict
    // each other and give -1, the same as no marker.
    const std::vector<detect_case> cases = {
        {"Halvern", {{"upd_vers", "1.00"}, {"game_version", "0.99"}}, 8},
        {"Kestine", {{"upd_vers", "1.00"}, {"game_version", "1.07"}}, 9},
        {"bad edition version", {{"upd_vers", "1.00"}, {"game_version", "v1.0"}}, 7},
        {"no edition", {{"upd_vers", "2.10"}, mirror}, 7},
        {"short update version", {{"upd_vers", "1.0"}, {"game_version", "0.99"}, mirror}, 0},
        {"first game", {mirror}, 0},
        {"predecessor", {drone}, 6},
        {"both markers", {mirror, drone}, -1},
        {"nothing", {{"other.rom", "x"}}, -1},
    };
    for (const auto& c : cases) {
        drivefs_reader reader(test::make_memory_image(build_drive_image(c.files).bytes));
        EXPECT_EQ(detect_game(reader), c.expected) << c.name;
    }
}

TEST(game_identification, save_file_list_is_sorted) {
    const auto list = save_file_list();
    ASSERT_EQ(list.size(), 59u);
    EXPECT_EQ(list.front().path, "PHAN/phan1_1.rom");
    EXPECT_EQ(list.front().min_size, 64u);
    EXPECT_EQ(list.back().path, "PLAYERS/teams.rwm");
    EXPECT_EQ(list.back().min_size, 0u);
    // The order is plain string comparison of the paths, so PHAN comes before PLAYERS.
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](auto& a, auto& b) { return a.path < b.path; }));
}

TEST(game_identification, accepts_the_first_game_and_records_the_source) {
    test::temp_folder folder;
    const auto path = write_drive(folder, "ostrel.img", drive_for(0));
    setup_state state;
    validation_report report;
    report.set_state(validation_report::state_running);
    ASSERT_TRUE(identify_game_edition(state, report, 0, path));
    EXPECT_EQ(report.state(), validation_report::state_succeeded);
    EXPECT_EQ(report.progress(), 100.0);
    EXPECT_TRUE(report.messages().empty());
    ASSERT_TRUE(state.validated_sources.contains(0));
    EXPECT_EQ(state.validated_sources[0].source_path, path);
    // Of the 291 required files each has 20 bytes, which makes 5820.
    EXPECT_EQ(state.validated_sources[0].needed_bytes, 291u * 20u);
    // Success is reported twice: through the state of the report, and as a single queue record
    // with no text.
    const auto records = drain(state);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].slot, 0);
    EXPECT_EQ(records[0].kind, setup_result::kind_valid);
    EXPECT_TRUE(records[0].text().empty());
}

TEST(game_identification, accepts_a_chd_image) {
    test::temp_folder folder;
    const auto raw = write_drive(folder, "drones.img", drive_for(6));
    fixtures::create_chd(raw, folder / "drones.chd", "zlib");
    setup_state state;
    validation_report report;
    // The job reads from the opened image passed last, while the path is what gets recorded as the
    // source. The path must therefore name the CHD, not the raw drive it was made from.
    ASSERT_TRUE(identify_game_edition(state, report, 6, folder / "drones.chd",
                                      open_chd_image(folder / "drones.chd", nullptr)));
    EXPECT_EQ(state.validated_sources[6].source_path, folder / "drones.chd");
    // The size counts the files inside the drive, 16 of 20 bytes or 320, and not the compressed
    // size of the CHD.
    EXPECT_EQ(state.validated_sources[6].needed_bytes, 16u * 20u);
}

TEST(game_identification, refuses_another_game_with_its_title) {
    test::temp_folder folder;
    struct refuse_case {
        std::vector<drive_file> files;
        asset_slot slot;
        const char* message;
    };
    // Slot 12 is refused like slot 9 because its base is 9. A drive with both markers is detected
    // as -1, which has no title, so the message says Unknown even for slots 0 and 6, whose own
    // marker is present.
    const std::vector<refuse_case> cases = {
        {{{"upd_vers", "1.00"}, {"game_version", "0.50"}}, 9, "Incorrect data found.\nAppears to be: Quorran Vennix: Halvern"},
        {{{"upd_vers", "1.00"}, {"game_version", "0.50"}}, 12, "Incorrect data found.\nAppears to be: Quorran Vennix: Halvern"},
        {{{"TRACKS/MIRROR4/objects.rom", "m"}, {"CARS/DRONES/DRONE1/objects.rom", "d"}}, 0,
         "Incorrect data found.\nAppears to be: Unknown"},
        {{{"TRACKS/MIRROR4/objects.rom", "m"}, {"CARS/DRONES/DRONE1/objects.rom", "d"}}, 6,
         "Incorrect data found.\nAppears to be: Unknown"},
        {{{"TRACKS/MIRROR4/objects.rom", "m"}}, 8, "Incorrect data found.\nAppears to be: Quorran: Ostrel"},
    };
    for (const auto& c : cases) {
        const auto path = write_drive(folder, "drive.img", c.files);
        setup_state state;
        validation_report report;
        EXPECT_FALSE(identify_game_edition(state, report, c.slot, path));
        ASSERT_EQ(report.messages().size(), 1u);
        EXPECT_EQ(report.messages()[0], c.message);
        EXPECT_EQ(report.state(), validation_report::state_failed);
        // A refused drive must not leave even an empty entry for the slot, hence `contains` and
        // not an indexed lookup, which would create one.
        EXPECT_FALSE(state.validated_sources.contains(c.slot));
    }
}

TEST(game_identification, missing_required_file_is_named) {
    test::temp_folder folder;
    // The drive still holds the mirror track file, so it is recognised as the first game and gets
    // as far as the check for required files.
    const auto path = write_drive(folder, "drive.img", drive_for(0, {}, "TRACKS/TRACK3/worlds.rom"));
    setup_state state;
    validation_report report;
    EXPECT_FALSE(identify_game_edition(state, report, 0, path));
    ASSERT_EQ(report.messages().size(), 1u);
    EXPECT_EQ(report.messages()[0], "Missing required file:\nTRACKS/TRACK3/worlds.rom");
    EXPECT_EQ(report.state(), validation_report::state_failed);
}

TEST(game_identification, empty_required_file_counts_as_missing) {
    test::temp_folder folder;
    // The name is skipped in the list and supplied empty instead, so the file exists on the drive
    // with 0 bytes. The message is the same as for an absent file.
    auto files = drive_for(0, {{"DRONETEST/temp0.rom", ""}}, "DRONETEST/temp0.rom");
    const auto path = write_drive(folder, "drive.img", files);
    setup_state state;
    validation_report report;
    EXPECT_FALSE(identify_game_edition(state, report, 0, path));
    EXPECT_EQ(report.messages().at(0), "Missing required file:\nDRONETEST/temp0.rom");
}

TEST(game_identification, halvern_drive_keeps_its_save_files) {
    test::temp_folder folder;
    auto extra = players();
    extra.push_back({"upd_vers", "1.00"});
    extra.push_back({"game_version", "0.50"});
    extra.push_back({"PHAN/phan1_1.rom", std::string(64, 'g')});
    // One byte below the 64-byte minimum, so this file is left out of the save files without
    // failing the job.
    extra.push_back({"PHAN/phan7_8.rom", std::string(63, 'g')});
    extra.push_back({"CARS/CAR1/COL1/dobs.rom", std::string(7, 'o')});  // below its minimum
    extra.push_back({"CARS/CAR1/COL2/dobs.rom", std::string(8, 'o')});
    extra.push_back({"TRACKS/TRACK1/progress.rom", std::string(3, 'p')});
    const auto path = write_drive(folder, "halvern.img", drive_for(8, extra));
    // Slot 11 has base 8, so the same drive must pass for both and keep the same save files.
    for (const asset_slot slot : {8, 11}) {
        setup_state state;
        validation_report report;
        ASSERT_TRUE(identify_game_edition(state, report, slot, path)) << slot;
        const auto& source = state.validated_sources[slot];
        // The 419 files of 20 bytes give 8380, and the 8-byte dobs.rom and 3-byte progress.rom
        // bring it to 8391. The 7-byte dobs.rom adds nothing, and neither do the save files.
        EXPECT_EQ(source.needed_bytes, (499u - 80u) * 20u + 8u + 3u);
        // Three player files and phan1_1.rom make four.
        EXPECT_EQ(source.save_files.size(), 4u);
        EXPECT_EQ(source.save_files.at("PLAYERS/players.rwm"), std::vector<std::uint8_t>{'P'});
        EXPECT_TRUE(source.save_files.at("PLAYERS/teams.rwm").empty());
        EXPECT_EQ(source.save_files.at("PHAN/phan1_1.rom").size(), 64u);
        EXPECT_FALSE(source.save_files.contains("PHAN/phan7_8.rom"));
    }
}

TEST(game_identification, halvern_drive_without_player_files_fails_reading_them) {
    test::temp_folder folder;
    // All required files are present here but the player files are not. That is not reported as a
    // missing required file: reading them throws.
    const auto path = write_drive(folder, "halvern.img",
                                  drive_for(8, {{"upd_vers", "1.00"}, {"game_version", "0.50"}}));
    setup_state state;
    validation_report report;
    EXPECT_THROW(identify_game_edition(state, report, 8, path), drivefs_error);
}

TEST(game_identification, base_game_drops_save_files_and_keeps_none) {
    test::temp_folder folder;
    auto files = players();
    files.push_back({"upd_vers", "1.00"});
    files.push_back({"PHAN/phan1_1.rom", std::string(64, 'g')});
    // With upd_vers and no game_version the drive is detected as 7, and it passes although it
    // holds nothing else but save files.
    const auto path = write_drive(folder, "base.img", files);
    setup_state state;
    // Plants a leftover from an earlier check. A successful check of slot 7 has to clear it, and
    // must not keep the player files found on the drive either.
    state.validated_sources[7].save_files["old"] = {1, 2};
    validation_report report;
    ASSERT_TRUE(identify_game_edition(state, report, 7, path));
    EXPECT_TRUE(state.validated_sources[7].save_files.empty());
    EXPECT_EQ(state.validated_sources[7].needed_bytes, 0u);
}

TEST(game_identification, file_without_the_file_system_is_reported_for_the_slot) {
    test::temp_folder folder;
    test::write_text_file(folder / "notes.txt", std::string(4096, 'n'));
    // A file of plain text, a path that does not exist and a folder must all end the same way,
    // without an exception reaching the caller.
    for (const auto& path : {folder / "notes.txt", folder / "missing.img", folder.path()}) {
        setup_state state;
        validation_report report;
        EXPECT_FALSE(identify_game_edition(state, report, 9, path));
        // This failure goes to the result queue as an invalid record for the slot. The report gets
        // no message, unlike when a drive mounts but holds the wrong game.
        const auto records = drain(state);
        ASSERT_EQ(records.size(), 1u) << path;
        EXPECT_EQ(records[0].slot, 9);
        EXPECT_EQ(records[0].kind, setup_result::kind_invalid);
        EXPECT_EQ(records[0].text(), "File did not contain the expected file system.");
        EXPECT_TRUE(report.messages().empty());
    }
}

TEST(game_identification, cancelled_job_stops_silently) {
    test::temp_folder folder;
    const auto path = write_drive(folder, "ostrel.img", drive_for(0));
    setup_state state;
    validation_report report;
    // The cancel is requested before the job starts, on a drive that would otherwise pass, so the
    // false result can come from nothing else.
    report.request_cancel();
    EXPECT_FALSE(identify_game_edition(state, report, 0, path));
    EXPECT_TRUE(drain(state).empty());
    EXPECT_TRUE(report.messages().empty());
    // The report was never set to running, and a cancelled job must not move it to failed or
    // succeeded.
    EXPECT_EQ(report.state(), validation_report::state_idle);
    EXPECT_FALSE(state.validated_sources.contains(0));
}

// A drive in memory that, once a read reaches byte `trigger`, runs `hook`
// (which stands for the wizard acting while the job reads).
class hooked_image final : public disk_image {
public:
    hooked_image(std::vector<std::uint8_t> bytes, std::uint64_t trigger, std::function<void()> hook)
        : disk_image("hooked"), bytes_(std::move(bytes)), trigger_(trigger), hook_(std::move(hook)) {
        // The size is taken from the member, because the parameter of nearly the same name has
        // already been moved from.
        size_ = bytes_.size();
    }
    void open() override {}
    void close() override {}
    bool read(void* destination, std::size_t destination_size, std::uint64_t offset, std::uint64_t length) override {
        if (!check_read_range(destination_size, offset, length)) return false;
        std::memcpy(destination, bytes_.data() + offset, length);
        // The bytes are copied before the hook runs, so the job already holds the old data when
        // the row changes. A read covers offset up to, but not including, offset + length: with
        // trigger 100, a read of 64 bytes at 64 fires and one at 36 does not. `std::exchange`
        // clears the hook before calling it, so it runs once even if the byte is read again.
        if (hook_ && offset <= trigger_ && trigger_ < offset + length) std::exchange(hook_, nullptr)();
        return true;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t trigger_;
    std::function<void()> hook_;
};

// The user picks another drive for the row while the job reads the old one's
// save files: the wizard clears the row and cancels the job under its lock,
// and the new check starts filling the row's save files. The old job must
// leave them alone.
TEST(game_identification, a_cancelled_job_leaves_the_save_files_of_the_next_check_alone) {
    auto files = drive_for(8, {{"upd_vers", "1.00"}, {"game_version", "0.50"}});
    files.push_back({"PLAYERS/players.rwm", "old players"});
    files.push_back({"PLAYERS/scores.rwm", "old scores"});
    files.push_back({"PLAYERS/teams.rwm", "old teams"});
    auto drive = build_drive_image(files);
    // Turns the pointer to the first byte of players.rwm into an offset in the image. This has to
    // happen before `drive.bytes` is moved into the hooked image below.
    const std::uint64_t players_at =
        static_cast<std::uint64_t>(drive.data_byte("PLAYERS/players.rwm", 0, 0) - drive.bytes.data());
    setup_state state;
    validation_report report;
    const std::vector<std::uint8_t> newer = {'n', 'e', 'w'};
    // The hook runs inside the job's own read, so a job that held a non-recursive `state.lock`
    // while reading would deadlock here. It captures by reference, which works because `state`,
    // `report` and `newer` outlive the call.
    auto image = std::make_unique<hooked_image>(std::move(drive.bytes), players_at, [&] {
        std::unique_lock lock(state.lock);
        // Erasing, cancelling and refilling happen under one lock, so code that takes the lock
        // cannot see the new row without the cancel.
        state.validated_sources.erase(8);
        report.request_cancel();
        state.validated_sources[8].save_files["PLAYERS/players.rwm"] = newer;
    });
    EXPECT_FALSE(identify_game_edition(state, report, 8, "old.img", std::move(image)));
    const auto& source = state.validated_sources[8];
    EXPECT_TRUE(source.source_path.empty());
    // One entry means that the old job added neither scores.rwm nor teams.rwm after the cancel,
    // and the next line shows that it did not overwrite the newer players.rwm.
    ASSERT_EQ(source.save_files.size(), 1u);
    EXPECT_EQ(source.save_files.at("PLAYERS/players.rwm"), newer);
    EXPECT_TRUE(drain(state).empty());
}

}  // namespace
}  // namespace tvl
