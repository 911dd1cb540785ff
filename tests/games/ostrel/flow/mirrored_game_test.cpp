// A game on a mirrored track, then the attract's demo races after it: the
// program's own flow parts, front end, link and attract steps over the
// synthetic drive's track files (each track's plain and mirrored road and
// drone paths), the simulation side's link work run after each frame.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "fixtures/synthetic_track.h"
#include "games/ostrel/flow/attract_schedule.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/front_end_run.h"
#include "games/ostrel/flow/race_flow.h"
#include "games/ostrel/hud/cd_player_hud.h"
#include "games/ostrel/hud/race_hud_state.h"
#include "games/ostrel/race/race_players.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/race/race_view.h"
#include "runtime/car_state.h"
#include "games/ostrel/race/race_route.h"
#include "games/ostrel/race/race_track.h"
#include "games/ostrel/race/track_checkpoints.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

using test::front_end_run;
using test::held;
namespace synthetic = fixtures::synthetic;

constexpr int tracks = 7;

// Every track's TRACKS/TRACKn and TRACKS/MIRRORn files, written once.
const std::filesystem::path& synthetic_track_files() {
    static test::temp_folder folder;
    static const bool written = [] {
        for (int t = 0; t < tracks; ++t)
            for (const auto& [path, bytes] : synthetic::ostrel_track_files(t, {}))
                fixtures::write_bytes(folder.path() / path, bytes);
        return true;
    }();
    (void)written;
    return folder.path();
}

// The wheel's place that chooses `track` at track select (the middle of its
// first half-zone: z = (p + 2048) / 292).
std::int16_t wheel_for(int track) { return static_cast<std::int16_t>(292 * 2 * track + 146 - 2048); }

struct quiet_scene_services final : scene_services {
    void reset_scene() override {}
    void release_loader_gpu_data(std::int32_t) override {}
    void request_descriptor_reset(int) override {}
};

// The program with the track files in place and the checkpoint set-up wired
// to the race data's load, as the session wires it.
struct mirrored_game_run {
    quiet_scene_services quiet_scene;
    front_end_run run;

    mirrored_game_run() {
        clear_asset_library(quiet_scene);
        run.fe.assets.track_data = synthetic_track_files();
        run.fe.assets.register_folders = true;
        track_checkpoint_setup = [] { set_up_track_checkpoints(); };
    }
    ~mirrored_game_run() {
        // The race's and the attract's globals back at rest for the next test.
        release_front_end_screens(run.flow);
        remove_cd_player_hud();
        end_race_flow_session();
        music_track = 0;
        ostrel_hud = race_hud_state{};
        ostrel_view = ostrel_race_view{};
        ostrel_track = ostrel_track_route{};
        ostrel_checkpoints = ostrel_checkpoint_race{};
        ostrel_race_times = ostrel_race_time{};
        ostrel_race_options = ostrel_race_settings{};
        ostrel_flags.race_time_expired = 0;
        ostrel_flags.race_aborted = 0;
        ostrel_flags.local_player_slot = 0;
        car_states = {};
        player_race_states = {};
        track_checkpoint_setup = nullptr;
        reset_road_pool();
        clear_asset_library(quiet_scene);
    }

    test::recording_flow_services& services() { return run.fe.base.services; }
    std::uint16_t mode() const { return race_globals.game_mode.load(); }
    void frames_until(std::uint16_t wanted, int limit, std::int64_t ms = 16) {
        for (int i = 0; i < limit && mode() != wanted; ++i) run.frame(ms);
        ASSERT_EQ(mode(), wanted);
    }

    // A solo game on `track` with the mirror chosen, from the attract
    // through track and car select to the countdown of its race.
    void start_mirrored_race(int track) {
        services().inputs.held = held(flow_control::gear_reverse);
        services().inputs.steering_position = wheel_for(track);
        run.start_game();
        run.frame(2700);
        ASSERT_EQ(mode(), 4);
        for (int i = 0; i < 70; ++i) run.frame();
        services().inputs.pressed = held(flow_control::view1);
        run.frame();
        ASSERT_EQ(ostrel_choices.mirror_mode, 1);
        run.press_accelerator();
        run.frame();
        frames_until(6, 5);
        run.take_car_and_gearbox();
        frames_until(12, 10);
        ASSERT_EQ(race_globals.selected_track.load(), track);

        // The race's folders come in; the logo's least time passes.
        const auto& folders = run.fe.assets.requests.back().folders;
        ASSERT_TRUE(std::find(folders.begin(), folders.end(), "TRACKS/MIRROR" + std::to_string(track + 1)) !=
                    folders.end());
        // No folder of them registers anything here (no data but the track files).
        run.fe.assets.finished[static_cast<std::uint32_t>(run.fe.assets.requests.size())] =
            std::vector<std::int32_t>(folders.size(), -1);
        services().inputs.held = 0;
        run.frame(2700);
        frames_until(14, 5);
        ASSERT_EQ(race_globals.mirrored_track.load(), 1);
    }

    // The player leaves the race from the pause menu, as its abort-race
    // command does it; the game goes through its game-over screen back to
    // the attract.
    void abort_race() {
        race_globals.timer.set(0, run.now);
        ostrel_flags.race_aborted = 1;
        race_globals.game_mode = 9;
        frames_until(10, 2);
        frames_until(11, 10, 500);
        frames_until(0, 2);
    }
};

// The checkpoints of the track as its own (unmirrored) road places them:
// the road nodes the synthetic road holds at its checkpoints.
void expect_plain_checkpoints(int track) {
    const synthetic::ring_track ring = synthetic::ostrel_ring_track(track, false);
    ASSERT_EQ(ostrel_track.checkpoint_count, static_cast<std::int16_t>(ring.checkpoint_points.size()));
    for (std::size_t i = 0; i < ring.checkpoint_points.size(); ++i)
        EXPECT_EQ(ostrel_track.checkpoints[i].road_node, static_cast<std::int16_t>(ring.checkpoint_points[i]))
            << "checkpoint " << i;
}

// The race measures one lap of the ring between the two passes of the
// checkpoint its laps wrap to (the path distances are whole units, so a
// little under the ring's own length).
void expect_one_lap(int track) {
    const float lap = synthetic::ostrel_ring_track(track, false).length;
    EXPECT_LE(ostrel_lap_length, lap);
    EXPECT_GT(ostrel_lap_length, 0.95f * lap);
}

class mirrored_game : public ::testing::TestWithParam<int> {};

// After a mirrored game the attract shows the raced track's high-score
// table over a demo race on that track: that race loads the plain track
// and runs un-mirrored, on every track.
TEST_P(mirrored_game, the_demo_race_after_it_runs_on_the_plain_track) {
    const int track = GetParam();
    mirrored_game_run game;
    ASSERT_NO_FATAL_FAILURE(game.start_mirrored_race(track));
    expect_one_lap(track);
    ASSERT_NO_FATAL_FAILURE(game.abort_race());

    const attract_state& a = game.run.flow.state.attract;
    for (int i = 0; i < 120; ++i) ASSERT_NO_THROW(game.run.frame()) << "frame " << i;
    EXPECT_EQ(a.shown_step, post_race_attract_step(track) + 1) << "the raced track's table";
    EXPECT_EQ(a.last_skip.track, -1) << a.last_skip.reason;
    EXPECT_EQ(a.demo_race_loaded, 1);
    EXPECT_EQ(race_globals.demo_race_active.load(), 1);
    EXPECT_EQ(race_globals.selected_track.load(), track);
    EXPECT_EQ(race_globals.mirrored_track.load(), 0);
    expect_one_lap(track);
    const std::vector<std::string>& calls = game.run.fe.assets.calls;
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), "track TRACKS/TRACK" + std::to_string(track + 1)) != calls.end());
    expect_plain_checkpoints(track);
}

INSTANTIATE_TEST_SUITE_P(tracks, mirrored_game, ::testing::Range(0, tracks));

// A mirrored race on track 3 finished into the top ten: the name entry runs
// a demo race on track 3 behind it, un-mirrored, and the entered time is
// stored as a mirrored one.
TEST(mirrored_game_name_entry, the_demo_race_behind_the_entry_is_plain_and_the_time_stays_mirrored) {
    constexpr int track = 3;
    mirrored_game_run game;
    ASSERT_NO_FATAL_FAILURE(game.start_mirrored_race(track));
    game.frames_until(8, 400);
    // The player crosses the finish: the checkpoint code leaves the time for
    // the link's finish report, whose handler ends the race.
    player_race_states[0].pending_finish_time = 65'500;
    game.frames_until(9, 600);
    game.frames_until(10, 2);
    game.frames_until(11, 10, 500);
    game.frames_until(0, 2);
    const flow_state& s = game.run.flow.state;
    ASSERT_EQ(s.name_entry.active, 1);

    for (int i = 0; i < 100; ++i) ASSERT_NO_THROW(game.run.frame()) << "frame " << i;
    EXPECT_EQ(s.attract.last_skip.track, -1) << s.attract.last_skip.reason;
    EXPECT_EQ(s.attract.demo_race_loaded, 1);
    EXPECT_EQ(race_globals.mirrored_track.load(), 0);
    expect_plain_checkpoints(track);

    // The entry ends on its timer; the time goes in as the mirrored race's.
    for (int i = 0; i < 200 && s.name_entry.active != 0; ++i) ASSERT_NO_THROW(game.run.frame(250));
    ASSERT_EQ(s.name_entry.active, 0);
    const high_score_book& book = game.run.fe.base.scores;
    const std::size_t place = static_cast<std::size_t>(book.last_position);
    ASSERT_LT(place, 10u);
    EXPECT_EQ(book.table[track][place].time_ms, 65'500u);
    EXPECT_EQ(book.table[track][place].mirrored, 1);
}

}  // namespace
}  // namespace tvl
