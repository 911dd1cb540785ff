/*
 * Drives the attract mode's numbered steps through show_attract_screen and checks what each step
 * builds, asks for and takes down. A case makes a rig, shows a step with true, inspects the
 * elements, texts, folders or demo events, and takes it down with false. Screen elements, overlay
 * texts, fog and the loaded texture set live outside the rig, so its destructor releases the
 * front-end screens and leaves no texture set marked as loaded. The credit tests cover a text
 * block that is unmasked just for the length of a callback.
 */
#include "games/ostrel/screens/attract_screens.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/version.h"

#include "games/ostrel/flow/flow_modes.h"
#include "games/ostrel/flow/flow_rig.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/folders/recording_assets.h"
#include "games/ostrel/hud/hud_rig.h"
#include "games/ostrel/screens/credits_page.h"
#include "games/ostrel/screens/overlay_text.h"
#include "runtime/fog_state.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_areas.h"
#include "runtime/screen/texture_rig.h"
#include "games/ostrel/flow/name_entry.h"

namespace tvl {
namespace {

// The flow holds a pointer to assets, so the two belong in one object that stays where it is. The
// destructor body runs before either member is destroyed, which lets the release still use both.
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

// Showing and hiding must both bear repetition: a second show adds no elements, and a second hide
// finds nothing left to take down. The first show supplies the reference count, so no number per
// step is written here.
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
        // shown_step is kept even where nothing is drawn, so it tells which step is up, not
        // whether a screen exists.
        EXPECT_EQ(r.rig.flow.state.attract.shown_step, step);
        show_attract_screen(r.rig.flow, step, false);
        EXPECT_EQ(r.rig.flow.state.attract.shown_step, attract_step_none);
    }
}

TEST(attract_screens, a_picture_folder_that_fails_leaves_the_step_empty) {
    attract_screen_rig r;
    // The ATTRACT folder is made to fail. The failure must not escape the call, and the step still
    // counts as shown although it has no elements.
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
    // Time moves on between showing and hiding to tell the two moments apart: the timer takes the
    // moment of taking down, not that of showing.
    r.rig.flow.now_ms += 500;
    show_attract_screen(r.rig.flow, 0, false);
    EXPECT_EQ(r.elements(), 0u);
    EXPECT_EQ(r.rig.flow.state.sound_timers.game_over_sound_ms, r.rig.flow.now_ms);
}

TEST(attract_screens, the_name_entry_writes_the_time_the_rank_and_the_letter_strip) {
    struct row {
        std::uint32_t time_ms;
        std::int16_t position;
        std::string time;
        std::string rank;
    };
    // 599999 ms is the last time below ten minutes and 600000 ms the first that would need a
    // second minute digit; both have to fill the same seven characters. Positions count from 0, so
    // 9 and 0 are ranks 10 and 1, padded to three.
    for (const row& c : {row{599999, 9, "9:59.99", " 10"}, row{600000, 0, "9:99.99", "  1"}}) {
        SCOPED_TRACE(c.time);
        attract_screen_rig r;
        test::texture_rig fonts{{{"FONT1", 256, 64}}, 480.0f};
        // classic_area is global and the layout call changes it, so it is kept and put back at the
        // end. The new area is 480 * 4 / 3 = 640 pixels wide, which leaves (800 - 640) / 2 = 80 on
        // either side.
        const screen_area saved = classic_area;
        test::lay_out_window(800.0f, 480.0f);  // the 4:3 area 80 pixels in
        const screen_area& a = classic_area;
        r.rig.scores.last_race_time = c.time_ms;
        r.rig.scores.last_position = c.position;
        show_attract_screen(r.rig.flow, 0, true);
        // The time, the rank (three characters) and the 41 letters, one entry
        // per character.
        const std::vector<screen_element_ref>& glyphs = overlay_texts().entries;
        ASSERT_EQ(glyphs.size(), 7u + 3u + name_charset.size());
        ASSERT_TRUE(glyphs[0]);
        EXPECT_FLOAT_EQ(glyphs[0]->x, std::lround(a.left + 170 * a.scale_x));
        EXPECT_FLOAT_EQ(glyphs[0]->y, std::lround(a.top + 90 * a.scale_y));
        // Index 9 is the third rank character: the time takes entries 0 to 6, the rank 7 to 9, and
        // the letters start at 10.
        const screen_element_ref& rank_last = glyphs[9];
        ASSERT_TRUE(rank_last);
        EXPECT_GT(rank_last->x, a.left + 30 * a.scale_x) << "the rank's last digit stands right of its start";
        EXPECT_LT(rank_last->x, glyphs[0]->x);
        // The strip, once its letters have placed themselves: letter i a
        // letter's width (32 units) from its neighbour, the highlighted 'M'
        // (12) in the middle of the nine shown, each with its index.
        update_screen_elements();
        for (std::size_t i = 0; i < name_charset.size(); ++i) {
            SCOPED_TRACE(i);
            const screen_element_ref& letter = glyphs[10 + i];
            ASSERT_TRUE(letter);
            EXPECT_EQ(letter->parameters[0], static_cast<std::int64_t>(i));
            // Letter 12 stands on the centre; letter 13 is 32 units right of it and letter 0 is 12
            // * 32 = 384 units left. Four letters stay visible on each side of the highlight,
            // which gives 8 to 16.
            EXPECT_NEAR(letter->x, a.centre_x + 32.0f * a.scale_x * (static_cast<float>(i) - 12.0f), 0.5f);
            EXPECT_FLOAT_EQ(letter->y, std::lround(a.centre_y + 23 * a.scale_y));
            EXPECT_EQ(letter->hidden, i >= 8 && i <= 16 ? 0 : 1);
        }
        EXPECT_FLOAT_EQ(glyphs[10 + 12]->height, 2.0f * glyphs[10 + 13]->height) << "'M' and 'N' share a size";
        show_attract_screen(r.rig.flow, 0, false);
        EXPECT_TRUE(overlay_texts().entries.empty());
        classic_area = saved;
    }
}

TEST(attract_screens, demo_race_screens_ask_for_their_race_and_build_nothing_without_it) {
    // Step, what the demo race is asked on showing and on hiding, whether a
    // group is built over it, whether hiding ends the race when nothing was
    // built, whether the group is built without the race (the name entry's:
    // the player still types the name on it).
    struct row {
        std::int32_t step;
        std::string shown;
        std::string hidden;
        bool builds;
        bool ends_unbuilt;
        bool builds_alone = false;
    };
    for (const row& c : {row{9, "demo -1 quiet", "", true, false}, row{24, "demo -1 quiet", "", true, false},
                         row{21, "demo -1", "demo off", false, true}, row{26, "demo -1", "demo off", false, true},
                         row{0, "demo 4 quiet", "demo off quiet", true, true, true},
                         row{5, "demo 2 quiet", "demo off quiet", true, false}}) {
        SCOPED_TRACE(c.step);
        for (const bool loads : {true, false}) {
            attract_screen_rig r;
            // Step 0 takes its demo race from the selected track, hence "demo 4"; step 5 asks for
            // 2 although 4 is selected.
            race_globals.selected_track = 4;
            r.rig.parts.demo_loads = loads;
            r.rig.flow.state.attract.demo_race_prepared = 1;
            show_attract_screen(r.rig.flow, c.step, true);
            // Every call forgets the race that ran before.
            EXPECT_EQ(r.rig.flow.state.attract.demo_race_prepared, 0);
            const auto& events = r.rig.parts.events;
            EXPECT_EQ(std::count(events.begin(), events.end(), c.shown), 1);
            // Without the race, steps 5, 9 and 24 build nothing while step 0 still builds; steps
            // 21 and 26 build nothing either way.
            EXPECT_EQ(r.elements() > 0, c.builds && (loads || c.builds_alone));
            r.rig.parts.events.clear();
            show_attract_screen(r.rig.flow, c.step, false);
            EXPECT_EQ(r.elements(), 0u);
            // Steps 9 and 24 leave their race running; a table only ends what it built.
            const bool ends = !c.hidden.empty() && (loads || c.ends_unbuilt);
            // For step 5 the expected count is 1 with a race and 0 without; for steps 21 and 26 it
            // is 1 both times.
            EXPECT_EQ(std::count(r.rig.parts.events.begin(), r.rig.parts.events.end(), c.hidden), ends ? 1 : 0)
                << loads;
        }
    }
}

TEST(attract_screens, the_winner_picture_hides_itself_and_the_version_line_is_written) {
    attract_screen_rig r;
    show_attract_screen(r.rig.flow, 9, true);
    EXPECT_EQ(loaded_texture_set, texture_set_kind::high_score);
    EXPECT_NEAR(fog.fade_level, 120.0f / 255.0f, 1e-6f);
    screen_element_ref picture = r.rig.flow.screens.attract_group;
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->name, "WINRACE");
    // Hidden from its first update on, and it stays so.
    EXPECT_EQ(picture->hidden, 1);
    update_screen_elements();
    EXPECT_EQ(picture->hidden, 1);
    // One queued character per letter of "VERSION 0.7.1 <build>".
    const std::string line = fmt::format("VERSION {} {}", version_number, build_id());
    EXPECT_EQ(overlay_texts().count, line.size());
    show_attract_screen(r.rig.flow, 9, false);
    EXPECT_EQ(overlay_texts().count, 0u);
}

TEST(credits_page, the_lines_are_plain_only_while_they_are_used) {
    credit_block block;
    // Searches the full length of the raw bytes, so a zero byte in the block does not cut the
    // search short.
    const auto contains = [](const credit_block::bytes& b, std::string_view text) {
        return std::string_view(b.data(), b.size()).find(text) != std::string_view::npos;
    };
    EXPECT_TRUE(block.masked());
    EXPECT_FALSE(contains(block.stored(), "TARVOLT"));
    // A copy of the masked bytes, to show that masking again restores exactly the same content.
    const credit_block::bytes before = block.stored();
    // Lines are copied into strings because the views are made for the callback, and the block is
    // masked again once it returns.
    std::vector<std::string> seen;
    block.with_lines([&](const std::vector<std::string_view>& lines) {
        EXPECT_FALSE(block.masked());
        EXPECT_TRUE(contains(block.stored(), "TARVOLT"));
        for (std::string_view l : lines) seen.emplace_back(l);
    });
    ASSERT_EQ(seen.size(), credit_line_count);
    EXPECT_EQ(seen.front(), "TARVOLT");
    for (const std::string& l : seen) EXPECT_FALSE(l.empty());
    EXPECT_TRUE(block.masked());
    EXPECT_EQ(block.stored(), before);
    // A failure while the lines are out masks them again all the same.
    EXPECT_THROW(block.with_lines([](const auto&) { throw std::runtime_error("queue"); }), std::runtime_error);
    EXPECT_TRUE(block.masked());
    EXPECT_EQ(block.stored(), before);
}

TEST(attract_screens, the_credits_page_queues_the_version_and_the_seven_lines) {
    attract_screen_rig r;
    std::size_t letters = 0;
    credits().with_lines([&letters](const std::vector<std::string_view>& lines) {
        for (std::string_view l : lines) letters += l.size();
    });
    show_attract_screen(r.rig.flow, 24, true);
    ASSERT_TRUE(r.rig.flow.screens.attract_group);
    EXPECT_EQ(r.rig.flow.screens.attract_group->name, "BLACK2");
    EXPECT_EQ(r.rig.flow.screens.attract_group->transparency, 255);
    EXPECT_TRUE(credits().masked());
    // The count starts again with each group of lines: the last group is
    // the seventh line alone.
    std::string seventh;
    // at(6) throws if there are fewer than seven lines, and the assignment copies the text before
    // the block is masked again.
    credits().with_lines([&seventh](const std::vector<std::string_view>& lines) { seventh = lines.at(6); });
    EXPECT_EQ(overlay_texts().count, seventh.size());
    // entries keeps growing over the groups while count restarts, so it holds the letters of all
    // seven lines plus the version line and must exceed their sum.
    EXPECT_GT(overlay_texts().entries.size(), letters);
}

TEST(attract_music, resuming_plays_the_attract_tune_only_while_the_music_is_on) {
    for (std::uint8_t on : {1, 0}) {
        test::flow_rig rig;
        rig.flow.state.attract.music_on = on;
        rig.flow.state.attract.tune = 2;
        // Sounds from setting the rig up are dropped, as the whole call list is compared: with the
        // music off it must be empty.
        rig.clear_events();
        resume_attract_music(rig.flow);
        std::vector<test::recorded_sound> expected;
        if (on != 0) expected.push_back({'m', {2, 10}});
        EXPECT_EQ(rig.services.recorder.calls, expected);
    }
}

}  // namespace
}  // namespace tvl
