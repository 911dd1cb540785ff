/*
 * Checks what the race start screen shows while players gather: the roster of linked stations, the
 * banner, the option icons, the plates and the loading backdrop. Most tests call one pure helper
 * over a table of rows, or draw into a recording overlay list and pick the quads out by texture,
 * colour and position. Two tests go through the frame's own drawing calls instead; they reach the
 * list through the shared render_refs.overlay pointer, which they set before drawing and clear
 * before the list is destroyed.
 */
#include "games/vennix/flow/frame_screens_race_start.h"

#include <gtest/gtest.h>

#include "games/vennix/cars/car_paint_palette.h"
#include "games/vennix/flow/frame_screens.h"
#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/front_end_rig.h"
#include "games/vennix/flow/front_end_state.h"
#include "games/vennix/flow/program_movies.h"
#include "games/vennix/flow/race_display_rig.h"
#include "games/vennix/players/player_table.h"
#include "runtime/overlay_quads.h"
#include "runtime/text/message_table.h"

namespace tvl {
namespace {

constexpr std::uint16_t solo = 0x08;
constexpr std::uint16_t confirmed = 0x20;

// Car 2 and paint 1 are fixed here, so the colour test can expect car_paint_colour(2, 1). The
// default track of -1 stands for a station that has not chosen one.
start_roster_station station(std::uint16_t mode, std::uint16_t flags = 0, std::int8_t track = -1) {
    start_roster_station s;
    s.present = true;
    s.mode = mode;
    s.flags = flags;
    s.chosen_track = track;
    s.car = 2;
    s.paint = 1;
    return s;
}

TEST(race_start_roster, what_each_station_shows) {
    struct row {
        const char* what;
        start_roster_station own;
        start_roster_station other;
        bool bar, number;
        start_row shown;
    };
    start_roster_station absent;
    // The roster is on track 3. A racer with track 3 or with -1 gets the racer row, while one on
    // track 5 keeps its bar and number but loses the row. The solo flag on the other station takes
    // away its bar and row, and on our own station it hides the other one completely.
    const row rows[] = {
        {"own solo hides the others", station(16, solo), station(6), false, false, start_row::none},
        {"a linked racer on our track", station(16), station(16, confirmed, 3), true, true, start_row::racer},
        {"a racer of no track yet", station(16), station(6), true, true, start_row::racer},
        {"a racer of another track", station(16), station(16, 0, 5), true, true, start_row::none},
        {"a solo racer: number only", station(16), station(16, solo, 3), false, true, start_row::none},
        {"entering info", station(16), station(5), true, true, start_row::entering_info},
        {"playing", station(16), station(8), true, true, start_row::playing},
        {"available in the attract", station(16), station(0), true, true, start_row::available},
        {"available after a race", station(16), station(11), true, true, start_row::available},
        {"a mode of no row", station(16), station(7), true, true, start_row::none},
        {"absent", station(16), absent, false, false, start_row::none},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        start_roster roster;
        roster.track = 3;
        roster.stations[0] = r.own;
        roster.stations[2] = r.other;
        const start_station_view own = start_station_view_of(roster, 0);
        // Our own station keeps its bar, number and racer row in each case, whatever the other
        // station does.
        EXPECT_TRUE(own.bar && own.number);
        EXPECT_EQ(own.row, start_row::racer);
        const start_station_view other = start_station_view_of(roster, 2);
        EXPECT_EQ(other.bar, r.bar);
        EXPECT_EQ(other.number, r.number);
        EXPECT_EQ(other.row, r.shown);
    }
}

TEST(race_start_roster, bar_colours_by_mode) {
    start_roster_station s = station(4);
    EXPECT_EQ(start_bar_colour(s), 0xffffffffu);
    for (std::uint16_t mode : {6, 12, 16}) {
        s.mode = mode;
        EXPECT_EQ(start_bar_colour(s), car_paint_colour(2, 1)) << mode;
    }
    // The mode is still 16 from the end of the loop, so the paint colour is looked up and an
    // unknown car type falls back to green.
    s.car = 11;  // no such car type
    EXPECT_EQ(start_bar_colour(s), 0xff00ff00u);
    // A mode outside the coloured ones gives black before the car matters: car 11 is still set
    // here and does not turn the bar green.
    s.mode = 7;
    EXPECT_EQ(start_bar_colour(s), 0xff000000u);
}

// A solo race start (link mask 1): one bar, the number "1" and this
// station's name on its line.
TEST(race_start_roster, a_solo_start_draws_one_bar_one_number_and_this_stations_row) {
    test::race_display_rig rig;
    start_roster roster;
    roster.track = 2;
    roster.stations[0] = station(16, solo | confirmed, 2);
    // The name is five characters long and ends in a zero byte. The text read back below must be
    // the four letters alone.
    roster.stations[0].name = std::string("ALMA\0", 5);
    roster.stations[3] = station(6);  // left out: this race is solo
    int stats_blocks = 0;
    option_icon_state icons;
    // The callback gets the station index and the vertical offset of its row. One call with 0 and
    // 0.0 proves that station 3 was skipped and that the first row is not shifted.
    draw_race_start_roster(rig.list, selection_textures{}, icons, roster, 0,
                           [&](std::size_t k, float dy) {
                               EXPECT_EQ(k, 0u);
                               EXPECT_EQ(dy, 0.0f);
                               ++stats_blocks;
                           });
    EXPECT_EQ(stats_blocks, 1);

    std::vector<overlay_item> bars;
    // Other quads may share the plain texture, so a bar is recognised by its span from x 20 to x
    // 620.
    for (const overlay_item& item : rig.items_of(plain_texture))
        if (item.vertices[0].x == 20.0f && item.vertices[2].x == 620.0f) bars.push_back(item);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].vertices[0].y, 390.0f);
    EXPECT_EQ(bars[0].vertices[1].y, 358.0f);
    // Vertex 0 is on the left edge and vertex 3 on the right, so the bar fades from alpha 0xb0 to
    // 0x1f across the screen.
    EXPECT_EQ(test::alpha_of(bars[0].vertices[0].colour), 0xb0u);
    EXPECT_EQ(test::alpha_of(bars[0].vertices[3].colour), 0x1fu);

    // The number in font 5 (shadow, then white) and the name in font 12.
    const auto numbers = rig.items_of(rig.font_texture(test::digit8_font));
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(test::glyph_text({numbers[1]}, rig.list.fonts.fonts()[test::digit8_font]), "1");
    EXPECT_NEAR(test::centre_y(numbers[1]), 375.0f, 0.5f);
    std::vector<overlay_item> name;
    // The colour test drops the shadow pass and the height test drops text on other lines, which
    // leaves the white glyphs of the name.
    for (const overlay_item& g : rig.items_of(rig.font_texture(12)))
        if (g.vertices[0].colour == 0xffffffffu && std::abs(test::centre_y(g) - 375.0f) < 0.5f) name.push_back(g);
    EXPECT_EQ(test::glyph_text(name, rig.list.fonts.fonts()[12]), "ALMA");
}

// This cabinet's row shows the race options the front end keeps for the
// race: options at their defaults only once the selection has shown its
// icons; others always.
TEST(race_start_roster, this_cabinets_option_icons_are_the_front_ends_options) {
    struct row {
        const char* what;
        race_options options;
        bool shown_before;
        std::vector<std::size_t> icons;  // select texture indices drawn
    };
    // Three icons come from three options. The last field picks 73, 74 or 75 for 0, 1 or 2;
    // catch-up picks 76 when on and 77 when off; drones pick 78 when on and 79 when off. So
    // {false, true, 2} gives 75, 76 and 79.
    const row rows[] = {
        {"the defaults", {true, true, 1}, false, {}},
        {"the defaults, once shown", {true, true, 1}, true, {74, 76, 78}},
        {"drones off, catch-up on, heavy feedback", {false, true, 2}, false, {75, 76, 79}},
        {"catch-up off, light feedback", {true, false, 0}, false, {73, 77, 78}},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        test::race_display_rig display;
        test::front_end_rig r;
        // The shared pointer refers to a list that lives for one pass of the loop, so it has to be
        // cleared at the end of the pass.
        render_refs.overlay = &display.list;
        // A distinct reference for each select texture lets the search below tell which icon was
        // drawn.
        for (std::size_t i = 0; i < r.flow.state.textures.select.size(); ++i)
            r.flow.state.textures.select[i] = texture_ref{7, static_cast<std::int32_t>(i)};
        r.fe().solo = true;
        r.fe().chosen_track = 0;
        r.fe().options = c.options;
        // The options go in before this call, since the drawing is expected to show the mirrored
        // values.
        mirror_race_options(r.flow);
        r.flow.state.screen.option_icons.shown = c.shown_before;
        race_globals.game_mode = state_word(vennix_state::race_start);
        r.flow.now_ms = r.services.now;
        draw_frame_screens(r.flow);
        std::vector<std::size_t> drawn;
        for (std::size_t i = 73; i <= 79; ++i)
            if (!display.items_of(r.flow.state.textures.select[i]).empty()) drawn.push_back(i);
        EXPECT_EQ(drawn, c.icons);
        render_refs.overlay = nullptr;
    }
}

TEST(race_start_banner, line_and_colour_by_counters) {
    struct row {
        std::int32_t choosing, waiting, available;
        bool solo;
        std::string text;
        std::uint32_t colour;
        bool cycle;
    };
    // Expected wording is read from the message table by id, so a change of text there does not
    // break the rows.
    const auto m = [](std::uint32_t id) { return std::string(message_text(id).text); };
    // The counters have a fixed priority: choosing, then waiting, then available. The first row
    // has all three above zero and shows the choosing line. Messages 60 and 63 serve a count of
    // one, 61 and 64 larger counts. With solo set, two available stations produce an empty line
    // that still cycles.
    const row rows[] = {
        {1, 1, 3, false, "1 " + m(60) + "\n", 0xff0000ffu, false},
        {3, 0, 0, false, "3 " + m(61) + "\n", 0xff0000ffu, false},
        {0, 1, 3, false, m(62), 0xffff0000u, false},
        {0, 0, 1, false, "1 " + m(63) + "\n", 0, true},
        {0, 0, 2, false, "2 " + m(64) + "\n", 0, true},
        {0, 0, 2, true, "", 0, true},
        {0, 0, 0, true, m(65), 0xff00ffffu, false},
    };
    for (const row& r : rows) {
        const start_banner b = race_start_banner(r.choosing, r.waiting, r.available, r.solo);
        EXPECT_EQ(b.text, r.text) << r.choosing << r.waiting << r.available;
        // A cycling banner has no fixed colour to compare; the 0 in those rows is not an expected
        // value.
        if (!r.cycle) EXPECT_EQ(b.colour, r.colour) << r.text;
        EXPECT_EQ(b.cycle, r.cycle) << r.text;
    }
}

TEST(race_start_plates, free_game_time_and_plate_names) {
    struct row {
        std::uint32_t percentage;
        std::int32_t threshold;
        std::uint32_t laps;
        std::int32_t time;
    };
    // The threshold counts for three laps and scales with the lap count: 90000 * 5 / 3 is 150000.
    // The division drops the fraction, so a threshold of 1 over two laps gives 0. A percentage of
    // 0 or a lap count of 0 gives 0, and a negative threshold keeps its sign.
    const row rows[] = {{15, 90000, 3, 90000}, {15, 90000, 5, 150000}, {0, 90000, 3, 0}, {15, 90000, 0, 0},
                        {15, 1, 2, 0},         {15, -1, 3, -1},        {15, 1, 3, 1}};
    for (const row& r : rows)
        EXPECT_EQ(free_game_plate_time(r.percentage, r.threshold, r.laps), r.time) << r.threshold << " x " << r.laps;

    player_table players;
    // With two players, index 2 is the first one out of range.
    players.set_count(2);
    players.slot(0).set_name("ALMA");
    players.slot(1).set_name("BORIS");
    players.guest.set_name("GUEST");
    // Out-of-range indexes never read a slot: the guest's name stands in.
    const std::pair<std::int32_t, const char*> names[] = {{0, "ALMA"}, {1, "BORIS"}, {2, "GUEST"}, {-1, "GUEST"},
                                                          {-1000, "GUEST"}};
    for (const auto& [index, name] : names) EXPECT_EQ(best_time_plate_name(players, index), name) << index;
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

TEST(loading_backdrop, the_movie_frame_fills_the_screen_under_a_bar) {
    const struct {
        bool with_frame;
        bool mirrored;
    } rows[] = {{true, false}, {true, true}, {false, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.with_frame << r.mirrored);
        overlay_draw_list list(nullptr, nullptr, nullptr);
        const texture_ref frame{5, 12};
        // An empty texture reference means that there is no movie frame; the bar must then be the
        // list's single item.
        draw_loading_backdrop(list, r.with_frame ? frame : texture_ref{}, r.mirrored);
        ASSERT_EQ(list.items.size(), r.with_frame ? 2u : 1u);
        if (r.with_frame) {
            const overlay_item& movie = list.items[0];
            EXPECT_EQ(movie.texture, frame);
            EXPECT_EQ(movie.vertices[0].colour, 0xB0FFFFFFu);
            // Mirroring swaps the sides in x and leaves y alone: 0 becomes 640 here, and the bar's
            // 20 becomes 620 below.
            EXPECT_FLOAT_EQ(movie.vertices[0].x, r.mirrored ? 640.0f : 0.0f);
            EXPECT_FLOAT_EQ(movie.vertices[0].y, 480.0f);
            EXPECT_FLOAT_EQ(movie.vertices[0].v, 0.0f);
            EXPECT_FLOAT_EQ(movie.vertices[3].u, 255.0f);
            // The picture uses v only up to 127.5 while u runs to 255, so half of the v range is
            // stretched over the full height.
            EXPECT_FLOAT_EQ(movie.vertices[3].v, 127.5f);
        }
        // The bar comes last, over the movie: darker to the right.
        const overlay_item& bar = list.items.back();
        EXPECT_EQ(bar.texture, plain_texture);
        EXPECT_EQ(bar.vertices[0].colour, 0x5F555555u);
        EXPECT_EQ(bar.vertices[3].colour, 0x4F555555u);
        EXPECT_FLOAT_EQ(bar.vertices[0].x, r.mirrored ? 620.0f : 20.0f);
        // The bar's upper edge lies 10 units above the 480 line where the movie ends, so part of
        // its 60 units of height is off the screen.
        EXPECT_FLOAT_EQ(bar.vertices[0].y, 490.0f);
        EXPECT_FLOAT_EQ(bar.vertices[1].y, 430.0f);
    }
}

// Through the frame: the race start draws its bar with or without a movie;
// the attract draws none.
TEST(loading_backdrop, the_race_start_frame_draws_the_bar) {
    test::race_display_rig display;
    test::front_end_rig r;
    render_refs.overlay = &display.list;
    // Counts the bar by its plain texture and the colour of its first vertex, the same value the
    // test above expects.
    const auto bars = [&] {
        std::size_t n = 0;
        for (const overlay_item& item : display.list.items)
            n += item.texture == plain_texture && item.vertices[0].colour == 0x5F555555u ? 1 : 0;
        return n;
    };
    r.frame();
    EXPECT_EQ(bars(), 0u);
    race_globals.game_mode = 16;
    // Quads from the attract frame must go first, or they would be counted with those of the race
    // start.
    display.list.items.clear();
    r.flow.now_ms = r.services.now;
    draw_movie_frames(r.flow, display.list);
    EXPECT_EQ(bars(), 1u);
    render_refs.overlay = nullptr;
}

}  // namespace
}  // namespace tvl
