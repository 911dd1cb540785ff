/*
 * Runs whole extractions from drive images, CHDs, loose ROMs and zips built once for the suite,
 * and compares the data folder with folders of expected files. A test names its sources with
 * accept(), which goes through validation, or with set_source(), which writes them into the state
 * directly so that broken sources reach the job. extract() then starts the job with a mask that
 * has bit n set for slot n. Results are read from the report, the stats, the queue of setup
 * records and the folder itself. Failed and cancelled jobs must leave no staging folder and an
 * unchanged target.
 */
#include "base/config_test_helpers.h"
#include "fixtures/drive_image_writer.h"
#include "setup/audio_rom_check.h"
#include "setup/audio_rom_maker.h"
#include "fixtures/chd_tool.h"
#include "setup/extraction_job.h"
#include "setup/game_drive.h"
#include "setup/validation_job.h"
#include "setup/zip_writer.h"
#include "support/temp_folder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <system_error>
#include <thread>

namespace tvl {
namespace {

namespace fs = std::filesystem;
using fixtures::build_drive_image;
using fixtures::drive_file;

// The index is the socket; asset slots 1 to 4 stand for sockets 0 to 3.
constexpr const char* rom_names[] = {"audio.u62", "audio.u61", "audio.u53", "audio.u49"};

// Drives and ROMs built once for the whole suite.
class extraction_test : public testing::Test {
protected:
    static void SetUpTestSuite() {
        sources_ = new test::temp_folder;
        const auto& dir = *sources_;
        // Halvern: files split over extents of a few blocks, as a used drive has them.
        halvern_ = new std::vector<drive_file>(test::game_drive_files(8, {.mean_file_bytes = 3000}));
        halvern_->push_back({"PLAYERS/players.rwm", std::string(5, '\0')});
        halvern_->push_back({"PLAYERS/scores.rwm", ""});
        halvern_->push_back({"PLAYERS/teams.rwm", ""});
        build_drive_image(*halvern_, {.max_extent_blocks = 3}).write_to(dir / "halvern.img");
        // chdman reads the raw image, so it has to be on disk by now.
        fixtures::create_chd(dir / "halvern.img", dir / "halvern.chd", "zlib");
        // The same drive after the cabinet rewrote some files: a delta over the CHD.
        changed_ = new std::vector<drive_file>(*halvern_);
        for (std::size_t i = 10; i < changed_->size(); i += 37) {
            auto& data = (*changed_)[i].data;
            // XOR with a nonzero value changes every byte it touches and keeps the length, so the
            // files differ from the parent in content but not in size.
            for (std::size_t k = 0; k < data.size(); k += 5) data[k] = static_cast<char>(data[k] ^ 0x5a);
        }
        build_drive_image(*changed_, {.max_extent_blocks = 3}).write_to(dir / "changed.img");
        // The parent must be given and already exist, as only the difference to it is stored.
        fixtures::create_chd(dir / "changed.img", dir / "halvern.dif", "zlib", dir / "halvern.chd");

        ostrel_ = new std::vector<drive_file>(test::game_drive_files(0, {.mean_file_bytes = 2000, .seed = 2}));
        build_drive_image(*ostrel_).write_to(dir / "ostrel.img");
        drones_ = new std::vector<drive_file>(test::game_drive_files(6, {.mean_file_bytes = 2000, .seed = 3}));
        build_drive_image(*drones_).write_to(dir / "drones.img");

        // The same four ROMs go into loose files and into one zip, so both ways can be compared
        // with the same expected files.
        std::vector<test::zip_member> members;
        for (std::size_t socket = 0; socket < 4; ++socket) {
            const auto rom = test::first_game_rom(socket);
            test::write_text_file(dir / ("loose" + std::to_string(socket) + ".bin"), rom);
            members.push_back({"roms/" + std::string(rom_names[socket]) + ".bin", rom});
        }
        test::write_zip(dir / "roms.zip", members);

        // What the data folders must hold afterwards.
        test::write_expected_files(dir / "expect_halvern", 8, *halvern_);
        test::write_expected_files(dir / "expect_changed", 8, *changed_);
        test::write_expected_files(dir / "expect_ostrel", 0, *ostrel_);
        // Both drives feed the one folder, together with the ROMs under their socket names.
        test::write_expected_files(dir / "expect_ostrel", 6, *drones_);
        for (std::size_t socket = 0; socket < 4; ++socket) {
            fs::copy_file(dir / ("loose" + std::to_string(socket) + ".bin"), dir / "expect_ostrel" / rom_names[socket]);
        }
    }
    static void TearDownTestSuite() {
        delete sources_;
        delete halvern_;
        delete changed_;
        delete ostrel_;
        delete drones_;
    }

    static fs::path source(const std::string& name) { return *sources_ / name; }

    void accept(asset_slot slot, std::vector<fs::path> paths) {
        validation_report report;
        // An ASSERT here ends only this helper, not the calling test.
        ASSERT_TRUE(validate_asset_source({state, report, slot, std::move(paths)})) << slot;
        ASSERT_EQ(report.state(), validation_report::state_succeeded) << slot;
    }

    void set_source(asset_slot slot, const fs::path& path, const std::string& entry = {},
                    std::uint64_t needed = 1000) {
        // The needed value reaches the job through needed_bytes(), as the total for the progress.
        state.validated_sources[slot] = {path, entry, needed, {}};
    }

    std::uint64_t needed_bytes(std::uint32_t mask) {
        std::uint64_t total = 0;
        for (const auto slot : slots_from_mask(mask)) total += state.validated_sources[slot].needed_bytes;
        return total;
    }

    // Syncing waits for everything the machine has to write; one test covers it.
    bool extract(std::uint32_t mask, const extraction_options& options = {.sync = false},
                 std::uint64_t total = ~0ull) {
        // ~0 stands for a total summed from the sources, which leaves 0 free as a real value for
        // the progress test.
        return run_extraction_job({state, report, target, mask, total == ~0ull ? needed_bytes(mask) : total},
                                  options, &stats);
    }

    std::vector<std::string> current_items() {
        std::vector<std::string> items;
        setup_result record;
        // Popping empties the queue, records of other kinds included, so a second call finds only
        // what came later.
        while (state.results.pop(record)) {
            if (record.kind == setup_result::kind_current_item) items.emplace_back(record.text());
        }
        return items;
    }

    void expect_failure(const std::string& message) {
        ASSERT_EQ(report.messages().size(), 1u);
        EXPECT_EQ(report.messages()[0], message);
        EXPECT_EQ(report.state(), validation_report::state_failed);
        // A job that failed this way ends at 100 too; only the state tells it from a success.
        EXPECT_EQ(report.progress(), 100.0);
    }

    void expect_no_leftovers() {
        // The job stages beside the target: assets/qrunvxh is prepared in assets/.qrunvxh.partial.
        EXPECT_FALSE(fs::exists(target.parent_path() / ("." + target.filename().string() + ".partial")));
    }

    // Shared by the tests, so one that damages or deletes a source works on a copy of it.
    static test::temp_folder* sources_;
    static std::vector<drive_file>* halvern_;
    static std::vector<drive_file>* changed_;
    static std::vector<drive_file>* ostrel_;
    static std::vector<drive_file>* drones_;

    test::temp_folder work;
    // Uses work, which therefore has to be declared first. The folder assets does not exist when a
    // test starts.
    fs::path target = work / "assets" / "qrunvxh";
    setup_state state;
    validation_report report;
    extraction_stats stats;
};

test::temp_folder* extraction_test::sources_ = nullptr;
std::vector<drive_file>* extraction_test::halvern_ = nullptr;
std::vector<drive_file>* extraction_test::changed_ = nullptr;
std::vector<drive_file>* extraction_test::ostrel_ = nullptr;
std::vector<drive_file>* extraction_test::drones_ = nullptr;

TEST_F(extraction_test, raw_drive_gives_the_files_byte_for_byte) {
    accept(8, {source("halvern.img")});
    ASSERT_TRUE(extract(1u << 8, {.sync = true}));
    EXPECT_EQ(report.state(), validation_report::state_succeeded);
    EXPECT_EQ(report.progress(), 100.0);
    EXPECT_TRUE(report.messages().empty());
    EXPECT_TRUE(test::trees_equal(source("expect_halvern"), target));
    EXPECT_EQ(report.files_total(), 499u);
    EXPECT_EQ(report.files_done(), 499u);
    // The validation computed this sum before the job ran; both must come to the same number of
    // bytes.
    EXPECT_EQ(report.bytes_done(), state.validated_sources[8].needed_bytes);
    EXPECT_EQ(stats.bytes_written, state.validated_sources[8].needed_bytes);
    // Names of files under way, as many as the queue holds.
    const auto items = current_items();
    ASSERT_FALSE(items.empty());
    const auto list = extraction_list_for_slot(8);
    for (const auto& item : items) {
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.name == item; })) << item;
    }
    expect_no_leftovers();
}

TEST_F(extraction_test, chd_drive_decompresses_each_needed_hunk_once) {
    accept(8, {source("halvern.chd")});
    for (const unsigned threads : {1u, 4u}) {
        // The report is built anew in place, so the second round starts with a state and counters
        // untouched by the first.
        report.~validation_report();
        new (&report) validation_report;
        stats = {};
        ASSERT_TRUE(extract(1u << 8, {.reader_threads = threads, .chunk_bytes = 64 * 1024, .sync = false}));
        EXPECT_TRUE(test::trees_equal(source("expect_halvern"), target)) << threads;
        EXPECT_GT(stats.hunks_needed, 0u);
        // Equal counts mean that no hunk is decompressed twice, even when four readers share the
        // work.
        EXPECT_EQ(stats.hunks_decompressed, stats.hunks_needed) << threads;
    }
}

TEST_F(extraction_test, delta_is_read_through_its_parent) {
    // The delta finds its parent through the source of slot 8, though only slot 11 is extracted.
    accept(8, {source("halvern.chd")});
    accept(11, {source("halvern.dif")});
    ASSERT_TRUE(extract(1u << 11, {.reader_threads = 3, .sync = false}));
    EXPECT_TRUE(test::trees_equal(source("expect_changed"), target));
}

TEST_F(extraction_test, first_game_with_roms_from_one_zip_and_the_drone_drive) {
    target = work / "assets" / "qrunos";
    accept(0, {source("ostrel.img")});
    accept(6, {source("drones.img")});
    // Accepting the zip for slot 13 supplies the ROM slots 1 to 4.
    accept(13, {source("roms.zip")});
    ASSERT_TRUE(extract(0x5f));  // slots 0 to 4 and 6
    // Four ROMs, one archive: it is opened once and not again for each ROM.
    EXPECT_EQ(stats.archives_opened, 1u);
    EXPECT_TRUE(test::trees_equal(source("expect_ostrel"), target));
    const auto items = current_items();
    ASSERT_GE(items.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 4),
              (std::vector<std::string>{"audio.u62", "audio.u61", "audio.u53", "audio.u49"}));
    // 4 ROMs, 291 files from the first drive and 16 from the drone drive.
    EXPECT_EQ(report.files_done(), 4u + 291u + 16u);
}

TEST_F(extraction_test, loose_roms_are_copied) {
    target = work / "qrunos";
    for (std::size_t socket = 0; socket < 4; ++socket) {
        accept(static_cast<asset_slot>(socket + 1), {source("loose" + std::to_string(socket) + ".bin")});
    }
    // 0x1e has bits 1 to 4 set, the ROM slots without a drive.
    ASSERT_TRUE(extract(0x1e));
    for (std::size_t socket = 0; socket < 4; ++socket) {
        EXPECT_TRUE(fixtures::files_equal_by_cmp(source("loose" + std::to_string(socket) + ".bin"),
                                             target / rom_names[socket]));
    }
    EXPECT_EQ(report.progress(), 100.0);
}

TEST_F(extraction_test, the_log_follows_the_extraction_from_start_to_end) {
    target = work / "qrunos";
    accept(0, {source("ostrel.img")});
    for (std::size_t socket = 0; socket < 4; ++socket) {
        accept(static_cast<asset_slot>(socket + 1), {source("loose" + std::to_string(socket) + ".bin")});
    }
    // Capturing starts after the sources were accepted, so just the job's lines are in the text.
    test::log_capture log;
    ASSERT_TRUE(extract(0x1f, {.reader_threads = 3, .sync = false}));
    const std::string text = log.text();
    EXPECT_TRUE(log.contains("[info] Setup: Extracting assets 0, 1, 2, 3, 4 into " + target.string() + "\n")) << text;
    // Every file written has its line, drive files from the reader threads too.
    for (const char* rom : rom_names) EXPECT_TRUE(log.contains(std::string("Setup: Wrote ") + rom + " (2097152 bytes)"));
    const std::string wrote = "[info] Setup: Wrote ";
    std::size_t lines = 0;
    // The search goes on one character behind each hit, which counts all lines and ends at npos.
    for (std::size_t at = text.find(wrote); at != std::string::npos; at = text.find(wrote, at + 1)) ++lines;
    EXPECT_EQ(lines, stats.files_written);
    EXPECT_EQ(lines, 4u + 291u);
    EXPECT_TRUE(log.contains(fmt::format("[info] Setup: Extraction finished: {} files, {} bytes\n",
                                         stats.files_written, stats.bytes_written)));
    EXPECT_LT(text.find("Extracting assets"), text.find(wrote));
    // The closing line may come only after the readers have written their last file.
    EXPECT_LT(text.rfind(wrote), text.find("Extraction finished"));
}

TEST_F(extraction_test, the_log_says_why_an_extraction_failed_or_that_it_was_cancelled) {
    // Slot 8 stays empty, so the delta has no parent to be read through.
    set_source(11, source("halvern.dif"));
    test::log_capture log;
    EXPECT_FALSE(extract(1u << 11));
    // In the log the line break before "Error:" is a space, which keeps the message on one line.
    EXPECT_TRUE(log.contains("[error] Setup: Extraction failed: Failed to open file: " + source("halvern.dif").string() +
                             " Error: Unable to find parent CHD\n"))
        << log.text();

    // Cancelled once the first file is staged.
    validation_report cancelled;
    accept(8, {source("halvern.img")});
    extraction_options options{.reader_threads = 1, .sync = false};
    // With one reader the cancel comes while most files are still to be read, so the job sees it
    // in time.
    options.file_staged = [&] { cancelled.request_cancel(); };
    EXPECT_FALSE(run_extraction_job({state, cancelled, target, 1u << 8, 1}, options));
    EXPECT_TRUE(log.contains("[info] Setup: Extraction cancelled; the data folder is unchanged\n")) << log.text();
    EXPECT_FALSE(log.contains("Extraction finished"));
}

TEST_F(extraction_test, extracting_again_overwrites_and_keeps_other_files) {
    accept(8, {source("halvern.img")});
    ASSERT_TRUE(extract(1u << 8));
    // One file the drive also has and one it does not: the first must be restored, the second
    // kept.
    test::write_text_file(target / "STATIC/objects.rom", "edited");
    test::write_text_file(target / "mine.txt", "kept");
    validation_report second;
    ASSERT_TRUE(run_extraction_job({state, second, target, 1u << 8, needed_bytes(1u << 8)}));
    EXPECT_EQ(second.state(), validation_report::state_succeeded);
    EXPECT_EQ(test::read_text_file(target / "mine.txt"), "kept");
    // The expected folder does not have it, and trees_equal would report the difference.
    fs::remove(target / "mine.txt");
    EXPECT_TRUE(test::trees_equal(source("expect_halvern"), target));
}

TEST_F(extraction_test, cancel_in_the_middle_leaves_the_old_folder_unchanged) {
    accept(8, {source("halvern.chd")});
    fs::create_directories(target / "STATIC");
    test::write_text_file(target / "STATIC/objects.rom", "previous");
    // The job waits after its first file until another thread has cancelled:
    // left to run on, it may end before a starved canceller gets a turn.
    enum : int { running, first_file_staged, cancel_sent, job_ended };
    // The job moves it to first_file_staged, the canceller to cancel_sent and the test to
    // job_ended. A wait(x) returns once the value is no longer x.
    std::atomic<int> phase{running};
    std::thread canceller([&] {
        phase.wait(running);
        // Sent before the phase changes, so the job cannot go on without the cancel being in
        // place.
        report.request_cancel();
        phase.store(cancel_sent);
        phase.notify_all();
    });
    const auto hold_after_first_file = [&] {
        int expected = running;
        // Succeeds for the first file only; for later ones the phase has moved on and the hook
        // returns at once.
        if (!phase.compare_exchange_strong(expected, first_file_staged)) return;
        phase.notify_all();
        phase.wait(first_file_staged);
    };
    const bool result = extract(
        1u << 8, {.reader_threads = 1, .chunk_bytes = 4096, .sync = false, .file_staged = hold_after_first_file});
    // If the job ended without staging a file, the canceller would still wait for running to pass
    // and join() would hang; the exchange frees it and keeps the old phase for the check.
    const int last_phase = phase.exchange(job_ended);
    phase.notify_all();
    canceller.join();
    EXPECT_EQ(last_phase, cancel_sent);
    EXPECT_FALSE(result);
    // A cancelled job reports neither success nor failure: its state stays at running.
    EXPECT_EQ(report.state(), validation_report::state_running);
    EXPECT_TRUE(report.messages().empty());
    EXPECT_GT(report.bytes_done(), 0u);
    EXPECT_LT(report.files_done(), 499u);
    EXPECT_EQ(test::read_text_file(target / "STATIC/objects.rom"), "previous");
    // The folder STATIC and its one file, so nothing was added.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(target), fs::recursive_directory_iterator()), 2);
    expect_no_leftovers();
}

TEST_F(extraction_test, cancelled_before_start_does_nothing) {
    accept(8, {source("halvern.img")});
    report.request_cancel();
    EXPECT_FALSE(extract(1u << 8));
    // The cancel is seen before the state changes or a folder is made.
    EXPECT_EQ(report.state(), validation_report::state_idle);
    EXPECT_FALSE(fs::exists(target.parent_path()));
}

TEST_F(extraction_test, a_file_size_limit_fails_with_a_clear_report) {
    accept(8, {source("halvern.img")});
    fs::create_directories(target);
    // By default this signal ends the process when a write passes the limit; ignored, the write
    // fails with EFBIG.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    // Only the soft limit goes down; a process without privileges could not raise the hard one
    // again.
    limit.rlim_cur = 4000;  // below the largest files of the drive
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool result = extract(1u << 8);
    // The limit holds for the whole process, so it is lifted before anything is checked or the
    // test can return.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(result);
    ASSERT_EQ(report.messages().size(), 1u);
    EXPECT_EQ(report.messages()[0].rfind("Failed to extract file: ", 0), 0u);
    EXPECT_NE(report.messages()[0].find("\nError: File too large"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(target));
    expect_no_leftovers();
}

TEST_F(extraction_test, a_rom_from_a_zip_that_cannot_be_written_is_named_with_the_reason) {
    target = work / "qrunos";
    accept(13, {source("roms.zip")});
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit limit = old_limit;
    // Half a ROM, so the write fails in the middle of the first one.
    limit.rlim_cur = audio_rom_size / 2;
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool result = extract(0x1e);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(result);
    // A failed ROM gives two messages, a general line and the reason, where a drive file gives
    // one.
    ASSERT_EQ(report.messages().size(), 2u);
    EXPECT_EQ(report.messages()[0], "Exception occurred:");
    const std::string& text = report.messages()[1];
    EXPECT_NE(text.find((target / "audio.u62").string()), std::string::npos) << text;
    EXPECT_NE(text.find(std::generic_category().message(EFBIG)), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(target));
    expect_no_leftovers();
}

TEST_F(extraction_test, a_full_file_system_fails_with_a_clear_report) {
    const auto mount_point = work / "small";
    fs::create_directories(mount_point);
    // Mounting needs privileges that the tests may not have, so a refusal skips the test.
    if (::mount("tarvolt-test", mount_point.c_str(), "tmpfs", 0, "size=512k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    target = mount_point / "qrunvxh";
    accept(8, {source("halvern.img")});
    const bool result = extract(1u << 8);
    // Everything is looked up before the unmount, after which the folder is gone, and checked only
    // after it, so a failed check leaves no mount behind.
    const auto message = report.messages().empty() ? std::string() : report.messages()[0];
    const bool staged_left = fs::exists(mount_point / ".qrunvxh.partial");
    const bool target_made = fs::exists(target);
    ::umount2(mount_point.c_str(), MNT_DETACH);
    EXPECT_FALSE(result);
    EXPECT_EQ(message.rfind("Failed to extract file: ", 0), 0u);
    EXPECT_NE(message.find("\nError: No space left on device"), std::string::npos) << message;
    EXPECT_FALSE(staged_left);
    EXPECT_FALSE(target_made);
}

TEST_F(extraction_test, a_file_standing_where_a_folder_must_go) {
    accept(8, {source("halvern.img")});
    fs::create_directories(target);
    test::write_text_file(target / "TRACKS", "in the way");
    test::write_text_file(target / "HUD.txt", "old");
    EXPECT_FALSE(extract(1u << 8));
    // The message names the final path, not the one in the staging folder.
    expect_failure("Failed to create directory: " + (target / "TRACKS").string() + "\nError: File exists");
    EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 2);
    expect_no_leftovers();

    validation_report blocked;
    test::write_text_file(work / "file", "x");
    // Here a plain file stands in the place of the target's parent.
    EXPECT_FALSE(run_extraction_job({state, blocked, work / "file" / "qrunvxh", 1u << 8, 1}));
    EXPECT_EQ(blocked.messages().at(0).rfind("Failed to create directory: " + (work / "file").string(), 0), 0u);
}

TEST_F(extraction_test, missing_and_small_files_follow_the_list_rules) {
    auto files = test::game_drive_files(8, {.mean_file_bytes = 200, .seed = 9});
    std::erase_if(files, [](const drive_file& f) { return f.path == "TRACKS/TRACK2/progress.rom"; });
    for (auto& f : files) {
        // 7 bytes are too few for this file and it is left out without an error; 8 are enough.
        if (f.path == "CARS/CAR1/COL1/dobs.rom") f.data = "1234567";
        if (f.path == "CARS/CAR1/COL2/dobs.rom") f.data = "12345678";
    }
    build_drive_image(files).write_to(work / "odd.img");
    set_source(8, work / "odd.img");
    ASSERT_TRUE(extract(1u << 8));
    EXPECT_FALSE(fs::exists(target / "TRACKS/TRACK2/progress.rom"));
    EXPECT_FALSE(fs::exists(target / "CARS/CAR1/COL1/dobs.rom"));
    EXPECT_EQ(test::read_text_file(target / "CARS/CAR1/COL2/dobs.rom"), "12345678");

    // Unlike progress.rom this one is required, so the job fails and the folder is not made.
    std::erase_if(files, [](const drive_file& f) { return f.path == "TRACKS/TRACK3/worlds.rom"; });
    build_drive_image(files).write_to(work / "odd.img");
    validation_report missing;
    EXPECT_FALSE(run_extraction_job({state, missing, work / "other", 1u << 8, 1}));
    EXPECT_EQ(missing.messages().at(0), "Missing required file: TRACKS/TRACK3/worlds.rom");
    EXPECT_FALSE(fs::exists(work / "other"));
}

TEST_F(extraction_test, damaged_extents_fail_the_file) {
    auto image = build_drive_image(*halvern_, {.max_extent_blocks = 3});
    const auto& node = image.nodes.at("HUD/objects.rom");
    fixtures::drive_image& writable = image;
    for (const auto block : node.header_blocks) {
        if (block == 0) continue;
        // Every header in use gets the value, so no good copy of the extents is left.
        drivefs::store_u32(writable.block(block) + drivefs::header_extents_offset + 4, 0x7fffffff);
    }
    image.write_to(work / "damaged.img");
    set_source(8, work / "damaged.img");
    EXPECT_FALSE(extract(1u << 8));
    expect_failure("Failed to extract file: HUD/objects.rom\nError: Invalid seek position");
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(extraction_test, delta_needs_its_parent) {
    set_source(11, source("halvern.dif"));
    EXPECT_FALSE(extract(1u << 11));
    expect_failure("Failed to open file: " + source("halvern.dif").string() + "\nError: Unable to find parent CHD");

    // The copy is deleted after it was named as the source: a parent that has vanished gets
    // another message than one never given. The shared CHD stays for other tests.
    fs::copy_file(source("halvern.chd"), work / "parent.chd");
    set_source(8, work / "parent.chd");
    fs::remove(work / "parent.chd");
    validation_report gone;
    EXPECT_FALSE(run_extraction_job({state, gone, target, 1u << 11, 1}));
    EXPECT_EQ(gone.messages().at(0),
              "Failed to open file: " + source("halvern.dif").string() + "\nError: Parent CHD is no longer accessible");
}

TEST_F(extraction_test, refused_slots_and_missing_sources) {
    EXPECT_FALSE(extract(1u << 5));
    expect_failure("Invalid asset for file extraction.");

    // Each job gets a new report, as messages and state of the one before would remain.
    validation_report no_drive;
    EXPECT_FALSE(run_extraction_job({state, no_drive, target, 1u << 9, 1}));
    EXPECT_EQ(no_drive.messages().at(0), "No validated source file for this asset.");

    // A ROM slot without a source stops without a message.
    validation_report no_rom;
    EXPECT_FALSE(run_extraction_job({state, no_rom, target, 1u << 2, 1}));
    EXPECT_TRUE(no_rom.messages().empty());
    EXPECT_EQ(no_rom.state(), validation_report::state_running);

    // This ROM slot has a source, but the file behind it is gone, and that does give a message.
    set_source(3, work / "gone.bin", {}, 2097152);
    validation_report gone;
    EXPECT_FALSE(run_extraction_job({state, gone, target, 1u << 3, 1}));
    EXPECT_EQ(gone.messages().at(0), "Missing required file:\n" + (work / "gone.bin").string());
}

TEST_F(extraction_test, zip_entries_that_are_absent_or_unreadable_write_nothing) {
    std::string data(200000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * i) >> 3);
    test::write_zip(work / "bad.zip", {{"rom.bin", data}});
    std::string bytes = test::read_text_file(work / "bad.zip");
    // Inverting the bytes keeps the file's length, and the entry is still found; only reading it
    // fails.
    for (std::size_t i = 2000; i < 2100; ++i) bytes[i] = static_cast<char>(~bytes[i]);
    test::write_text_file(work / "bad.zip", bytes);

    set_source(1, work / "bad.zip", "rom.bin", 200000);
    EXPECT_FALSE(extract(1u << 1));
    expect_failure("Failed to read file in container:\n" + (work / "bad.zip").string() + "\nrom.bin");
    EXPECT_FALSE(fs::exists(target));

    set_source(1, work / "bad.zip", "other.bin", 200000);
    validation_report absent;
    EXPECT_FALSE(run_extraction_job({state, absent, target, 1u << 1, 1}));
    EXPECT_EQ(absent.messages().at(0), "Missing required file in container:\n" + (work / "bad.zip").string());
}

TEST_F(extraction_test, progress_with_a_zero_or_small_total_stays_within_100) {
    accept(8, {source("halvern.img")});
    std::atomic<bool> done{false};
    std::atomic<bool> out_of_range{false};
    std::thread watcher([&] {
        while (!done.load()) {
            const double p = report.progress();
            // A NaN would pass both comparisons, so it is tested for by itself.
            if (!std::isfinite(p) || p < 0.0 || p > 100.0) out_of_range.store(true);
        }
    });
    // With a total of 0 there is nothing to divide by, and with 1000 more bytes are written than
    // announced; both must end at 100.
    const bool zero_total = extract(1u << 8, {.sync = false}, 0);
    validation_report small;
    const bool small_total = run_extraction_job({state, small, work / "again", 1u << 8, 1000}, {.sync = false});
    // Ends the watcher's loop; join() would wait forever without it.
    done.store(true);
    watcher.join();
    EXPECT_TRUE(zero_total);
    EXPECT_TRUE(small_total);
    EXPECT_FALSE(out_of_range.load());
    EXPECT_EQ(report.progress(), 100.0);
    EXPECT_EQ(small.progress(), 100.0);
}

}  // namespace
}  // namespace tvl
