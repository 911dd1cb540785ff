// The first game's hook table as the runtime drives it on the main thread:
// its session start, its frame and the abort command's values.
#include "games/ostrel/ostrel_game_hooks.h"

#include <set>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "audio/ostrel/sound_senders.h"
#include "base/config.h"
#include "games/ostrel/flow/fog_modes.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/race/race_services.h"
#include "games/ostrel/ostrel_session_rig.h"
#include "runtime/car_state.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/game_session.h"
#include "runtime/link/link_bytes.h"
#include "runtime/race_globals.h"
#include "runtime/road/road_block.h"
#include "runtime/running_game_settings.h"
#include "support/saved_units.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

namespace fs = std::filesystem;

// Runs one hook table through session start, frames and session end, on a fake clock and with
// temporary data and save folders. SetUp replaces the process-wide clock source, asset origin,
// race globals and car states. TearDown ends the session first, then puts the clock and origin
// back. Tests that need a session call start_session, after which run_frames moves the clock and
// runs one frame per step. The checks read the shared globals and the hook table's own flow state.
class ostrel_session_test : public ::testing::Test {
protected:
    void SetUp() override {
        // The road file has to be on disk before load_session, which finds it through the origin
        // set next.
        test::place_first_track(data_.path());
        asset_registry().set_origin({data_.path(), 0});
        previous_source_ = &game_time().source();
        game_time().set_source(time_);
        game_time().reset();
        // Not zero, so a time taken from the clock, such as last_link_status_ms, can be told from
        // a cleared field.
        game_time().now_ms = 50'000;
        race_globals = shared_race_globals{};
        car_states = {};
    }
    void TearDown() override {
        // The hooks must accept this with no session open: the abort test never starts one, and
        // the voice test has already ended its last.
        hooks_.end_session();
        // time_ dies with the fixture, so the global clock must stop using it here.
        game_time().set_source(*previous_source_);
        game_time().reset();
        asset_registry().set_origin({});
        reset_road_pool();
        race_globals = shared_race_globals{};
    }

    void start_session() {
        race_globals.timer.set(8000, game_time().now_ms.load());
        hooks_.load_session(services_);
        hooks_.finish_session_start(services_);
    }
    void run_frames(std::int64_t ms, std::int64_t step_ms = 16) {
        // The clock moves before each frame. The frame count rounds up: 21'100 ms in steps of 16
        // makes 1319 frames, or 21'104 ms.
        for (std::int64_t t = 0; t < ms; t += step_ms) {
            game_time().now_ms = game_time().now_ms.load() + step_ms;
            hooks_.run_frame();
        }
    }

    test::temp_folder data_;
    test::temp_folder save_;
    test::saving_session_services services_{save_.path()};
    // Declared before hooks_, which is given its address and is therefore destroyed first.
    std::mutex game_mutex_;
    ostrel_game_hooks hooks_{&game_mutex_};
    test::fake_time time_;
    time_source* previous_source_ = nullptr;
};

TEST_F(ostrel_session_test, the_start_reads_the_first_road_the_high_scores_and_sets_the_flow_back) {
    // Leftovers of an earlier session, each different from what the start must write, so a field
    // it skips shows up.
    hooks_.flow().state.attract.step = 7;
    hooks_.flow().state.tick_started = 1;
    ostrel_flags.race_aborted = 1;
    ostrel_flags.player_finished[2] = 1;
    ostrel_flags.race_time_expired = 1;
    fog.fade_mode = fog_mode_race;

    start_session();

    const road_block* road = road_blocks().active();
    ASSERT_NE(road, nullptr);
    // The race code reads the first track's centre-line range from it.
    EXPECT_EQ(current_road_block(), road);
    EXPECT_EQ(asset_registry().origin().running_variant, 2);
    EXPECT_TRUE(fs::exists(save_.path() / "qrun" / "highscores.bin"));
    // The save folder starts empty, so this is the default entry: 600'000 ms, ten minutes.
    EXPECT_EQ(hooks_.flow().scores->table[0][0].time_ms, 600'000u);
    EXPECT_EQ(hooks_.flow().score_session.save_folder, save_.path());

    EXPECT_EQ(hooks_.flow().state.attract.step, 20);
    EXPECT_EQ(hooks_.flow().state.tick_started, 0);
    EXPECT_EQ(hooks_.flow().state.last_link_status_ms, 50'000);
    EXPECT_EQ(ostrel_flags.race_aborted.load(), 0);
    EXPECT_EQ(ostrel_flags.player_finished[2].load(), 0);
    EXPECT_EQ(ostrel_flags.race_time_expired.load(), 0);
    EXPECT_EQ(fog.fade_mode, fog_mode_none);
}

TEST_F(ostrel_session_test, each_start_takes_the_saved_units_and_languages) {
    for (const test::saved_units_and_languages& saved : test::saved_units_cases) {
        test::temp_folder settings_folder;
        config settings(true, settings_folder.path() / "tarvolt.toml");
        test::save_units_and_languages(settings, saved);
        ostrel_game_hooks hooks(&game_mutex_, &settings);
        hooks.load_session(services_);
        // Checked after load_session alone, so the settings must take effect there and not wait
        // for finish_session_start.
        test::expect_running_as_saved(saved);
        hooks.end_session();
    }
    // The running units outlive the hook table and TearDown leaves them alone, so they are put
    // back here.
    test::reset_running_units_and_languages();
}

TEST_F(ostrel_session_test, each_start_gives_the_looping_voices_numbers_of_their_own) {
    std::set<std::uint8_t> before;
    for (int session = 0; session < 6; ++session) {
        start_session();
        std::set<std::uint8_t> numbers;
        for (const auto& n : voice_channel_numbers) {
            const std::uint8_t v = n.load();
            // Keys the voice handler takes, apart from the other cars' engines.
            EXPECT_GE(v, 16);
            EXPECT_LE(v, 63);
            numbers.insert(v);
        }
        // A set drops duplicates, so a size of 8 means eight different numbers.
        EXPECT_EQ(numbers.size(), 8u);
        // Compares with the session just before only; the empty first set lets round one pass.
        EXPECT_NE(numbers, before);
        before = numbers;
        hooks_.end_session();
    }
}

TEST_F(ostrel_session_test, the_frames_drain_the_link_and_send_its_status_each_second) {
    start_session();
    cabinet_link& link = ostrel_cabinet_link().link;
    int statuses = 0;
    link.send_tap = [&statuses](link_frame_view f) {
        const std::uint8_t id = f[link::frame_header_size + link::id_at];
        if (id == link::id_command || id == link::id_station_command) ++statuses;
    };
    run_frames(40'000);
    // The tap holds a reference to the local counter, so it must be gone before the test returns.
    link.send_tap = nullptr;
    // 40 s at one status a second gives about 40; 39 allows for one lost at the edges.
    EXPECT_GE(statuses, 39);
    // Without the frames' drain the queue filled within about 30 s.
    EXPECT_LE(link.message_queue().size(), 1u);
    EXPECT_EQ(hooks_.flow().state.tick_started, 1);
}

TEST_F(ostrel_session_test, a_silent_station_is_dropped_by_the_frame_s_status_without_the_game_mutex) {
    start_session();
    ostrel_link& stations = ostrel_cabinet_link().stations;
    // Station 3 is marked present but never sends anything, so its silence alone must lead to the
    // drop.
    stations.set_station_state(3, station_state::present);
    stations.stations[3].flags = station_flag::present;
    car_states[3].joined = 1;
    // The tick never runs with the game mutex held; the station's drop takes it.
    run_frames(21'100);
    EXPECT_EQ(stations.stations[3].state, station_state::gone);
    EXPECT_EQ(car_states[3].joined, 0);
    EXPECT_TRUE(game_mutex_.try_lock());
    game_mutex_.unlock();
}

TEST_F(ostrel_session_test, the_abort_command_reads_the_race_list) {
    race_globals.race_car_count = 3;
    // The first three entries name cars 0, 2 and 5, whose kinds are 2, 1 and 2, so two are
    // counted. Reading the kinds of cars 0, 1 and 2 directly would give one.
    car_states[0].participant_slot = 0;
    car_states[1].participant_slot = 2;
    car_states[2].participant_slot = 5;
    car_states[0].participant_kind = 2;
    car_states[2].participant_kind = 1;
    car_states[5].participant_kind = 2;
    car_states[6].participant_kind = 2;  // not in the list
    EXPECT_EQ(hooks_.race_player_count(), 2);
    EXPECT_EQ(hooks_.player_car_kind(), 2);
    ostrel_flags.race_aborted = 0;
    EXPECT_FALSE(hooks_.race_abort_flag());
    hooks_.set_race_abort_flag();
    EXPECT_TRUE(hooks_.race_abort_flag());
    EXPECT_EQ(ostrel_flags.race_aborted.load(), 1);
    // TearDown does not clear ostrel_flags, so the test does.
    ostrel_flags.race_aborted = 0;
}

}  // namespace
}  // namespace tvl
