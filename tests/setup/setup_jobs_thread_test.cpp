/*
 * Runs setup jobs on thread pools against one shared setup_state and checks what the waiting
 * thread can observe: the frame requests, the queued results, the progress and the save data
 * import. Drive images are built from generated game files, some with a players file added so that
 * validation has a profile to import. Each job reports through its own validation_report and
 * delivers its verdict through a future. State, reports and import are passed by reference or
 * pointer, so they have to outlive the jobs.
 */
#include "games/vennix/players/save_data_import.h"
#include "setup/audio_rom_maker.h"
#include "setup/game_drive.h"
#include "setup/setup_jobs.h"
#include "setup/zip_writer.h"
#include "base/frame_request.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <thread>

namespace tvl {
namespace {

using fixtures::build_drive_image;

// Builds a players file with a single record: five leading bytes, then the record's bytes. The
// name is copied without a length check, so it must fit the record's name field.
std::string players_file(const std::string& name) {
    player_record record;
    std::copy(name.begin(), name.end(), record.bytes.begin() + player_record::name_offset);
    record.bytes[player_record::number_offset] = '7';
    record.bytes[player_record::last_used_offset] = 0x40;
    record.seal();
    // A list of characters keeps the three zero bytes; a string literal would end at the first of
    // them.
    std::string file = {25, 1, 0, 0, 0};
    file.append(record.bytes.begin(), record.bytes.end());
    return file;
}

// What the launcher's frame requests saw: each request is taken at once, as a
// frame that follows it would, and notes whether the job's future was ready.
std::future<bool>* watched_job = nullptr;
// Atomic because the requests are counted on the pool's thread and read on the test's thread.
std::atomic<int> requests_with_result{0};
std::atomic<int> requests{0};
void note_request() {
    ++requests;
    // A zero wait only polls. While the job runs its future is not ready, so this counts just the
    // requests made after the result was stored.
    if (watched_job && watched_job->wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        ++requests_with_result;
    take_frame_request();
}

TEST(setup_jobs, a_job_asks_for_frames_as_it_reports_and_a_last_one_that_finds_its_result) {
    test::temp_folder folder;
    build_drive_image(test::game_drive_files(6, {.mean_file_bytes = 500})).write_to(folder / "drones.img");
    boost::asio::thread_pool pool(1);
    setup_state state;
    validation_report report;
    requests = 0;
    requests_with_result = 0;
    std::promise<void> go;
    // The pool's one thread waits until the job's future is in place.
    boost::asio::post(pool, [started = go.get_future().share()] { started.wait(); });
    set_frame_request_poster(&note_request);
    std::future<bool> job = post_validation_job(pool.get_executor(), {state, report, 6, {folder / "drones.img"}});
    // Set before go is fulfilled. The pool's thread waits on that promise, which also makes this
    // plain pointer visible to it without a lock or an atomic.
    watched_job = &job;
    go.set_value();
    // Joining waits for the job and its last request, so the poster and the pointer can then be
    // cleared with nobody using them.
    pool.join();
    set_frame_request_poster(nullptr);
    watched_job = nullptr;
    EXPECT_TRUE(job.get());
    // Progress and state changes asked for frames while it ran...
    EXPECT_GT(requests.load(), 1);
    // ...and the request after it ended finds the result ready to collect.
    EXPECT_EQ(requests_with_result.load(), 1);
}

// Jobs of several rows run on the pool at once, as the wizard posts them,
// while the main thread reads the shared state under the lock every "frame".
TEST(setup_jobs, validation_jobs_of_several_slots_and_the_extraction_share_the_state) {
    test::temp_folder folder;
    auto halvern = test::game_drive_files(8, {.mean_file_bytes = 500});
    // This record is what the import should hold at the end; the two empty files beside it add no
    // profile.
    halvern.push_back({"PLAYERS/players.rwm", players_file("POOL")});
    halvern.push_back({"PLAYERS/scores.rwm", ""});
    halvern.push_back({"PLAYERS/teams.rwm", ""});
    build_drive_image(halvern).write_to(folder / "halvern.img");
    build_drive_image(test::game_drive_files(6, {.mean_file_bytes = 500})).write_to(folder / "drones.img");
    std::vector<test::zip_member> roms;
    for (std::size_t socket = 0; socket < 4; ++socket) roms.push_back({"r" + std::to_string(socket), test::first_game_rom(socket)});
    test::write_zip(folder / "roms.zip", roms);

    // Three threads for four jobs, so one job has to wait for a free thread while the others
    // overlap.
    boost::asio::thread_pool pool(3);
    setup_state state;
    save_data_import import;
    state.save_import = &import;
    validation_report reports[4];
    // The first and the last job read the same image file, possibly at the same time, and must
    // reach opposite verdicts because their slots differ.
    std::future<bool> jobs[4] = {
        post_validation_job(pool.get_executor(), {state, reports[0], 8, {folder / "halvern.img"}}),
        post_validation_job(pool.get_executor(), {state, reports[1], 6, {folder / "drones.img"}}),
        post_validation_job(pool.get_executor(), {state, reports[2], 13, {folder / "roms.zip"}}),
        post_validation_job(pool.get_executor(), {state, reports[3], 9, {folder / "halvern.img"}}),
    };
    std::size_t frames = 0;
    // Only polls the futures, so each result is still there for the get() calls below.
    auto all_ready = [&] {
        return std::all_of(std::begin(jobs), std::end(jobs), [](auto& job) {
            return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    };
    while (!all_ready()) {
        // Popping changes the queue, hence the exclusive lock. It is released at the end of each
        // pass, which lets the jobs get at the state between frames.
        std::unique_lock lock(state.lock);
        setup_result record;
        while (state.results.pop(record)) {
        }
        for (const auto& report : reports) EXPECT_LE(report.progress(), 100.0);
        ++frames;
    }
    EXPECT_GT(frames, 0u);
    EXPECT_TRUE(jobs[0].get());
    EXPECT_TRUE(jobs[1].get());
    EXPECT_TRUE(jobs[2].get());
    EXPECT_FALSE(jobs[3].get());  // a Halvern drive in the Kestine row
    {
        // Reading alone needs no more than a shared lock.
        std::shared_lock lock(state.lock);
        ASSERT_EQ(import.profiles.records.size(), 1u);
        EXPECT_EQ(import.profiles.records[0].name(), "POOL");
    }

    validation_report extraction;
    const auto target = folder / "assets" / "qrunvxh";
    // The mask 1u << 8 selects slot 8 alone. Its source and needed bytes were recorded by the
    // first validation job, so this has to come after that job has finished.
    auto extracted = post_extraction_job(pool.get_executor(),
                                         {state, extraction, target, 1u << 8, state.validated_sources[8].needed_bytes},
                                         {.reader_threads = 2});
    double last = 0.0;
    while (extracted.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        const double now = extraction.progress();
        // Progress may stand still between two polls but must not fall.
        EXPECT_GE(now, last);
        last = now;
    }
    EXPECT_TRUE(extracted.get());
    EXPECT_EQ(extraction.progress(), 100.0);
    test::write_expected_files(folder / "expected", 8, halvern);
    EXPECT_TRUE(test::trees_equal(folder / "expected", target));
    pool.join();
}

// Jobs of two second-game slots refresh the one import one after the other.
TEST(setup_jobs, concurrent_drive_jobs_take_turns_on_the_import) {
    test::temp_folder folder;
    for (const char* name : {"A", "B"}) {
        auto files = test::game_drive_files(8, {.mean_file_bytes = 100});
        files.push_back({"PLAYERS/players.rwm", players_file(name)});
        files.push_back({"PLAYERS/scores.rwm", ""});
        files.push_back({"PLAYERS/teams.rwm", ""});
        build_drive_image(files).write_to(folder / (std::string(name) + ".img"));
    }
    boost::asio::thread_pool pool(4);
    // Repeated to give the two jobs several chances to interleave, each round with a fresh state
    // and import.
    for (int round = 0; round < 5; ++round) {
        setup_state state;
        save_data_import import;
        state.save_import = &import;
        validation_report first, second;
        auto a = post_validation_job(pool.get_executor(), {state, first, 8, {folder / "A.img"}});
        auto b = post_validation_job(pool.get_executor(), {state, second, 8, {folder / "B.img"}});
        // Both results are awaited before the import is read, and before the round's state goes
        // out of scope.
        EXPECT_TRUE(a.get());
        EXPECT_TRUE(b.get());
        // One record shows that the later job replaced the earlier one's profiles; appended or
        // mixed results would leave two. Either drive may come last, so both names are accepted.
        ASSERT_EQ(import.profiles.records.size(), 1u);
        const auto name = import.profiles.records[0].name();
        EXPECT_TRUE(name == "A" || name == "B");
    }
    pool.join();
}

}  // namespace
}  // namespace tvl
