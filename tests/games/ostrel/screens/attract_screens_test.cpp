#include "games/ostrel/screens/attract_screens.h"

#include <gtest/gtest.h>

#include "games/ostrel/flow/flow_modes.h"
#include "games/ostrel/flow/flow_rig.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/folders/recording_assets.h"
#include "runtime/screen/screen_element_list.h"

namespace tvl {
namespace {

struct attract_screen_rig {
    test::flow_rig rig;
    test::recording_assets assets;

    attract_screen_rig() {
        rig.flow.assets = &assets;
        loaded_texture_set = texture_set_kind::none;
        rig.flow.now_ms = rig.services.clock_ms;
    }
    ~attract_screen_rig() {
        release_front_end_screens(rig.flow);
        loaded_texture_set = texture_set_kind::none;
    }
    std::size_t elements() const { return screen_elements().size(); }
};

TEST(attract_screens, a_picture_step_builds_once_and_goes_once) {
    for (std::int32_t step : {6, 7, 12, 16, 22, 27, 17, 30}) {
        attract_screen_rig r;
        show_attract_screen(r.rig.flow, step, true);
        const std::size_t built = r.elements();
        EXPECT_GT(built, 0u) << step;
        show_attract_screen(r.rig.flow, step, true);
        EXPECT_EQ(r.elements(), built) << step;
        EXPECT_EQ(r.rig.flow.state.attract.shown_step, step);
        show_attract_screen(r.rig.flow, step, false);
        EXPECT_EQ(r.elements(), 0u) << step;
        show_attract_screen(r.rig.flow, step, false);
        EXPECT_EQ(r.elements(), 0u) << step;
        EXPECT_EQ(r.rig.flow.state.attract.shown_step, attract_step_none);
    }
}

TEST(attract_screens, steps_without_a_screen_show_nothing_but_are_recorded) {
    for (std::int32_t step : {28, 31, 45}) {
        attract_screen_rig r;
        show_attract_screen(r.rig.flow, step, true);
        EXPECT_EQ(r.elements(), 0u) << step;
        EXPECT_EQ(r.rig.flow.state.attract.shown_step, step);
        show_attract_screen(r.rig.flow, step, false);
        EXPECT_EQ(r.rig.flow.state.attract.shown_step, attract_step_none);
    }
}

TEST(attract_screens, a_picture_folder_that_fails_leaves_the_step_empty) {
    attract_screen_rig r;
    r.assets.failing.insert("ATTRACT");
    show_attract_screen(r.rig.flow, 6, true);
    EXPECT_EQ(r.elements(), 0u);
    EXPECT_EQ(r.rig.flow.state.attract.shown_step, 6);
}

TEST(attract_screens, a_table_step_shows_its_tracks_table_once) {
    attract_screen_rig r;
    show_attract_screen(r.rig.flow, 11, true);  // track 3
    EXPECT_EQ(race_globals.selected_track.load(), 3);
    EXPECT_EQ(r.assets.loaded(), std::vector<std::string>{"HISCORE"});
    const std::size_t built = r.elements();
    EXPECT_GT(built, 0u);
    show_attract_screen(r.rig.flow, 11, true);
    EXPECT_EQ(r.elements(), built);
    show_attract_screen(r.rig.flow, 11, false);
    EXPECT_EQ(r.elements(), 0u);
}

TEST(attract_screens, taking_the_name_entry_down_arms_the_game_over_sounds) {
    attract_screen_rig r;
    r.rig.flow.state.name_entry.highlight = 3;
    show_attract_screen(r.rig.flow, 0, true);
    EXPECT_EQ(r.rig.flow.state.name_entry.highlight, 12);  // the entry starts afresh
    EXPECT_GE(r.elements(), 17u);
    r.rig.flow.now_ms += 500;
    show_attract_screen(r.rig.flow, 0, false);
    EXPECT_EQ(r.elements(), 0u);
    EXPECT_EQ(r.rig.flow.state.sound_timers.game_over_sound_ms, r.rig.flow.now_ms);
}

TEST(attract_music, resuming_plays_the_attract_tune_only_while_the_music_is_on) {
    for (std::uint8_t on : {1, 0}) {
        test::flow_rig rig;
        rig.flow.state.attract.music_on = on;
        rig.flow.state.attract.tune = 2;
        rig.clear_events();
        resume_attract_music(rig.flow);
        std::vector<test::recorded_sound> expected;
        if (on != 0) expected.push_back({'m', {2, 10}});
        EXPECT_EQ(rig.services.recorder.calls, expected);
    }
}

}  // namespace
}  // namespace tvl
