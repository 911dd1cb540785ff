/*
 * Follows ghost cars through their whole life: reading records from a file, sampling a run while
 * it is driven, ranking and writing it at the race end, and playing it back. The work goes through
 * the global phantoms, under conditions set in flow, vennix_race_setup and race_globals. Recording
 * tests call load first, then store and drive to fill slots and recorder, then record_phantom; the
 * file is then read by path_files.py, so that reader and writer don't share their mistakes.
 * Playback tests call next_frame between poses, because a pose is worked out once per frame.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/zpath_writer.h"
#include "games/vennix/players/player_record.h"
#include "games/vennix/race/byte_cursor.h"
#include "games/vennix/race/path_files_fixture.h"
#include "games/vennix/race/phantom_cars.h"
#include "games/vennix/race/race_car_frame.h"
#include "games/vennix/race/race_paths_fixture.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/race/track_paths.h"
#include "games/vennix/race/track_progress.h"
#include "runtime/car_state.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

namespace fs = std::filesystem;

// The lap count and the free-ghost switch are the rules that decide which sound records stay; the
// result is the number kept. The state is emptied first, so nothing from an earlier call takes up
// a slot.
std::size_t load_records(const std::vector<std::uint8_t>& bytes, std::uint8_t laps, bool free_ghost) {
    phantoms = phantom_state{};
    return read_phantom_records(bytes, phantoms, {laps, free_ghost});
}

using phantom_files = test::race_paths_test;

TEST_F(phantom_files, records_of_the_python_writer_load_until_nine_stay) {
    EXPECT_EQ(load_records(test::python_path_file("phantom/ten.rom"), 3, true), 9u);
    // Slot 0 has 60000 and slot 8 has 60008, so the first nine of the ten records stay in file
    // order and the tenth finds no place.
    EXPECT_EQ(phantoms.slots[8]->race_time, 60008u);
    EXPECT_EQ(phantoms.slots[0]->name_text(), "ANNA");
    EXPECT_EQ(phantoms.slots[0]->path.used_samples, 5);
    EXPECT_EQ(phantoms.slots[0]->target_time, 60000);
}

TEST_F(phantom_files, a_flipped_sample_bit_stops_the_reading_at_that_record) {
    EXPECT_EQ(load_records(test::python_path_file("phantom/flipped.rom"), 3, true), 1u);
    EXPECT_EQ(phantoms.slots[0]->race_time, 61000u);
    // The slot exists although its record was turned down, but its path is empty, so nothing of
    // the damaged run can be played.
    EXPECT_EQ(phantoms.slots[1]->path.used_paths, 0);
}

TEST_F(phantom_files, which_records_stay_loaded) {
    // A "Free" run waits for the free-game ghost; its slot takes the next record.
    EXPECT_EQ(load_records(test::python_path_file("phantom/free_then_best.rom"), 3, false), 1u);
    EXPECT_EQ(phantoms.slots[0]->kind, phantom_best);
    // The same file as before, with only the free-game rule changed: now the "Free" run keeps slot
    // 0 and the best run comes second.
    EXPECT_EQ(load_records(test::python_path_file("phantom/free_then_best.rom"), 3, true), 2u);
    EXPECT_EQ(phantoms.slots[0]->label_text(), "Free");
    // Runs over other lap counts stay only as the clamp run.
    EXPECT_EQ(load_records(test::python_path_file("phantom/other_laps.rom"), 3, true), 1u);
    EXPECT_EQ(phantoms.slots[0]->kind, phantom_clamp);
}

// A best run of three laps in 70 s, of one path of three samples, for the
// fixture writer.
fixtures::phantom_record three_lap_best_run() {
    fixtures::phantom_record record;
    record.kind = phantom_best;
    record.laps = 3;
    record.race_time = 70000;
    // The list has one entry more than there are paths: path i covers the samples from entry i up
    // to, but not including, entry i + 1. So {0, 3} is one path of three samples, and {0, 2, 4} in
    // the next test is two paths of two.
    record.path.path_start = {0, 3};
    record.path.samples.resize(3);
    return record;
}

TEST_F(phantom_files, records_of_the_fixture_writer_load) {
    fixtures::phantom_record record;
    record.kind = phantom_second;
    record.laps = 2;
    record.race_time = 88000;
    record.name = "TWELVE_CHARS";
    record.path.path_start = {0, 2, 4};
    record.path.samples.resize(4);
    record.path.samples[3].position = {1.0f, 2.0f, 3.0f};
    auto damaged = record;
    // Replaces the check that the writer would work out, so this record reads as damaged. The
    // sound record behind it is not reached either, which is why four records give a count of 2.
    damaged.check_override = std::array<std::uint8_t, 8>{};
    const auto bytes = fixtures::build_phantom_file({record, record, damaged, record});
    EXPECT_EQ(load_records(bytes, 2, false), 2u);
    EXPECT_EQ(phantoms.slots[1]->name_text(), "TWELVE_CHARS");
    EXPECT_EQ(phantoms.slots[1]->path.used_paths, 2);
    EXPECT_EQ(phantoms.slots[1]->path.samples[3].position, (vector3{1.0f, 2.0f, 3.0f}));
}

TEST_F(phantom_files, a_record_naming_a_car_the_game_lacks_stops_the_reading_like_a_damaged_one) {
    // Its car's model folder does not exist: loading it would fail every race
    // on the track.
    EXPECT_EQ(load_records(test::python_path_file("phantom/unknown_car.rom"), 3, true), 1u);
    EXPECT_EQ(phantoms.slots[0]->race_time, 64000u);
    EXPECT_EQ(phantoms.slots[1]->path.used_paths, 0);

    // The colour limit depends on the car: car 0 takes colours up to 5, car 7 up to 3 and car 10
    // up to 1. There is no car 11 or above, whatever the colour.
    const struct {
        std::uint8_t car;
        std::uint8_t colour;
        bool kept;
    } cases[] = {
        {0, 5, true},  {0, 6, false}, {1, 6, true},    {7, 3, true},    {7, 4, false},
        {10, 1, true}, {10, 2, false}, {11, 0, false}, {255, 0, false}, {3, 255, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.car} << " " << int{c.colour});
        fixtures::phantom_record record = three_lap_best_run();
        auto named = record;
        named.car = c.car;
        named.colour1 = c.colour;
        // The record in question stands between two sound ones. If it is accepted all three load;
        // if not, reading ends there and only the first counts.
        EXPECT_EQ(load_records(fixtures::build_phantom_file({record, named, record}), 3, true), c.kept ? 3u : 1u);
    }
}

TEST_F(phantom_files, the_empty_record_checks_with_the_seed_alone) {
    test::temp_folder folder;
    const fs::path file = folder / "phan1_0.rom";
    write_empty_phantom(file);
    const auto bytes = *read_track_file(file, 4096);
    ASSERT_GE(bytes.size(), phantom_header_bytes);
    // Bytes 30 to 37 of the header hold the check. With nothing to sum up, the starting value 1 to
    // 8 is left in it unchanged.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 30, bytes.begin() + 38),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(bytes, fixtures::build_phantom_file({fixtures::phantom_record{}}, false));
    const auto checked = test::check_phantom_file(file, true);
    EXPECT_EQ(checked.status, 0) << checked.output;
    // The name is empty, which leaves the two spaces side by side.
    EXPECT_EQ(checked.output, "0 0 0 0 0  0 0\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// --- Recording and the race end ---

class phantom_recording : public test::race_paths_test {
protected:
    void SetUp() override {
        race_paths_test::SetUp();
        // Track index 2 and three laps. File names count tracks from one, so this race uses
        // phan3_3.rom.
        race_alone(2, 3);
        vennix_race_setup.free_ghost_enabled = 15;
        load();
    }
    void load() { load_track_paths({data.path(), saves.path(), false, false}); }

    // A run of `samples` frames 40 units apart.
    void drive(int samples, float from = 0.0f) {
        // Frames 40 units apart exceed the 30-unit spacing, so each frame becomes one sample and
        // drive(6) records six. The progress starts from 0 even when `from` does not.
        for (int i = 0; i < samples; ++i) {
            phantom_recorder_input frame;
            frame.position = {from + 40.0f * static_cast<float>(i), 0.0f, 0.0f};
            frame.orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            frame.race_time = 500 * i;
            frame.progress = 40.0f * static_cast<float>(i);
            record_phantom_frame(frame);
        }
    }
    fs::path ghost_file(const char* name) const { return saves.path() / "qrunvx" / "PHAN" / name; }
    // A stored reference (slot 0) of 20 samples along x, 10 units and 100
    // progress apart, timed from `first_time` every `step` ms.
    phantom_slot& store_reference(std::int64_t first_time, std::int64_t step) {
        // Must be called while no slot is loaded: store takes the next free slot, and the
        // reference is set to slot 0 further down.
        phantom_slot& reference = store(phantom_clamp, 20000);
        reference.path.resize_paths(2, 20, 0, zpath_samples_40);
        for (int i = 0; i < 20; ++i) {
            path_sample& s = reference.path.samples[static_cast<std::size_t>(i)];
            s.position = {10.0f * static_cast<float>(i), 0.0f, 0.0f};
            s.orientation = {1, 0, 0, 0};
            s.progress = 100.0f * static_cast<float>(i);
            // The largest value asked for is 2,000,000,000 + 200 * 19 = 2,000,003,800, still below
            // the limit of a signed 32-bit number.
            s.time = static_cast<decltype(s.time)>(first_time + step * i);
        }
        reference.path.used_samples = 20;
        reference.path.path_start[1] = 20;
        reference.path.used_paths = 1;
        phantoms.reference = 0;
        return reference;
    }
    // The records of a written file as path_files.py reads them: "kind race_time" each.
    std::vector<std::string> written(const char* name) const {
        // Reads the first three fields of each line and lets getline take the rest, so a name
        // can't upset the reading. The laps are read only to reach the time.
        const auto checked = test::check_phantom_file(ghost_file(name));
        EXPECT_EQ(checked.status, 0) << checked.output;
        std::vector<std::string> records;
        std::istringstream lines(checked.output);
        std::string kind, laps, time, rest;
        while (lines >> kind >> laps >> time && std::getline(lines, rest)) records.push_back(kind + " " + time);
        return records;
    }
    // A stored run of one zpath in the next slot.
    phantom_slot& store(std::uint8_t kind, std::uint32_t race_time, std::uint8_t laps = 3) {
        auto& slot = phantoms.slots[phantoms.loaded++];
        slot = std::make_unique<phantom_slot>();
        slot->kind = kind;
        slot->race_time = race_time;
        slot->laps = laps;
        // One closed path of four samples is enough for the run to be written, since a run without
        // paths is left out of the file.
        slot->path.resize_paths(2, 4, 0, zpath_samples_40);
        slot->path.used_samples = 4;
        slot->path.path_start[1] = 4;
        slot->path.used_paths = 1;
        return *slot;
    }

    test::temp_folder data;
    test::temp_folder saves;
};

TEST_F(phantom_recording, samples_come_every_30_units_and_short_runs_are_dropped) {
    for (int i = 0; i <= 10; ++i) {
        phantom_recorder_input frame;
        frame.position = {10.0f * static_cast<float>(i), 0.0f, 0.0f};
        // Damage between two samples must not be lost: the frame at 50 makes no sample, so its
        // bits go to the sample before it, at 40.
        frame.damage = i == 5 ? 0x40u : 0u;
        record_phantom_frame(frame);
    }
    const zpath_set& path = phantoms.recorder->path;
    // The distance has to exceed 30, so the frame at exactly 30 is passed over and the one at 40
    // is taken. The frame at 100 is only 20 past the last sample.
    ASSERT_EQ(path.used_samples, 3);  // at 0, 40 and 80
    EXPECT_EQ(path.samples[1].position[0], 40.0f);
    EXPECT_EQ(path.samples[1].flag_word, 0x40u);  // the damage of the frame at 50
    phantom_recorder_input reset;
    // A resetting frame ends the path and leaves its damage as the path's tag.
    reset.resetting = true;
    reset.damage = 0x9u;
    record_phantom_frame(reset);
    EXPECT_EQ(path.used_paths, 1);
    EXPECT_EQ(path.path_tag[0], 9);
    // Two samples are too few for a path. Closing it drops them, so the sample count goes back to
    // 3 and the first path stays as it was.
    drive(2, 1000.0f);
    record_phantom_frame(reset);
    EXPECT_EQ(path.used_paths, 1);
    EXPECT_EQ(path.used_samples, 3);
}

// The race frame records the player's published run while it races; a
// crashed car adds nothing, a finished run is over and a respawn closes the
// path.
TEST_F(phantom_recording, the_race_frame_records_the_players_published_run) {
    // Sample times count from the race start, so frame 2, at 10000 + 1000 ms, is stored as 1000.
    race_globals.timer.start_ms = 10000;
    player_race_states[0] = player_race_state{};
    car_states[0].crashed = 0;
    car_states[0].respawning = 0;
    car_states[0].damage = 0;
    auto frame_at = [](int i) {
        player_race_states[0].position = {40.0f * static_cast<float>(i), 0.0f, 5.0f};
        player_race_states[0].orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        record_player_ghost_frame(10000 + 500 * i, 40.0f * static_cast<float>(i));
    };
    for (int i = 0; i < 4; ++i) frame_at(i);
    const zpath_set& path = phantoms.recorder->path;
    ASSERT_EQ(path.used_samples, 4);
    EXPECT_EQ(path.samples[2].position[0], 80.0f);
    EXPECT_EQ(path.samples[2].position[2], 5.0f);
    EXPECT_EQ(path.samples[2].time, 1000);
    EXPECT_EQ(path.samples[2].progress, 80.0f);

    car_states[0].crashed = 1;
    // The car has moved another 40 units, enough for a sample, so only the crashed flag can keep
    // the count at 4.
    frame_at(4);
    EXPECT_EQ(path.used_samples, 4);
    car_states[0].crashed = 0;
    car_states[0].respawning = 1;
    frame_at(5);
    EXPECT_EQ(path.used_paths, 1);
    car_states[0].respawning = 0;
    // With the respawn flag cleared again, the finish state is the one thing left that stops this
    // frame from opening a new path.
    player_race_states[0].finish_state = 1;
    frame_at(6);
    EXPECT_EQ(path.used_samples, 4);
    player_race_states[0] = player_race_state{};
}

TEST_F(phantom_recording, a_closed_run_keeps_its_quaternions_on_one_side) {
    drive(3);
    zpath_set& path = phantoms.recorder->path;
    // A quaternion and its negative are the same turn, but blending two neighbours of opposite
    // sign would swing the long way round. Sample 1 points away from the unturned start and is
    // negated; sample 2 agrees with the corrected sample 1 and stays. The -0.0f in the expected
    // value compares equal to 0.0f.
    path.samples[1].orientation = {-0.9f, 0.0f, -0.1f, 0.0f};
    path.samples[2].orientation = {0.9f, 0.0f, 0.2f, 0.0f};
    close_recorded_zpath(*phantoms.recorder, 0);
    EXPECT_EQ(path.samples[1].orientation, (quaternion{0.9f, -0.0f, 0.1f, -0.0f}));
    EXPECT_EQ(path.samples[2].orientation, (quaternion{0.9f, 0.0f, 0.2f, 0.0f}));
}

TEST_F(phantom_recording, a_three_lap_race_on_the_third_track_writes_its_file) {
    flow.date = {};
    flow.date.tm_year = 99;
    // tm_mon counts from 0, so this is February: the 31 days of January plus 1 give day 32.
    flow.date.tm_mon = 1;
    flow.date.tm_mday = 1;  // day 32
    vennix_race_setup.car_type_choice[0] = 4;
    drive(6);
    record_phantom(saves.path(), 95000, 3);
    // The script prints one line per record: kind, laps, time, day, car, name, paths and samples.
    const auto checked = test::check_phantom_file(ghost_file("phan3_3.rom"));
    EXPECT_EQ(checked.status, 0) << checked.output;
    // The guest's first run becomes the "Free" ghost.
    EXPECT_EQ(checked.output, "1 3 95000 32 4 DRIVER 1 6\n");
    EXPECT_EQ(fs::status(ghost_file("phan3_3.rom")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Read back at the next race on this track.
    load();
    ASSERT_EQ(phantoms.loaded, 1u);
    EXPECT_EQ(phantoms.slots[0]->race_time, 95000u);
    EXPECT_EQ(phantoms.slots[0]->hidden, 0);
    EXPECT_TRUE(phantoms.recording);
}

TEST_F(phantom_recording, a_time_trial_writes_the_t_file_of_one_lap) {
    vennix_race_setup.trial_mode = true;
    load();
    EXPECT_EQ(vennix_race_setup.race_laps[2], 0);
    drive(4);
    record_phantom(saves.path(), 95000, 1);
    // The fastest trial run is written twice, once at the head and once as first of the list, so a
    // single run fills two records.
    EXPECT_EQ(written("tphan3_1.rom"), (std::vector<std::string>{"8 95000", "8 95000"}));
}

TEST_F(phantom_recording, runs_are_ranked_by_time_per_lap) {
    // flow.player points at this record while the cases run, so it is declared outside the loop.
    player_record anna;
    anna.set_name("ANNA");
    // In the files, 2 is the best run, 3 the second, 1 the "Free" run and 5 a run without a rank.
    // A new best pushes the old best down to second. A new second pushes the old second out, which
    // then becomes the "Free" run only if there is none yet. A guest's run is not ranked, even
    // when it is the fastest.
    const struct {
        const char* name;
        bool signed_in;
        bool unranked_is_free;
        std::vector<std::pair<std::uint8_t, std::uint32_t>> stored;
        std::uint32_t run;
        std::vector<std::string> file;
    } cases[] = {
        {"a new best", true, false, {{2, 60000}, {1, 70000}}, 57000, {"2 57000", "3 60000", "1 70000"}},
        {"a new second", true, false, {{2, 57000}, {3, 60000}, {1, 63000}}, 59000, {"2 57000", "3 59000", "1 63000"}},
        {"the old second becomes the free run", true, false, {{2, 57000}, {3, 60000}}, 59000,
         {"2 57000", "3 59000", "1 60000"}},
        {"slower than both", true, false, {{2, 57000}, {3, 58000}, {1, 63000}, {5, 90000}}, 59000,
         {"2 57000", "3 58000", "1 63000", "5 59000", "5 90000"}},
        {"slower than both, made free", true, true, {{2, 57000}, {3, 58000}, {1, 63000}}, 59000,
         {"2 57000", "3 58000", "1 59000"}},
        {"a guest's run", false, false, {{2, 70000}, {1, 63000}}, 50000, {"2 70000", "1 63000", "5 50000"}},
    };
    // With the free-game ghost on, a track without a "Free" run would give it
    // the new run before any ranking.
    vennix_race_setup.free_ghost_enabled = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        flow.player = c.signed_in ? &anna : nullptr;
        vennix_race_setup.unranked_run_is_free = c.unranked_is_free;
        for (const auto& [kind, time] : c.stored) store(kind, time);
        drive(4);
        record_phantom(saves.path(), c.run, 3);
        EXPECT_EQ(written("phan3_3.rom"), c.file);
        // Removed so that the next load finds no file and the case starts with just the runs it
        // stores.
        fs::remove(ghost_file("phan3_3.rom"));
    }
}

TEST_F(phantom_recording, a_run_without_paths_is_not_written) {
    // A reader stops at a record without paths; the runs behind it would be lost.
    store(phantom_best, 57000);
    store(phantom_free, 63000);
    drive(2);  // too short to keep
    record_phantom(saves.path(), 50000, 3);
    EXPECT_EQ(written("phan3_3.rom"), (std::vector<std::string>{"2 57000", "1 63000"}));
}

TEST_F(phantom_recording, time_trials_keep_the_five_fastest_and_a_qualifying_run) {
    vennix_race_setup.trial_mode = true;
    // A run among the five fastest moves the slower ones down a kind, and the one pushed out,
    // 54000 here, is kept at the end as kind 5. A copy of the fastest run leads the file, unless
    // the new run missed the five: then it takes that place itself as kind 7.
    const struct {
        const char* name;
        std::uint32_t run;
        std::vector<std::string> file;
    } cases[] = {
        {"into third place", 51500,
         {"8 50000", "8 50000", "9 51000", "10 51500", "11 52000", "12 53000", "5 54000"}},
        {"equal to a listed time", 51000,
         {"8 50000", "8 50000", "9 51000", "10 51000", "11 52000", "12 53000", "5 54000"}},
        {"slower than all five", 60000, {"7 60000", "8 50000", "9 51000", "10 52000", "11 53000", "12 54000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        std::uint32_t time = 50000;
        for (std::uint8_t kind = phantom_trial_first; kind <= phantom_trial_last; ++kind, time += 1000) {
            store(kind, time, 0);
        }
        drive(4);
        record_phantom(saves.path(), c.run, 1);
        EXPECT_EQ(written("tphan3_1.rom"), c.file);
        fs::remove(ghost_file("tphan3_1.rom"));
    }
}

TEST_F(phantom_recording, linked_races_and_races_with_drones_leave_the_file_alone) {
    for (const bool drones : {false, true}) {
        SCOPED_TRACE(drones);
        // Mask 3 puts two stations in the race and makes it a linked one. Mask 1 leaves a single
        // station, which then carries the drones flag.
        race_globals.race_station_mask = drones ? 1u : 3u;
        flow.stations[0].flags = drones ? station_drones_flag : 0;
        load();
        // With the flag forced on and a run recorded, record_phantom has to refuse by its own look
        // at the race.
        phantoms.recording = true;  // as if the race had been recorded
        drive(4);
        record_phantom(saves.path(), 95000, 3);
        EXPECT_FALSE(fs::exists(ghost_file("phan3_3.rom")));
    }
}

TEST_F(phantom_recording, a_rewrite_killed_at_any_moment_leaves_a_whole_file) {
    // A file of four long runs, so that most of the child's time goes into
    // writing it.
    for (std::uint32_t time : {95000u, 96000u, 97000u, 98000u}) {
        load();
        drive(2000);
        record_phantom(saves.path(), time, 3);
    }
    ASSERT_EQ(written("phan3_3.rom").size(), 4u);
    // A fixed seed gives the same delays in each run of the test, from 30 ms to just under 80 ms.
    std::mt19937 random(5);
    for (int round = 0; round < 8; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            load();
            drive(2000);
            // Rewrites the file without end, so the child cannot return into the test runner and
            // only the kill stops it.
            for (;;) record_phantom(saves.path(), 90000, 3);
        }
        ::usleep(30000 + random() % 50000);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Makes sure the child was ended by a signal and had not left by itself before the kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << round;
        // The kill may fall before, during or after a rewrite. In each case the script must find
        // whole records, be they the old file's or the new one's.
        const auto checked = test::check_phantom_file(ghost_file("phan3_3.rom"));
        EXPECT_EQ(checked.status, 0) << round << ": " << checked.output;
    }
}

TEST_F(phantom_recording, the_race_load_reads_the_clamp_run_and_stretches_the_free_run_to_the_target) {
    const auto run = [](std::uint8_t kind, std::uint32_t time) {
        fixtures::phantom_record record;
        record.kind = kind;
        record.laps = 3;
        record.race_time = time;
        record.path.path_start = {0, 3};
        record.path.samples.resize(3);
        return record;
    };
    fixtures::write_bytes(data / "PHAN" / "clamp3.rom", fixtures::build_phantom_file({run(phantom_clamp, 70000)}));
    // Three laps at a threshold of 60000 ms over three laps: 60 s.
    flow.threshold = 60000;
    // The rate is the target time over the recorded time: 60000 / 50000 = 1.2 stretches a run that
    // is too fast. A slower run keeps rate 1 for now and gets the follow flag instead.
    const struct {
        std::uint32_t recorded;
        bool follows;
        float rate;
    } cases[] = {
        {90000, true, 1.0f},  // slower: plays along the clamp run once its timing points are known
        {50000, false, 1.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recorded);
        fixtures::write_bytes(ghost_file("phan3_3.rom"), fixtures::build_phantom_file({run(phantom_free, c.recorded)}));
        load();
        // The clamp run is loaded ahead of the track's own file. That puts it in slot 0 as the
        // hidden reference and the "Free" run in slot 1.
        ASSERT_EQ(phantoms.loaded, 2u);
        EXPECT_EQ(phantoms.reference, 0);
        EXPECT_EQ(phantoms.slots[0]->hidden, 1);
        phantom_slot& free_run = *phantoms.slots[1];
        EXPECT_EQ(free_run.hidden, 0);
        EXPECT_EQ(free_run.target_time, 60000);
        EXPECT_EQ((free_run.follow_flags & 1) != 0, c.follows);
        EXPECT_FLOAT_EQ(free_run.rate, c.rate);
        EXPECT_FLOAT_EQ(free_run.inverse_rate, 1.0f / c.rate);
    }
}

// --- Playback ---

TEST_F(phantom_recording, the_free_run_follows_the_reference_once_the_timing_points_are_known) {
    vennix_progress.lap_length = 500.0f;
    store_reference(0, 1000);
    phantom_slot& free_run = store(phantom_free, 10000);
    free_run.follow_flags = 1;
    free_run.target_time = 6000;

    set_phantom_playback_rates();
    EXPECT_FALSE(phantoms.timing_known);  // no active checkpoint yet
    // The second value marks a checkpoint as active, so the one at 200 is passed over. The one at
    // 250 gives the timing points: the first reference sample past it has progress 300 at 3000 ms,
    // and a lap of 500 later the first past 750 has progress 800 at 8000 ms.
    flow.checkpoint_list = {{100.0f, 1, 1}, {200.0f, 0, 0}, {250.0f, 1, 0}};
    set_phantom_playback_rates();
    ASSERT_TRUE(phantoms.timing_known);
    EXPECT_EQ(phantoms.timing_points, (std::array<std::int32_t, 2>{3000, 8000}));
    // Faster than its recording: stretched over the reference's three laps.
    EXPECT_EQ(reference_race_time(phantoms, 3), 13000);
    EXPECT_FLOAT_EQ(free_run.rate, 6000.0f / 13000.0f);

    race_globals.game_mode = game_mode_race;
    vector3 position{};
    matrix3 orientation{};
    float progress = 0;
    // The race time is divided by the rate before the lookup, so 2000 * rate lands on the
    // reference's sample at 2000 ms, 20 units along.
    ASSERT_TRUE(sample_phantom(1, 2000.0f * free_run.rate, position, orientation, progress));
    EXPECT_NEAR(position[0], 20.0f, 1e-3f);
    // Past the second timing point the second lap repeats, a lap further on.
    next_frame(100100);
    // 9000 ms lies past the second point at 8000, so one lap of 5000 is taken off. The pose is
    // that of 4000 ms, and the lap length is added to its progress.
    ASSERT_TRUE(sample_phantom(1, 9000.0f * free_run.rate, position, orientation, progress));
    EXPECT_NEAR(position[0], 40.0f, 1e-3f);
    EXPECT_NEAR(progress, 400.0f + 500.0f, 1e-2f);
    // Once per frame: a second call in the frame returns the same pose.
    ASSERT_TRUE(sample_phantom(1, 0.0f, position, orientation, progress));
    EXPECT_NEAR(position[0], 40.0f, 1e-3f);
}


TEST_F(phantom_recording, a_run_whose_finite_values_give_no_finite_pose_is_not_shown) {
    // Each value is a finite float, as the reader demands, but blending them
    // overflows: such a ghost must not reach the scene with an infinite or
    // NaN transform.
    enum class spoilt { nothing, position, orientation, progress };
    const struct {
        spoilt field;
        bool shown;
    } cases[] = {{spoilt::nothing, true}, {spoilt::position, false}, {spoilt::orientation, false},
                 {spoilt::progress, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.field));
        fixtures::phantom_record record = three_lap_best_run();
        for (std::size_t i = 0; i < 3; ++i) {
            auto& sample = record.path.samples[i];
            const float sign = i == 0 ? 1.0f : -1.0f;
            sample.time = 1000 * static_cast<std::int32_t>(i);
            sample.position = {10.0f * static_cast<float>(i), 0.0f, 0.0f};
            sample.progress = 10.0f * static_cast<float>(i);
            // A float ends near 3.4e38, so both values fit, but their difference of 6e38 does not.
            // For the orientation it is the square of 1e20 that overflows.
            if (c.field == spoilt::position) sample.position[0] = sign * 3e38f;
            if (c.field == spoilt::progress) sample.progress = sign * 3e38f;
            if (c.field == spoilt::orientation) sample.quaternion = {1e20f, 1e20f, 0.0f, 0.0f};
        }
        // The assignment in the argument list empties the state and passes it on in one go, so
        // each case loads its record into slot 0.
        ASSERT_EQ(read_phantom_records(fixtures::build_phantom_file({record}), phantoms = phantom_state{}, {3, true}),
                  1u);
        // Gives each case a frame time of its own, so a pose kept from the case before cannot
        // answer for this one.
        next_frame(200000 + 100 * static_cast<std::int64_t>(c.field));
        vector3 position{};
        matrix3 orientation{};
        float progress = 0;
        // 500 ms is halfway between the samples at 0 and 1000 ms, so the sound record gives 5 for
        // both position and progress.
        EXPECT_EQ(sample_phantom(0, 500.0f, position, orientation, progress), c.shown);
        if (c.shown) {
            EXPECT_NEAR(position[0], 5.0f, 1e-3f);
            EXPECT_NEAR(progress, 5.0f, 1e-3f);
            EXPECT_EQ(orientation[0], 1.0f);
        }
    }
}

// Runs `body` in a child process; a child still busy after 10 s is ended and
// counts as hung. True when the child ended by itself with status 0.
bool ends_in_time(const std::function<bool()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    // The alarm's signal ends a child that hangs, and the parent then sees no normal exit. _exit
    // skips the exit handlers and buffered output that the child inherited from the test runner.
    if (child == 0) {
        ::alarm(10);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(phantom_recording, a_reference_whose_timing_points_make_a_vanishing_lap_shows_no_pose_and_does_not_hang) {
    // The reference's samples are 200 ms apart two billion ms into the run:
    // the free run's rate (target / reference time) becomes so small that one
    // repeated lap is below the float resolution of the race time.
    vennix_progress.lap_length = 500.0f;
    store_reference(2'000'000'000, 200);
    phantom_slot& free_run = store(phantom_free, 10000);
    free_run.follow_flags = 1;
    // A target of 1 ms against a reference time of about two billion gives a rate near 5e-10. One
    // repeated lap of 1000 ms then shrinks to about 5e-7 ms of race time.
    free_run.target_time = 1;
    flow.checkpoint_list = {{250.0f, 1, 0}};
    set_phantom_playback_rates();
    ASSERT_TRUE(phantoms.timing_known);
    ASSERT_GT(free_run.rate, 0.0f);
    const auto t1 = static_cast<float>(phantoms.timing_points[0]);
    const auto t2 = static_cast<float>(phantoms.timing_points[1]);
    // Floats of this size are 128 apart, but the two points are 1000 ms apart and so stay
    // different after the cast.
    ASSERT_GT(t2, t1);
    // Confirms that the case is the intended one: taking a lap off the race time changes nothing,
    // so a loop that subtracts laps until the time fits would not end.
    ASSERT_EQ(1000.0f - free_run.rate * (t2 - t1), 1000.0f);

    race_globals.game_mode = game_mode_race;
    for (const float race_time : {1000.0f, 250000.0f}) {
        SCOPED_TRACE(race_time);
        // Called before the fork, so the child starts in a new frame and has to work out the pose
        // instead of reusing one.
        next_frame(100100 + static_cast<std::int64_t>(race_time));
        EXPECT_TRUE(ends_in_time([&] {
            vector3 position{};
            matrix3 orientation{};
            float progress = 0;
            return !sample_phantom(1, race_time, position, orientation, progress);
        }));
    }
}

}  // namespace
}  // namespace tvl
