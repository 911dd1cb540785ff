#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"
#include "runtime/screen/countdown_display.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen/texture_rig.h"
#include "runtime/screen_areas.h"

namespace tvl {
namespace {

using test::texture_rig;

// Writes down every cue in order: "d3" a digit's sound, "o3+" / "o3-" the
// opening frame with and without a fresh 3.
class cue_recorder final : public countdown_cues {
public:
    void digit_shown(std::int32_t state) override { log.push_back("d" + std::to_string(state)); }
    void countdown_opened(std::int32_t state, bool fresh_three) override {
        log.push_back("o" + std::to_string(state) + (fresh_three ? "+" : "-"));
    }
    std::vector<std::string> log;
};

// The three digits in a rig with a 4:3 area of fractional scale, a clock the
// test sets by hand and a recorder as the running game's cues.
class countdown_display_test : public ::testing::Test {
protected:
    void SetUp() override {
        saved_area_ = classic_area;
        classic_area.centre_x = 400.5f;
        classic_area.centre_y = 300.75f;
        classic_area.scale_x = 1.3f;
        classic_area.scale_y = 1.7f;
        set_countdown_cues(&cues);
        clock.session_ms = 1000.0;
    }
    void TearDown() override {
        release_countdown();
        show_countdown(false, clock);
        set_countdown_cues(nullptr);
        race_globals.countdown_seconds = 0;
        countdown_started() = {};
        classic_area = saved_area_;
    }

    // The name of each listed element, in list order.
    static std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (const screen_element_ref& e : screen_elements().elements()) names.push_back(e->name);
        return names;
    }

    void frame(double ms, std::int32_t seconds, bool on = true) {
        clock.session_ms = ms;
        race_globals.countdown_seconds = seconds;
        show_countdown(on, clock);
    }

    texture_rig rig{{{"COUNTDOWN1", 64, 128}, {"COUNTDOWN2", 64, 128}, {"COUNTDOWN3", 64, 128}}};
    test::fake_time source;
    game_clock clock{source};
    cue_recorder cues;

private:
    screen_area saved_area_;
};

TEST_F(countdown_display_test, each_digit_sounds_once_and_replaces_the_last) {
    struct row {
        double ms;
        std::int32_t seconds;
        std::vector<std::string> shown;
        std::vector<std::string> cues;  // the whole log so far
    };
    const std::vector<row> rows = {
        {1000, 3, {"COUNTDOWN3"}, {"d3", "o3+"}},
        {1100, 3, {"COUNTDOWN3"}, {"d3", "o3+"}},
        {1500, 3, {"COUNTDOWN3"}, {"d3", "o3+"}},
        {2000, 2, {"COUNTDOWN2"}, {"d3", "o3+", "d2"}},
        {2400, 2, {"COUNTDOWN2"}, {"d3", "o3+", "d2"}},
        {3000, 1, {"COUNTDOWN1"}, {"d3", "o3+", "d2", "d1"}},
        {3050, 1, {"COUNTDOWN1"}, {"d3", "o3+", "d2", "d1"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.ms);
        frame(r.ms, r.seconds);
        EXPECT_EQ(listed(), r.shown);
        EXPECT_EQ(cues.log, r.cues);
        EXPECT_EQ(countdown_sound_state(), r.seconds);
    }
    EXPECT_EQ(countdown_started().started, 1);
    EXPECT_EQ(countdown_started().start_ms, 1000.0);
}

TEST_F(countdown_display_test, a_long_state_restarts_its_zoom_without_sounding_again) {
    frame(1000, 3);
    const std::weak_ptr<screen_element> first = screen_elements().elements().at(0);
    // Grow 5, hold 45, shrink 2 steps at 45 a second: over after 1156 ms.
    frame(1000 + 1100, 3);
    EXPECT_EQ(screen_elements().elements().at(0), first.lock());
    frame(1000 + 1160, 3);
    ASSERT_EQ(listed(), std::vector<std::string>{"COUNTDOWN3"});
    EXPECT_TRUE(first.expired());
    // The new zoom starts small again from this frame.
    EXPECT_EQ(screen_elements().elements().at(0)->width, 0.0f);
    EXPECT_EQ(cues.log, (std::vector<std::string>{"d3", "o3+"}));
    EXPECT_EQ(countdown_started().start_ms, 1000.0);
}

TEST_F(countdown_display_test, full_size_digit_sits_in_the_middle_of_the_area) {
    frame(1000, 2);
    // Well inside the hold: full size (the blink may hide it, the size stays).
    // The zoom draws the step its previous tick reached, so two frames.
    frame(1000 + 5 / 0.045 + 1, 2);
    frame(1000 + 5 / 0.045 + 20, 2);
    const screen_element_ref e = screen_elements().elements().at(0);
    const float width = std::trunc(64.0f * 1.3f);    // 83
    const float height = std::trunc(128.0f * 1.7f);  // 217
    EXPECT_EQ(e->width, width);
    EXPECT_EQ(e->height, height);
    EXPECT_EQ(e->x, std::trunc(400.5f - 32.0f * 1.3f));
    EXPECT_EQ(e->y, std::trunc(300.75f - 64.0f * 1.7f));
    EXPECT_EQ(e->parameters[0], 2);
}

TEST_F(countdown_display_test, off_takes_the_digit_down_and_a_new_countdown_sounds_again) {
    frame(1000, 3);
    frame(2000, 2);
    frame(2100, 0, false);
    EXPECT_TRUE(screen_elements().empty());
    EXPECT_EQ(countdown_sound_state(), -1);
    frame(5000, 3);
    EXPECT_EQ(listed(), std::vector<std::string>{"COUNTDOWN3"});
    EXPECT_EQ(cues.log, (std::vector<std::string>{"d3", "o3+", "d2", "d3", "o3+"}));
    EXPECT_EQ(countdown_started().start_ms, 5000.0);
}

TEST_F(countdown_display_test, off_without_a_countdown_only_forgets_the_sound) {
    frame(1000, 2);
    release_countdown();  // as a session teardown would
    EXPECT_TRUE(screen_elements().empty());
    EXPECT_EQ(countdown_sound_state(), 2);
    frame(1100, 0, false);
    EXPECT_TRUE(screen_elements().empty());
    EXPECT_EQ(countdown_sound_state(), -1);
    EXPECT_EQ(cues.log, (std::vector<std::string>{"d2", "o2-"}));
}

TEST_F(countdown_display_test, an_opening_on_an_already_sounded_three_is_not_fresh) {
    frame(1000, 3);
    // The record is gone but the sound state stays (no call with off).
    release_countdown();
    frame(1200, 3);
    EXPECT_EQ(cues.log, (std::vector<std::string>{"d3", "o3+", "o3-"}));
}

TEST_F(countdown_display_test, numbers_without_a_picture_show_nothing) {
    for (std::int32_t seconds : {0, -1, 4, 100, INT32_MIN}) {
        SCOPED_TRACE(seconds);
        frame(1000, seconds);
        EXPECT_TRUE(screen_elements().empty());
        EXPECT_TRUE(cues.log.empty());
        EXPECT_EQ(countdown_started().started, 0);
    }
    // A stray number in the middle of a countdown keeps the digit up.
    frame(1000, 2);
    frame(1100, 7);
    EXPECT_EQ(listed(), std::vector<std::string>{"COUNTDOWN2"});
}

TEST_F(countdown_display_test, without_cues_the_digits_show_silently) {
    set_countdown_cues(nullptr);
    frame(1000, 3);
    frame(2000, 2);
    EXPECT_EQ(listed(), std::vector<std::string>{"COUNTDOWN2"});
    EXPECT_TRUE(cues.log.empty());
    EXPECT_EQ(countdown_sound_state(), 2);
}

}  // namespace
}  // namespace tvl
