// The attract's steps on the race side: the demo-race step order, which
// steps may run, demo races started and stopped on the test's tracks, the
// steps' movies, and the release of the movie players.
#include <gtest/gtest.h>

#include "audio/vennix/sound_call_codes.h"
#include "games/vennix/flow/attract_sequence.h"
#include "games/vennix/flow/attract_steps.h"
#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/race_load_rig.h"
#include "games/vennix/flow/race_rig.h"
#include "games/vennix/race/race_setup_state.h"
#include "runtime/camera_state.h"
#include "runtime/car_state.h"
#include "runtime/road/road_block.h"
#include "runtime/screen/element_group.h"
#include "runtime/screen/screen_element_list.h"
#include "support/temp_folder.h"

namespace tvl::test {
namespace {

// The flow gets pointers to loads and race, which are declared after the rig and so destroyed
// before it. Whatever still runs must be stopped in the destructor body, while both exist.
class attract_steps_test : public ::testing::Test {
protected:
    attract_steps_test() {
        loads.folder = data.path();
        rig.flow.race_loads = &loads;
        rig.flow.race = &race;
        // The race set-up and the car states are shared by the whole program, so each test clears
        // what an earlier one may have left.
        vennix_race_setup = {};
        for (car_state& car : car_states) car.participant_kind = 0;
    }
    ~attract_steps_test() override {
        // Stops a demo that the test left running; this goes first because the lines after it wipe
        // the set-up, the track and the road pool the demo uses.
        start_stop_demo_race(rig.flow, false, false, -1);
        vennix_race_setup = {};
        race_globals.selected_track = 0;
        reset_road_pool();
    }

    temp_folder data;
    front_end_rig rig;
    recording_race_loads loads;
    recording_race_calls race;
};

TEST_F(attract_steps_test, demo_steps_follow_the_tracks_in_order) {
    struct row {
        std::int32_t from;
        std::int32_t to;
    };
    // From steps 3 and 5 the order begins at 17. It then runs 19, 23, 25, 27, 29, 31 and passes
    // over 21.
    for (const row& r : {row{5, 17}, row{3, 17}, row{17, 19}, row{19, 23}, row{23, 25}, row{25, 27}, row{27, 29},
                         row{29, 31}}) {
        EXPECT_EQ(next_attract_track_step(rig.flow, r.from), r.to) << r.from;
    }
}

TEST_F(attract_steps_test, after_the_last_demo_track_the_sequence_moves_on_and_wraps) {
    struct row {
        std::uint8_t edition;
        std::size_t length;
    };
    for (const row& r : {row{kestine_edition, attract_sequence_a.size()}, row{1, attract_sequence_b.size()}}) {
        rig.front.edition_byte = r.edition;
        // From index 5 the call must return entry 6 and store 6 as the new index. From the last
        // index, length - 1, it must return entry 0 and store 0, not read past the end.
        rig.flow.state.attract.index = 5;
        const std::span<const std::uint8_t> seq = attract_sequence_of(rig.flow);
        ASSERT_EQ(seq.size(), r.length);
        EXPECT_EQ(next_attract_track_step(rig.flow, 31), seq[6]);
        EXPECT_EQ(rig.flow.state.attract.index, 6);
        rig.flow.state.attract.index = static_cast<std::int16_t>(r.length - 1);
        EXPECT_EQ(next_attract_track_step(rig.flow, 31), seq[0]);
        EXPECT_EQ(rig.flow.state.attract.index, 0);
    }
}

TEST_F(attract_steps_test, the_teams_screen_runs_only_with_teams_and_a_demo_step_records_its_track) {
    // The count of teams decides on step 10: refused at 0, accepted at 20.
    rig.front.teams = 0;
    EXPECT_FALSE(accept_attract_step(rig.flow, 10));
    rig.front.teams = 20;
    EXPECT_TRUE(accept_attract_step(rig.flow, 10));
    EXPECT_TRUE(accept_attract_step(rig.flow, 27));
    // Accepting a step has a side effect: step 27 is stored as demo track 4 before the step is
    // entered.
    EXPECT_EQ(rig.flow.state.attract_steps.demo_track, 4);
}

TEST_F(attract_steps_test, a_demo_race_past_track_six_runs_on_the_track_after_the_last_one) {
    write_race_track(data.path(), 3);
    write_race_track(data.path(), 4);
    rig.services.random_value = 3;  // the first demo race follows track 2
    // Track 9 does not exist, so the demo takes the one after the last demo track: 3 after the
    // assumed 2, and 4 on the second start below. Only these two tracks were written, so another
    // choice would find no data.
    ASSERT_TRUE(start_stop_demo_race(rig.flow, true, false, 9));
    EXPECT_EQ(race_globals.selected_track.load(), 3);
    EXPECT_EQ(race_globals.demo_race_active.load(), 1);
    EXPECT_NE(race_globals.viewed_car.load(), 0) << "the demo race watches a drone";
    EXPECT_EQ(loads.calls, (std::vector<std::string>{"track_paths"}));
    EXPECT_EQ(race.count("set_up_cars"), 1u);
    const auto& grid = vennix_race_setup.link_grid_table;
    EXPECT_EQ(grid[0].car_source, car_source_own_cabinet);
    // Entry 0 belongs to the player's own cabinet. The entries after it fill the grid from the
    // front: entry 1 gets position 0, entry 2 position 1 and so on.
    for (std::size_t s = 1; s < grid.size(); ++s) {
        EXPECT_EQ(grid[s].grid_position, s - 1);
        EXPECT_EQ(grid[s].car_source, 0);
    }
    // While it runs, a start only runs its frame.
    ASSERT_TRUE(start_stop_demo_race(rig.flow, true, false, -1));
    // The count is still 1, so the second start did not set the cars up again over the running
    // demo.
    EXPECT_EQ(race.count("set_up_cars"), 1u);

    ASSERT_TRUE(start_stop_demo_race(rig.flow, false, false, -1));
    EXPECT_EQ(race_globals.demo_race_active.load(), 0);
    EXPECT_EQ(race_globals.viewed_car.load(), 0) << "the player's next race views the player's car";
    EXPECT_EQ(race.scene_unloads, 1) << "the demo's cars and effects are taken down";
    for (const link_grid_entry& e : grid) EXPECT_EQ(e.car_source, car_source_nobody);
    ASSERT_TRUE(start_stop_demo_race(rig.flow, true, false, 9));
    EXPECT_EQ(race_globals.selected_track.load(), 4);
}

// The attract race's music flag: a demo race started with its sounds plays
// its track's music once its cars are set up, and the step counts that as its
// own music; one started silent, or with the demo sound switched off, plays
// none.
TEST_F(attract_steps_test, a_demo_race_with_its_sounds_plays_its_tracks_music) {
    struct row {
        std::int32_t step;
        std::uint8_t demo_sound;
        bool music;
    };
    for (const row r : {row{13, 1, true}, row{4, 1, false}, row{13, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "step " << r.step << " demo sound " << int(r.demo_sound));
        write_race_track(data.path(), 2);
        rig.services.random_value = 2;  // the demo follows track 1: track 2
        // Each row starts the choice of track afresh. A last track kept from the row before would
        // move the demo on past track 2, the only one written here.
        rig.flow.state.attract_steps.last_demo_track = -2;
        race_globals.demo_sound_enabled = r.demo_sound;
        rig.sound.layer.music.change_pending = true;  // the attract's music may change
        rig.sound.layer.music.current_track = 0;
        const attract_step_entry entry = change_attract_step(rig.flow, r.step, true);
        ASSERT_EQ(race_globals.demo_race_active.load(), 1);
        ASSERT_EQ(race_globals.selected_track.load(), 2);
        // Track 2 (shown as "Track 3") plays "track3", stream 4: stream 1 is
        // the selection's tune.
        EXPECT_EQ(rig.sound.layer.music.current_track, r.music ? 4 : 0);
        EXPECT_EQ(entry.own_music, r.music);
        // Leaving the step stops the demo, so the next row really starts one instead of running a
        // frame of this one.
        change_attract_step(rig.flow, r.step, false);
        EXPECT_FALSE(rig.flow.state.attract_steps.music_on) << "a stopped demo forgets its music";
    }
    // The switch is a global and the last row turned it off; later tests expect it on.
    race_globals.demo_sound_enabled = 1;
}

TEST_F(attract_steps_test, a_demo_tracks_drones_get_their_body_variant_once_and_their_effects_started) {
    write_race_track(data.path(), 1);
    // Car 0 stays out of the race on purpose. The list of body variants must then hold 1 to 7,
    // once each, without 0.
    for (std::size_t car = 1; car < race.cars.size(); ++car) race.cars[car].in_race = true;
    rig.flow.state.race.body_variant_set[0] = true;  // left by an earlier race
    // Entering the demo step of track 1 takes down what a race left, then
    // starts the demo on that track.
    change_attract_step(rig.flow, 19, true);
    ASSERT_EQ(race_globals.demo_race_active.load(), 1);
    EXPECT_EQ(race_globals.selected_track.load(), 1);
    EXPECT_EQ(race.scene_unloads, 1);
    EXPECT_EQ(race.body_variants, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(rig.flow.state.race.body_variant_set[0]) << "the set-up starts each demo afresh";
    // The flag set for car 7 is what keeps a later frame from giving it its variant again.
    EXPECT_TRUE(rig.flow.state.race.body_variant_set[7]);
}

TEST_F(attract_steps_test, a_stopped_demo_race_leaves_the_camera_at_the_attract_origin) {
    write_race_track(data.path(), 0);
    ASSERT_TRUE(start_stop_demo_race(rig.flow, true, false, 0));
    // A turned and shifted camera, unlike the expected one in each row except the second, so the
    // comparison fails if the stop leaves it alone.
    camera.rows = {{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {120.0f, 4.0f, -80.0f, 1}}};
    camera.ready = 0;
    ASSERT_TRUE(start_stop_demo_race(rig.flow, false, false, -1));
    // Unturned axes with a small offset in the last row: 0.0078125 is 1/128, which a float holds
    // exactly, so the rows can be compared for equality.
    const std::array<std::array<float, 4>, 4> expected{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0.0078125f, 1}}};
    EXPECT_EQ(camera.rows, expected);
    EXPECT_EQ(camera.ready, 1) << "the renderer takes the new camera";
    // The camera is a global that the fixture's destructor does not reset.
    camera.reset();
}

// Does no work in its update, so the elements' disappearance in the test below can only come from
// taking the HUD down.
struct staying_behaviour final : element_behaviour {
    bool update(screen_element&) override { return true; }
};

TEST_F(attract_steps_test, taking_the_race_hud_down_takes_its_element_group_off_the_screen) {
    // The element list is shared, so the test measures from its present size instead of assuming
    // that it is empty.
    const std::size_t before = screen_elements().size();
    const element_descriptor rows[] = {
        {"MAP", 10, 10, 0, 0, [] { return std::make_unique<staying_behaviour>(); }},
        {"DOT", 20, 20, 0, 0, [] { return std::make_unique<staying_behaviour>(); }},
    };
    build_screen_element_group(race_display.map_group, rows);
    ASSERT_EQ(screen_elements().size(), before + 2);
    rig.flow.state.models.overlay_set = 3;
    set_race_hud_models(rig.flow, false);
    EXPECT_EQ(screen_elements().size(), before);
    EXPECT_FALSE(race_display.map_group) << "the group's reference is dropped";
    EXPECT_EQ(rig.flow.state.models.overlay_set, 0);
    set_race_hud_models(rig.flow, false);  // nothing left to take down
    EXPECT_EQ(screen_elements().size(), before);
}

TEST_F(attract_steps_test, a_demo_race_that_cannot_load_ends_its_step_and_is_not_tried_again) {
    write_race_track(data.path(), 0);
    // The track itself is written and could load, so the refusal comes from the HISCORE set alone.
    rig.front.unloadable = {"HISCORE"};
    rig.front.calls.clear();
    EXPECT_FALSE(start_stop_demo_race(rig.flow, true, false, 0));
    EXPECT_EQ(race_globals.demo_race_active.load(), 0);
    // Less than 1 ms is left, so the step is over at the next frame and the attract does not
    // linger on a demo that never started.
    EXPECT_LT(state_time_left(rig.flow), 1);
    // An unchanged number of calls shows that the second start gives up before it asks the front
    // end for anything.
    const std::size_t calls = rig.front.calls.size();
    EXPECT_FALSE(start_stop_demo_race(rig.flow, true, false, 0));
    EXPECT_EQ(rig.front.calls.size(), calls);
    EXPECT_EQ(race.count("set_up_cars"), 0u);
}

TEST_F(attract_steps_test, movie_steps_start_their_movie_in_the_attract_slot) {
    struct row {
        std::int32_t step;
        std::int32_t movie;
    };
    for (const row& r : {row{14, 5}, row{34, 19}, row{15, 21}, row{3, attract_stills_movie}}) {
        // Emptied for each row, so a movie left by the row before cannot stand in for one that was
        // not started.
        rig.front.movies.clear();
        change_attract_step(rig.flow, r.step, true);
        EXPECT_EQ(rig.front.movies[front_movie::attract], r.movie) << r.step;
    }
}

TEST_F(attract_steps_test, entering_a_step_switches_to_the_attract_levels_once) {
    rig.sound.layer.music.volume_mode = -1;  // a game has just been played
    // Returns the volume-mode words sent since the last call and then clears the sender, so each
    // check sees only its own stretch of calls.
    const auto modes = [&] {
        std::vector<std::uint16_t> out;
        for (const auto& c : rig.sound.sender.calls)
            if (c.words[0] == sound_code::volume_mode) out.push_back(c.words[1]);
        rig.sound.sender.calls.clear();
        return out;
    };
    // Drops whatever was sent before the test proper.
    modes();
    change_attract_step(rig.flow, 3, true);
    EXPECT_EQ(modes(), std::vector<std::uint16_t>{0xBB44});
    // The mode goes from -1 to -2 on the first entry. Entering step 16 afterwards finds -2 already
    // there and sends nothing.
    EXPECT_EQ(rig.sound.layer.music.volume_mode, -2);
    change_attract_step(rig.flow, 3, false);
    change_attract_step(rig.flow, 16, true);
    EXPECT_TRUE(modes().empty()) << "already in the attract mode";
}

TEST_F(attract_steps_test, plain_steps_take_the_four_stills_of_the_language_in_turn) {
    std::vector<std::int32_t> clips;
    // Step 16 is entered five times without being left; the turn moves on with each entry. The
    // fifth clip must be the first again, and the four before it must differ from one another.
    for (int k = 0; k < 5; ++k) clips.push_back(change_attract_step(rig.flow, 16, true).clip);
    EXPECT_EQ(clips[4], clips[0]);
    EXPECT_EQ(std::set<std::int32_t>(clips.begin(), clips.begin() + 4).size(), 4u);
    // One of them carries the free-game times the attract looks for.
    EXPECT_NE(std::find(clips.begin(), clips.end(), 50), clips.end());
    // The clip number returned is also the frame that the attract movie slot shows.
    EXPECT_EQ(rig.front.frames[front_movie::attract], clips.back());
}

TEST_F(attract_steps_test, the_movie_players_are_released_only_once_the_race_start_asked) {
    rig.front.movies[front_movie::attract] = 5;
    rig.front.movies[front_movie::loading] = 18;
    rig.flow.state.models.overlay_set = 3;
    // Without the pending flag the call must change nothing, so both players are still there.
    release_movie_players(rig.flow);
    EXPECT_EQ(rig.front.movies.size(), 2u);
    rig.flow.state.race_start.movie_release_pending = true;
    release_movie_players(rig.flow);
    EXPECT_TRUE(rig.front.movies.empty());
    EXPECT_EQ(rig.flow.state.models.overlay_set, 0);
    // The request is used up by the release, so a later call leaves new players alone until a race
    // start asks again.
    EXPECT_FALSE(rig.flow.state.race_start.movie_release_pending);
    EXPECT_EQ(rig.front.count("begin_scene"), 1u);
}

}  // namespace
}  // namespace tvl::test
