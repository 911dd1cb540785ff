/*
 * Checks the small overlays drawn over the frame and the numbers behind them: countdowns, music
 * fades, fast-time pages, cheat message, tune icon, version text, start prompt and HUD shift.
 * Timing rules are tested as pure functions at both sides of their limits, and the drawn result is
 * then read back from a recording overlay list. The tests that run the program's frame also write
 * to shared state such as render_refs, screen_feed, the sound calls, the car effects and the style
 * flags, and they put back what they changed there, so the order of tests does not matter for
 * those.
 */
#include "games/vennix/flow/frame_screens.h"

#include <gtest/gtest.h>

#include "audio/vennix/cue_rig.h"
#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/screen_feed.h"
#include "games/vennix/flow/vennix_flow_rig.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/flow/race_display_rig.h"
#include "games/vennix/flow/vennix_flow.h"
#include "runtime/overlay_draw_list.h"
#include "games/vennix/flow/world_effects.h"
#include "base/style_presets.h"
#include "games/vennix/flow/race_rig.h"
#include "games/vennix/race/car_effects.h"

namespace tvl {
namespace {

TEST(frame_screens, race_start_countdown_text_by_time_left) {
    struct row {
        std::int64_t remaining;
        const char* text;
    };
    // The number is the whole seconds left plus one: 15000 gives 16 and 14999 gives 15. Division
    // rounds toward zero, so -999 still counts as second 0 and shows 1, while -1000 gives 0 and
    // the text becomes two blanks. Small numbers are padded to two characters.
    const row rows[] = {{15000, "16"}, {14999, "15"}, {1, " 1"}, {0, " 1"}, {-999, " 1"},
                        {-1000, "  "}, {-1999, "  "}, {-2000, "  "}};
    for (const row& r : rows)
        EXPECT_EQ(race_start_countdown_text(race_start_countdown_second(r.remaining)), r.text) << r.remaining;
}

TEST(frame_screens, race_start_countdown_is_drawn_red_in_font_six) {
    test::race_display_rig rig;
    draw_race_start_countdown(rig.list, false, 15000);
    const auto glyphs = rig.items_of(rig.font_texture(test::sevenseg_font));
    // Two digits make exactly two glyphs, so this countdown has no shadow pass.
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_EQ(test::glyph_text(glyphs, rig.list.fonts.fonts()[test::sevenseg_font]), "16");
    // Colours hold alpha in the top byte and red in the lowest, so 0xff0000ff is opaque red.
    EXPECT_EQ(glyphs[0].vertices[0].colour, 0xff0000ffu);
    EXPECT_NEAR(test::centre_y(glyphs[0]), 56.25f, 0.5f);

    rig.list.items.clear();
    draw_race_start_countdown(rig.list, true, 5000);   // waiting: nothing
    // The limit of 15000 is inclusive: the call above drew at that value, and one millisecond more
    // draws nothing.
    draw_race_start_countdown(rig.list, false, 15001);  // too early: nothing
    EXPECT_TRUE(rig.list.items.empty());
}

TEST(frame_screens, music_fades_out_from_four_seconds) {
    using k = music_fade_request;
    struct row {
        bool waiting;
        std::int64_t remaining;
        bool music;
        float gain;
        k::kind_t kind;
        float rate;
    };
    // The fade-out rate is the present gain spread over the shown seconds. At 3999 the display
    // shows 4, so the rate is 1.0 / 4000 = 0.00025; at 500 it shows 1, so it is 0.5 / 1000 =
    // 0.0005. Once the time has run out or the gain is already 0, silence is requested instead of
    // a fade.
    const row rows[] = {
        {false, 4000, true, 1.0f, k::none, 0},           // shows 5
        {false, 3999, true, 1.0f, k::fade_out, -0.00025f},  // shows 4: fades over 4 s
        {false, 500, true, 0.5f, k::fade_out, -0.0005f},
        {false, -1500, true, 0.5f, k::silence, 0},       // run out
        {false, 500, true, 0.0f, k::silence, 0},
        {true, 500, true, 0.5f, k::fade_in, 0.0005f},    // waiting: fades back in
        {false, 20000, true, 1.0f, k::full, 0},
        {false, 500, false, 1.0f, k::none, 0},           // no music stream
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.remaining);
        const music_fade_request got = race_start_music_fade(r.waiting, r.remaining, r.music, r.gain);
        EXPECT_EQ(got.kind, r.kind);
        EXPECT_NEAR(got.rate_per_ms, r.rate, 1e-7);
    }
}

// The race start's frame carries its countdown's request out on the music
// fader: out from four seconds, back in while waiting, the row's level at
// full gain, and nothing while no stream is selected.
TEST(frame_screens, race_start_frame_drives_the_music_fader) {
    test::vennix_flow_rig r;
    test::cue_rig cue;
    r.services.layer = &cue.layer;
    vennix_sound_calls& calls = vennix_sound_call_state();
    // The sound call state outlives this test, so its music part is copied here and put back at
    // the end.
    const race_music_state kept = calls.music;
    race_globals.game_mode = 16;
    struct row {
        std::int32_t stream;
        std::int32_t waiting;
        std::int64_t remaining;
        float level;
        float rate;
        float level_after;
    };
    const row rows[] = {
        {1, 0, 3999, 1.0f, -1.0f / 4000.0f, 1.0f},  // shows 4: out over four seconds
        {1, 0, 10000, 1.0f, 0.0f, 1.0f},            // shows 11: left alone
        {1, 0, -1500, 0.5f, 0.0f, 0.0f},            // run out: silent at once
        {1, 1, 500, 0.5f, 0.5f / 1000.0f, 0.5f},    // waiting: back in over a second
        {0, 0, 3999, 1.0f, 0.0f, 1.0f},             // no stream selected
    };
    for (const row& w : rows) {
        SCOPED_TRACE(w.remaining);
        cue.layer.music.current_track = w.stream;
        screen_feed.waiting = w.waiting;
        calls.music.level = w.level;
        // The rate starts at 0 in each row; otherwise a fade left by the row before would look
        // like a request from this one.
        calls.music.fade_rate = 0.0f;
        // The remaining time goes in through the state timer, the same source the countdown uses,
        // before the frame is drawn.
        set_state_timer(r.flow, w.remaining);
        draw_frame_screens(r.flow);
        EXPECT_FLOAT_EQ(calls.music.fade_rate, w.rate);
        // Starting a fade changes the rate and leaves the level for later frames. Only the row
        // that has run out sets the level at once.
        EXPECT_EQ(calls.music.level, w.level_after);
    }
    screen_feed.waiting = 0;
    calls.music = kept;
}

TEST(frame_screens, radio_music_level_of_stream_by_row_and_radio_channel) {
    // The third row takes its expected value from radio_music_level itself, so it checks that the
    // channel is passed on, not the curve. Streams outside the table give 0 instead of reading
    // past it.
    const struct {
        std::int32_t stream;
        std::int32_t channel;
        std::uint16_t state;
        std::uint8_t want;
    } rows[] = {
        {1, 2, 16, 158},                            // "select" keeps its fixed level
        {2, 0, 16, 245},                            // track1 at full radio
        {2, 1, 16, radio_music_level(245, 1)},      // quieter channel
        {2, 2, 16, 0},                              // silent channel
        {2, 2, 0, 245},                             // the attract never scales
        {0, 0, 16, 0},                              // no stream
        {30, 0, 16, 0},                             // past the table
    };
    for (const auto& w : rows)
        EXPECT_EQ(radio_music_level_of_stream(w.stream, w.channel, w.state), w.want) << w.stream << " " << w.channel;
}

TEST(frame_screens, join_countdown_colours) {
    // Green holds down to 11, yellow from 10 to 6, and red begins at 5. The values sit on both
    // sides of each change.
    EXPECT_EQ(join_countdown_colour(12), 0xff00ff00u);
    EXPECT_EQ(join_countdown_colour(11), 0xff00ff00u);
    EXPECT_EQ(join_countdown_colour(10), 0xff00ffffu);
    EXPECT_EQ(join_countdown_colour(6), 0xff00ffffu);
    EXPECT_EQ(join_countdown_colour(5), 0xff0000ffu);

    test::race_display_rig rig;
    draw_join_countdown(rig.list, 12500);
    const auto glyphs = rig.items_of(rig.font_texture(test::sevenseg_font));
    ASSERT_EQ(glyphs.size(), 2u);
    // This countdown shows whole seconds without adding one, so 12500 reads 12; the race start
    // countdown would show 13 for the same time.
    EXPECT_EQ(test::glyph_text(glyphs, rig.list.fonts.fonts()[test::sevenseg_font]), "12");
    EXPECT_EQ(glyphs[0].vertices[0].colour, 0xff00ff00u);
}

TEST(frame_screens, page_buttons_wrap_tracks_and_toggle_variant) {
    constexpr std::uint64_t view1 = 1u << 5, view2 = 1u << 6, view3 = 1u << 7, zero = 1u << 29;
    struct row {
        fast_time_page before;
        std::uint64_t pressed;
        bool stepped;
        fast_time_page after;
    };
    // The fields are shown track, shown variant and saved variant. Stepping the track wraps
    // between 6 and 0 and copies the saved variant back into the shown one: {6, 1, 0} becomes {0,
    // 0, 0}. The view2 and zero buttons flip the variant and save it too, so it survives the next
    // step. A button without a meaning here returns false and leaves the page as it was.
    const row rows[] = {
        {{6, 1, 0}, view3, true, {0, 0, 0}},  // wraps forward, variant restored
        {{0, 0, 1}, view1, true, {6, 1, 1}},  // wraps back
        {{3, 0, 0}, view2, true, {3, 1, 1}},
        {{3, 1, 1}, zero, true, {3, 0, 0}},
        {{3, 0, 0}, view1 | view3, true, {4, 0, 0}},  // view3 wins
        {{3, 0, 0}, 1u << 10, false, {3, 0, 0}},
    };
    for (const row& r : rows) {
        fast_time_page page = r.before;
        EXPECT_EQ(step_fast_time_page(page, r.pressed), r.stepped);
        EXPECT_EQ(page.shown_track, r.after.shown_track);
        EXPECT_EQ(page.shown_variant, r.after.shown_variant);
        EXPECT_EQ(page.saved_variant, r.after.saved_variant);
    }
}

TEST(frame_screens, cheat_message_fades_then_is_dropped) {
    // The text stays full for 1500 ms after its stamp and then fades in a straight line over 1000
    // ms: 2000 ms after the stamp it stands at 0.5.
    EXPECT_FLOAT_EQ(cheat_text_fade(1000.0, 2500.0), 1.0f);
    EXPECT_FLOAT_EQ(cheat_text_fade(1000.0, 3000.0), 0.5f);
    EXPECT_FLOAT_EQ(cheat_text_fade(1000.0, 3500.0), 0.0f);

    test::race_display_rig rig;
    cheat_message message{1, "SECRET", 1000.0, true};
    draw_cheat_message(rig.list, message, 3000.0, true);
    const auto label = rig.items_of(rig.font_texture(12));
    ASSERT_FALSE(label.empty());
    // Shadow pass then main pass, half faded: alpha 127 in white, 40 in black.
    EXPECT_EQ(label.back().vertices[0].colour, 0x7fffffffu);
    EXPECT_EQ(label.front().vertices[0].colour, 0x28000000u);
    EXPECT_FALSE(rig.items_of(rig.font_texture(9)).empty());
    EXPECT_TRUE(message.present);

    rig.list.items.clear();
    // When the fade reaches 0, drawing also clears the message itself, so a caller sees present go
    // false without a separate step.
    draw_cheat_message(rig.list, message, 3500.0, true);
    EXPECT_TRUE(rig.list.items.empty());
    EXPECT_FALSE(message.present);
    EXPECT_TRUE(message.text.empty());
}

TEST(frame_screens, tune_icon_for_three_seconds_in_race_states) {
    test::race_display_rig rig;
    // The icon for channel 1 is read from this HUD slot. It needs a reference of its own so that
    // the check below can recognise it.
    race_display.hud_textures[18] = texture_ref{3, 1};
    struct row {
        std::uint16_t state;
        std::int64_t since;
        std::int32_t channel;
        bool drawn;
    };
    // Three seconds is an exclusive limit: 2999 ms still draws and 3000 does not. Channels 3 and
    // -1 have no icon and draw nothing even in a race state.
    const row rows[] = {{8, 0, 1, true},   {14, 2999, 1, true}, {8, 3000, 1, false},
                        {13, 0, 1, false}, {8, 0, 3, false},    {8, 0, -1, false}};
    for (const row& r : rows) {
        rig.list.items.clear();
        draw_tune_icon(rig.list, r.state, 10000 + r.since, r.channel, 10000);
        EXPECT_EQ(rig.list.items.size(), r.drawn ? 1u : 0u) << r.state << " " << r.since;
    }
    rig.list.items.clear();
    draw_tune_icon(rig.list, 8, 10000, 1, 10000);
    ASSERT_EQ(rig.list.items.size(), 1u);
    const overlay_item& icon = rig.list.items[0];
    EXPECT_EQ(icon.flags, 0x11);
    EXPECT_EQ(icon.texture, (texture_ref{3, 1}));
    // The icon is 32 units square: x from 8 to 40 and y from 36 to 68.
    EXPECT_EQ(icon.vertices[0].x, 8.0f);
    EXPECT_EQ(icon.vertices[3].x, 40.0f);
    EXPECT_EQ(icon.vertices[0].y, 68.0f);
    EXPECT_EQ(icon.vertices[1].y, 36.0f);
}

TEST(frame_screens, version_text_carries_the_build) {
    const std::string version = attract_version_text();
    // The prefix is seven characters with its space, so a size above 7 means that something
    // follows the number.
    EXPECT_EQ(version.rfind("v0.7.1 ", 0), 0u);
    EXPECT_GT(version.size(), 7u);
}

TEST(frame_screens, start_prompt_draws_two_lines) {
    struct row {
        bool original;
        std::size_t font;
        float first_y;
        float second_y;
    };
    // The rig has no picture for the newer font, so only the original style draws here.
    for (const row& r : {row{true, 12, 50.0f, 30.0f}}) {
        test::race_display_rig rig;
        draw_start_prompt(rig.list, r.original);
        const auto& glyphs = rig.list.items;
        ASSERT_FALSE(glyphs.empty()) << r.font;
        for (const overlay_item& g : glyphs) EXPECT_EQ(g.texture, rig.font_texture(r.font));
        // One glyph near each height is enough; the loop collects both lines without relying on
        // the order in which they were drawn.
        bool first = false, second = false;
        for (const overlay_item& g : glyphs) {
            first |= std::abs(test::centre_y(g) - r.first_y) < 1.0f;
            second |= std::abs(test::centre_y(g) - r.second_y) < 1.0f;
        }
        EXPECT_TRUE(first && second) << r.font;
    }
}

TEST(world_effects, hud_shift_follows_shake_only_in_race_states) {
    struct row {
        std::uint16_t state;
        bool on;
        float shake;
        float want;
    };
    // The shift is the shake divided by 6000, sign kept: -1200 gives -0.2. States 13 and 14 give 0
    // although the switch is on, and so does state 9 with the switch off.
    const row rows[] = {{8, true, 600.0f, 0.1f},  {9, true, -1200.0f, -0.2f}, {10, true, 6000.0f, 1.0f},
                        {13, true, 600.0f, 0.0f}, {14, true, 600.0f, 0.0f},   {9, false, 600.0f, 0.0f}};
    for (const row& r : rows) EXPECT_FLOAT_EQ(hud_shift_of(r.state, r.on, r.shake), r.want) << r.state;
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

// The fast-time pages through the program's frame: a demo race's page steps
// the shown track with view3 and keeps the step alive for three minutes.
TEST(frame_screens, page_buttons_in_the_frame_step_the_shown_track) {
    test::race_display_rig display;
    test::front_end_rig r;
    render_refs.overlay = &display.list;
    r.frame();
    // Track 3's demo race running, its step well inside its time.
    r.attract().step = 23;
    // Both step fields hold the same number, so the frame finds this step already under way and
    // does not begin it again.
    r.attract().entered_step = 23;
    r.flow.now_ms = r.services.now;
    set_state_timer(r.flow, 20000);
    r.players->shown_track = 6;
    // Bit 7 is view3. From track 6 the step wraps to track 0.
    r.frame(16, std::uint64_t{1} << 7);  // view3
    EXPECT_EQ(r.players->shown_track, 0u);
    // The timer held 20000 before the press. A value near 180000 shows that the press restarted
    // it, with a second allowed for the time the frame takes.
    EXPECT_GE(state_time_left(r.flow), 179000);
    EXPECT_FALSE(display.list.items.empty());
    render_refs.overlay = nullptr;
}

// "Dynamic HUD Movement": the frame's HUD shift follows the shake value the
// viewed car's wheels leave in the car effects, in a race.
TEST(world_effects, the_hud_moves_with_the_car_effects_shake_in_a_race) {
    // The active style flags are shared by the program, so the saved set is stored back at the
    // end.
    const style_flag_set saved = load_active_style_flags();
    style_flag_set styles = saved;
    styles[style_flag::hud_shake] = true;
    store_active_style_flags(styles);
    test::race_display_rig display;
    test::race_rig r;
    render_refs.overlay = &display.list;
    car_effects().camera_shake = 1200.0f;
    r.enter(vennix_state::racing, 60000);
    r.race_frame();
    EXPECT_FLOAT_EQ(display.list.hud_shift, 0.2f);
    // A second frame with no shake shows that the shift is worked out anew and does not keep its
    // last value. It also leaves the shared car effects at rest.
    car_effects().camera_shake = 0.0f;
    r.race_frame();
    EXPECT_FLOAT_EQ(display.list.hud_shift, 0.0f);
    render_refs.overlay = nullptr;
    store_active_style_flags(saved);
}

}  // namespace
}  // namespace tvl
