// Saves that are cut off and save files that cannot be read, with real
// processes and files.
#include "games/vennix/player_data_fixture.h"
#include "games/vennix/players/players_file.h"
#include "support/system_call_kill.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tvl {
namespace {

using namespace vennix_save;
using test::player_data_folder;

TEST(player_save_safety, a_save_killed_at_any_moment_leaves_a_whole_old_or_new_file) {
    player_data_folder folder("players_full");  // 1024 profiles and a score table
    {
        auto data = folder.open();
        data->load_player_profiles();
        data->save_player_profiles();
    }
    std::mt19937 random(11);
    for (int round = 0; round < 8; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto data = folder.open();
            data->load_player_profiles();
            for (std::int32_t miles = 0;; ++miles) {
                data->players.slot(static_cast<std::size_t>(miles) % 1024).set_mileage(miles);
                data->save_player_profiles();
            }
        }
        ::usleep(5000 + random() % 40000);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << round;

        EXPECT_EQ(folder.check_saved_files(1024), "") << round;
        auto data = folder.open();
        data->load_player_profiles();
        EXPECT_EQ(data->players.count(), 1024) << round;
        EXPECT_FALSE(folder.exists("players.rwm.bad")) << round;
        EXPECT_FALSE(folder.exists("scores.rwm.bad")) << round;
    }
}

// A save that gives the least-used player's slot to a new player who has
// raced, cut off by a kill at each of its system calls in turn: the next run
// reads the old profiles with the old fast times, or the new with the new,
// never the slot's new player beside the fast times of the one it replaced.
TEST(player_save_safety, a_save_that_evicts_a_player_killed_at_any_system_call_leaves_a_matching_pair) {
    player_data_folder folder("players_full");  // 1024 profiles; slot 0, the least used, holds a fast time
    {
        // Written by the program itself, so that loading them writes nothing.
        auto data = folder.open();
        data->load_player_profiles();
        data->save_player_profiles();
    }
    const auto old_players = folder.read("players.rwm");
    const auto old_scores = folder.read("scores.rwm");
    const auto restore_old_files = [&] {
        fs::remove_all(folder.players_folder());
        fs::create_directories(folder.players_folder());
        for (const auto& [name, bytes] : {std::pair{"players.rwm", &old_players}, {"scores.rwm", &old_scores}}) {
            std::ofstream(folder.file(name), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        }
    };

    std::unique_ptr<player_data> data;
    const auto load = [&] {
        data = folder.open();
        data->load_player_profiles();
    };
    const auto evict_race_and_save = [&] {
        player_record& record = data->create_player_record();
        if (data->player_record_index(&record) != 0) throw std::logic_error("slot 0 was not the one evicted");
        record.set_name("NEW");
        record.set_number(make_player_number("5559999"));
        race_result result;
        result.set_number(record.number());
        result.set_tag(pack_race_tag({.track = 1, .laps = 3}));
        result.set_race_time(190000);
        data->record_race_result(result, true);
        data->save_player_profiles();
    };

    ASSERT_EQ(test::kill_at_system_call(load, evict_race_and_save, test::never_kill), test::kill_outcome::ended);
    const auto new_players = folder.read("players.rwm");
    const auto new_scores = folder.read("scores.rwm");
    ASSERT_NE(new_players, old_players);
    ASSERT_NE(new_scores, old_scores);

    int old_pairs = 0;
    int new_pairs = 0;
    for (std::size_t call = 0;; ++call) {
        SCOPED_TRACE(call);
        restore_old_files();
        if (test::kill_at_system_call(load, evict_race_and_save, call) == test::kill_outcome::ended) break;
        // The next run, as the program starts it.
        auto next = folder.open();
        next->load_player_profiles();
        const auto players = folder.read("players.rwm");
        const auto scores = folder.read("scores.rwm");
        const bool old_pair = players == old_players && scores == old_scores;
        const bool new_pair = players == new_players && scores == new_scores;
        ASSERT_TRUE(old_pair || new_pair) << "players.rwm is " << (players == old_players ? "old" : "new or other")
                                          << ", scores.rwm " << (scores == old_scores ? "old" : "new or other");
        (old_pair ? old_pairs : new_pairs) += 1;
        EXPECT_EQ(next->players.count(), 1024);
        EXPECT_FALSE(folder.exists("players.rwm.bad"));
        EXPECT_FALSE(folder.exists("scores.rwm.bad"));
    }
    // The kills landed before the save took and after.
    EXPECT_GT(old_pairs, 0);
    EXPECT_GT(new_pairs, 0);
}

enum class blocker { symlink_loop, folder, no_permission };

// Loads, signs a new player in, races, and passes every check point.
std::string sign_in_and_race(player_data_folder& folder) {
    auto data = folder.open();
    data->load_and_verify_player_profiles();
    if (data->players.count() != 0) return "profiles were read";
    player_record& record = data->create_player_record();
    record.set_name("NEW");
    record.set_number(make_player_number("5550999"));
    data->load_and_verify_player_profiles();
    const race_tag tag = pack_race_tag({.track = 1, .laps = 3});
    data->update_player_after_race({.tag = tag, .race_time = 190000, .first_lap = 65000, .best_lap = 60000,
                                    .distance = 9, .place = 1, .human_players = 1});
    race_result result;
    result.set_number(record.number());
    result.set_tag(tag);
    result.set_race_time(190000);
    data->record_race_result(result, true);
    data->record_team_result(1, 0, 190000, 3, true);
    data->load_and_verify_player_profiles();
    data->save_player_profiles();
    data->clear_player_track_bests();
    return {};
}

struct file_identity {
    std::vector<std::uint8_t> bytes;
    ino_t inode = 0;
    mode_t mode = 0;
    bool operator==(const file_identity&) const = default;
};

file_identity identify(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {};
    file_identity identity{{}, info.st_ino, info.st_mode};
    if (S_ISREG(info.st_mode)) {
        std::ifstream in(path, std::ios::binary);
        identity.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return identity;
}

TEST(player_save_safety, an_unreadable_players_file_is_intact_after_a_sign_in_and_a_race) {
    for (const blocker kind : {blocker::symlink_loop, blocker::folder, blocker::no_permission}) {
        SCOPED_TRACE(static_cast<int>(kind));
        player_data_folder folder("scores_validation");
        const fs::path players = folder.file("players.rwm");
        switch (kind) {
            case blocker::symlink_loop:
                fs::remove(players);
                fs::create_symlink("players.rwm", players);
                break;
            case blocker::folder:
                fs::remove(players);
                fs::create_directory(players);
                break;
            case blocker::no_permission:
                fs::permissions(players, fs::perms::none);
                break;
        }
        const auto players_before = identify(players);
        const auto scores_before = identify(folder.file("scores.rwm"));

        if (kind == blocker::no_permission && ::geteuid() == 0) {
            // Permissions do not stop root: run the game as nobody, in folders
            // it may write, so that only the rule keeps the file.
            for (const fs::path& dir : {folder.save_folder(), folder.save_folder() / "qrunvx", folder.players_folder()}) {
                fs::permissions(dir, fs::perms::all);
            }
            fs::permissions(players, fs::perms::owner_read | fs::perms::owner_write);
            const auto owner_only = identify(players);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
                ::_exit(sign_in_and_race(folder).empty() ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(identify(players), owner_only);
        } else {
            EXPECT_EQ(sign_in_and_race(folder), "");
            EXPECT_EQ(identify(players), players_before);
        }
        switch (kind) {
            case blocker::symlink_loop:
                EXPECT_TRUE(fs::is_symlink(players));
                EXPECT_EQ(fs::read_symlink(players), "players.rwm");
                break;
            case blocker::folder:
                EXPECT_TRUE(fs::is_directory(players));
                break;
            case blocker::no_permission:
                EXPECT_TRUE(fs::is_regular_file(players));
                break;
        }
        // The fast times are saved only with the profiles.
        EXPECT_EQ(identify(folder.file("scores.rwm")), scores_before);
        EXPECT_FALSE(folder.exists("players.rwm.bad"));
        // The team standings do not depend on the profiles.
        EXPECT_TRUE(folder.exists("teams.rwm"));
    }
}

// A fast-time file that cannot be read is never written in this run, so it is
// no save left to do: a check point with nothing changed writes nothing.
TEST(player_save_safety, an_unreadable_scores_file_does_not_make_every_check_point_save) {
    player_data_folder folder("scores_validation");
    fs::remove(folder.file("scores.rwm"));
    fs::create_directory(folder.file("scores.rwm"));
    auto data = folder.open();
    data->load_and_verify_player_profiles();
    ASSERT_GT(data->players.count(), 0);
    const auto loaded = identify(folder.file("players.rwm"));
    data->players.slot(0).set_mileage(4321);
    data->load_and_verify_player_profiles();
    const auto saved = identify(folder.file("players.rwm"));
    ASSERT_NE(saved, loaded);
    for (int check_point = 0; check_point < 3; ++check_point) {
        data->load_and_verify_player_profiles();
        EXPECT_EQ(identify(folder.file("players.rwm")), saved) << check_point;
    }
    EXPECT_TRUE(fs::is_directory(folder.file("scores.rwm")));
    // A real change is still saved.
    data->players.slot(0).set_mileage(4322);
    data->load_and_verify_player_profiles();
    EXPECT_NE(identify(folder.file("players.rwm")), saved);
}

}  // namespace
}  // namespace tvl
