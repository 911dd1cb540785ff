#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "flow_rig.h"
#include "games/ostrel/flow/game_mode_tick.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/folders/recording_assets.h"
#include "games/ostrel/screens/attract_screens.h"
#include "games/ostrel/screens/attract_steps.h"
#include "games/ostrel/screens/front_end_screens.h"
#include "runtime/screen/screen_element_list.h"

namespace tvl {
namespace {

// The attract mode on the real attract screens, with a demo race that
// records its calls: "on <track> <sound>" when it was set up or ticked,
// "off <sound>". The movies and the other modes do nothing.
class walking_parts final : public flow_parts {
public:
    void run_track_select(ostrel_flow&) override {}
    void run_car_select(ostrel_flow&) override {}
    void run_preparing(ostrel_flow&) override {}
    void run_countdown(ostrel_flow&) override {}
    void run_race_start(ostrel_flow&) override {}
    void run_race(ostrel_flow&) override {}
    void attract_sequence(ostrel_flow& flow, std::int32_t step, bool show) override {
        show_attract_screen(flow, step, show);
        if (show) {
            shown.push_back({step, flow.now_ms});
        } else {
            // Nothing a step built outlives it.
            left_after_hide[step] = screen_elements().size();
        }
    }
    bool run_attract_demo_race(ostrel_flow& flow, bool on, bool with_sound, std::int32_t track) override {
        // A hide comes while its step is still the shown one.
        const std::int32_t step = on ? flow.state.attract.step : flow.state.attract.shown_step;
        calls[step].push_back(on ? fmt::format("on {:d} {:d}", track, with_sound) : fmt::format("off {:d}", with_sound));
        return true;
    }
    void play_attract_movie(ostrel_flow&, std::int32_t movie, bool) override { ++movie_frames[movie]; }
    void game_over_screen(ostrel_flow&, bool) override {}
    void show_logo_screen(ostrel_flow&) override {}
    void run_name_entry(ostrel_flow&) override {}
    void stop_race_engine_sounds(ostrel_flow&) override {}
    void release_race_scene(ostrel_flow&) override {}
    void run_live_effects(ostrel_flow&) override {}

    struct show {
        std::int32_t step;
        std::int64_t at_ms;
    };
    std::vector<show> shown;
    std::map<std::int32_t, std::size_t> left_after_hide;
    std::map<std::int32_t, std::vector<std::string>> calls;
    std::map<std::int32_t, int> movie_frames;
};

TEST(attract_walk, one_cycle_shows_every_step_for_its_time_with_its_race) {
    test::recording_flow_services services;
    walking_parts parts;
    high_score_book scores;
    test::recording_assets assets;
    ostrel_flow flow{services, parts, scores};
    test::flow_rig::reset_globals();
    loaded_texture_set = texture_set_kind::none;
    race_globals.timer.set(0, services.clock_ms);
    start_flow(flow, services.clock_ms);
    flow.assets = &assets;
    // The sequence wraps into cycle 0 at once: a cycle that skips nothing.
    flow.state.attract.step = 27;
    flow.state.attract.cycle = 255;

    // A game clock in 50 ms frames through a whole cycle and into the next.
    constexpr std::int64_t frame_ms = 50;
    for (int frame = 0; frame < 20000; ++frame) {
        services.clock_ms += frame_ms;
        game_mode_tick(flow);
        if (flow.state.attract.cycle == 1 && flow.state.attract.step == 2) break;
    }
    ASSERT_EQ(flow.state.attract.cycle, 1);

    // Steps 1..27 once (cycle 0 skips nothing, and step 20 comes well within
    // the session's first 900 s), then 1 and 2 of the next cycle.
    std::vector<std::int32_t> steps;
    for (const auto& s : parts.shown) steps.push_back(s.step);
    std::vector<std::int32_t> expected;
    for (std::int32_t s = 1; s <= 27; ++s) expected.push_back(s);
    expected.push_back(1);
    expected.push_back(2);
    ASSERT_EQ(steps, expected);
    for (std::size_t i = 0; i + 1 < parts.shown.size(); ++i) {
        const std::int32_t step = parts.shown[i].step;
        const std::int64_t stayed = parts.shown[i + 1].at_ms - parts.shown[i].at_ms;
        SCOPED_TRACE(fmt::format("step {} stayed {} ms", step, stayed));
        const std::int64_t seconds_ms = std::int64_t{attract_step_of(step).seconds} * 1000;
        EXPECT_GE(stayed, seconds_ms);
        EXPECT_LE(stayed, seconds_ms + 2 * frame_ms);
    }
    for (const auto& [step, left] : parts.left_after_hide) EXPECT_EQ(left, 0u) << "after step " << step;

    // The demo race: the tables set it up quietly on their track and end it
    // when they close; 21 and 26 start it with sound and end it with sound;
    // 9 and 24 start it quietly and leave it; every demo step ticks it each
    // frame; still pictures and movies never touch it.
    const std::map<std::int32_t, std::int32_t> table_tracks{{1, 0}, {3, 1}, {5, 2}, {11, 3}, {13, 4}, {15, 5}, {19, 6}};
    for (std::int32_t step = 1; step <= 27; ++step) {
        SCOPED_TRACE(step);
        const std::vector<std::string>& c = parts.calls[step];
        const attract_step_row row = attract_step_of(step);
        if (row.content != attract_content::demo_race) {
            EXPECT_TRUE(c.empty());
            continue;
        }
        ASSERT_GE(c.size(), 3u);
        std::string set_up;
        if (const auto t = table_tracks.find(step); t != table_tracks.end())
            set_up = fmt::format("on {:d} 0", t->second);
        else
            set_up = step == 21 || step == 26 ? "on -1 1" : "on -1 0";
        EXPECT_EQ(c.front(), set_up);
        const std::size_t ticks = std::count(c.begin(), c.end(), "on -1 1");
        EXPECT_GE(ticks, static_cast<std::size_t>(row.seconds * 1000 / frame_ms - 2));
        const std::size_t ends = std::count(c.begin(), c.end(), "off 0") + std::count(c.begin(), c.end(), "off 1");
        // Each hide of the step (the last shown step is still up).
        const auto hides = static_cast<std::size_t>(std::count(steps.begin(), steps.end() - 1, step));
        EXPECT_EQ(ends, step == 9 || step == 24 ? 0u : hides);
        if (step == 21 || step == 26) EXPECT_EQ(c.back(), "off 1");
    }
    // Movies play on their steps' frames only: five different ones.
    EXPECT_EQ(parts.movie_frames.size(), 5u);
    release_front_end_screens(flow);
    loaded_texture_set = texture_set_kind::none;
    test::flow_rig::reset_globals();
}

}  // namespace
}  // namespace tvl
