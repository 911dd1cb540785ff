// The start prompt's JOIN NOW element: shown while a linked cabinet is at
// track select, and when that join closes it stops the title tune that played
// for it, once.
#include <gtest/gtest.h>

#include "games/ostrel/folders/front_end_rig.h"
#include "games/ostrel/screens/prompt_screens.h"
#include "games/ostrel/sound/race_music.h"
#include "games/ostrel/sound/sound_recorder.h"
#include "runtime/game_clock.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen/texture_rig.h"

namespace tvl {
namespace {

screen_element* join_now() {
    for (const screen_element_ref& e : screen_elements().elements())
        if (e->name == "JOINNOW") return e.get();
    return nullptr;
}

std::size_t tune_stops(const test::sound_recorder& r) {
    std::size_t n = 0;
    for (const test::recorded_sound& c : r.calls) n += c.kind == 't' ? 1 : 0;
    return n;
}

// The waiting music sends to its own recorder, and its title tune is
// younger than its 3-second limit, so only the element can stop it here.
struct join_prompt_rig {
    test::front_end_rig fe;
    test::texture_rig textures{{{"START", 64, 16}, {"JOINNOW", 128, 32}, {"DIGIT6", 320, 38}}, 480.0f};
    test::sound_recorder music_output;
    ostrel_race_music& music = ostrel_race_music_state();
    ostrel_sound_output* saved_output = music.output;

    join_prompt_rig() {
        race_globals.game_mode = 0;
        music.output = &music_output;
        music.track_tune_time = game_time().now_ms.load();
        show_start_prompt(fe.flow(), nullptr, 0, true);
    }
    ~join_prompt_rig() {
        music.output = saved_output;
        music.title_tune_playing = 0;
        music.track_tune_time = 0;
        fe.stations().link_join_open = 0;
    }
    join_prompt_rig(const join_prompt_rig&) = delete;
    join_prompt_rig& operator=(const join_prompt_rig&) = delete;

    // Cabinet 1 reports game mode `mode` in a fresh status, or falls silent.
    void cabinet_reports(std::uint16_t mode, bool fresh) {
        fe.status.stations[1].countdown_ms = fresh ? 8000 : 0;
        ostrel_own_status own;
        own.game_mode = mode;
        write_own_status(fe.status.stations[1].status, own);
        fe.stations().publish_cabinet_status(fe.status);
    }
};

TEST(start_prompt, join_now_shows_while_a_cabinet_is_at_track_select_and_stops_the_title_tune_once_it_closes) {
    join_prompt_rig g;
    ASSERT_NE(join_now(), nullptr);
    g.cabinet_reports(4, true);
    g.music.title_tune_playing = 1;
    screen_elements().update();
    EXPECT_EQ(join_now()->hidden, 0);
    EXPECT_EQ(g.fe.stations().link_join_open.load(), 1);
    EXPECT_EQ(tune_stops(g.fe.base.services.recorder), 0u) << "open: the tune plays on";
    EXPECT_EQ(g.music.title_tune_playing, 1);

    struct row {
        const char* what;
        std::uint16_t mode;
        bool fresh;
    };
    for (const row r : {row{"the cabinet went on to car select", 6, true}, row{"the cabinet fell silent", 4, false}}) {
        SCOPED_TRACE(r.what);
        g.fe.base.services.recorder.calls.clear();
        g.music.title_tune_playing = 1;
        g.cabinet_reports(r.mode, r.fresh);
        screen_elements().update();
        EXPECT_NE(join_now()->hidden, 0);
        EXPECT_EQ(g.fe.stations().link_join_open.load(), 0);
        EXPECT_EQ(tune_stops(g.fe.base.services.recorder), 1u);
        EXPECT_EQ(g.music.title_tune_playing, 0);
        screen_elements().update();
        EXPECT_EQ(tune_stops(g.fe.base.services.recorder), 1u) << "stopped once";
    }

    // Closed with no title tune playing: nothing to stop.
    g.fe.base.services.recorder.calls.clear();
    screen_elements().update();
    EXPECT_EQ(tune_stops(g.fe.base.services.recorder), 0u);
}

}  // namespace
}  // namespace tvl
