/*
 * Checks the overlay items that draw_race_hud_text emits, with no picture drawn. Each test sets up
 * the rig's view and race_display and draws a frame for one race state. It then picks items out of
 * the list by font texture and flags, and decodes them back into text, heights and colours. The
 * view and race_display keep their values from one draw to the next within a test, so the fade and
 * the beeps can be followed over several frames. The odometer test calls the list's rolling
 * counter directly instead.
 */
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "games/vennix/flow/race_display_rig.h"
#include "games/vennix/flow/race_hud_text.h"
#include "games/vennix/flow/race_markers.h"

namespace tvl {
namespace {


class race_hud_text_test : public ::testing::Test, protected test::race_display_rig {
protected:
    race_hud_text_test() { race_display.hud_textures[8] = textures.ref_of("TACH_OFF"); }

    // The flags tell apart texts that share a font: seven-segment glyphs with flags 9 belong to
    // the lap list and the clock, those with 12 to the speed. Draw order is kept, and the checks
    // that look at the first glyph or at successive rows depend on it.
    std::vector<overlay_item> glyphs(std::size_t font, std::uint16_t flags) const {
        std::vector<overlay_item> out;
        for (const overlay_item& item : list.items)
            if (item.texture == font_texture(font) && item.flags == flags) out.push_back(item);
        return out;
    }
    const bitmap_font& font(std::size_t n) const { return list.fonts.fonts()[n]; }

    // The list is emptied first, so the items found afterwards come from this frame alone.
    // race_display is deliberately left as it is.
    void draw(std::uint16_t state) {
        list.end_frame();
        view.state = state;
        draw_race_hud_text(list, view, effects);
    }
};

// With five laps the first row is lap index 5 - 3 = 2. Its 62000 ms equals the best time in slot
// 99 and takes the best-lap colour, index 3 is plain, and index 4 has its record mark set and
// cycles. With two laps the list starts at index 0 and has only two rows.
TEST_F(race_hud_text_test, the_lap_list_shows_the_last_three_laps_oldest_on_top) {
    view.laps.times = {};
    for (std::size_t k = 0; k < 5; ++k) view.laps.times[k] = 60000 + static_cast<std::int32_t>(k) * 1000;
    view.laps.times[99] = 62000;  // lap 3 is the best
    view.laps.record[4] = 1;
    struct row {
        std::int32_t laps;
        std::vector<float> ys;
        std::vector<std::uint32_t> colours;  // 0: the colour cycle
    };
    for (const row& r : std::vector<row>{{2, {437.5f, 420.625f}, {0xAFFFAAAAu, 0xAFFFAAAAu}},
                                         {5, {437.5f, 420.625f, 403.75f}, {0xAFFF5555u, 0xAFFFAAAAu, 0u}}}) {
        view.laps.count = r.laps;
        draw(9);
        const auto items = glyphs(test::sevenseg_font, 9);
        std::vector<float> ys;
        // Rows arrive one after the other, so comparing with the last height is enough to list
        // each row once.
        for (const overlay_item& item : items)
            if (ys.empty() || ys.back() != test::centre_y(item)) ys.push_back(test::centre_y(item));
        EXPECT_EQ(ys, r.ys) << r.laps;
        for (std::size_t k = 0; k < r.ys.size(); ++k) {
            std::vector<overlay_item> line;
            for (const overlay_item& item : items)
                if (test::centre_y(item) == r.ys[k]) line.push_back(item);
            ASSERT_FALSE(line.empty());
            const std::uint32_t colour = line[0].vertices[0].colour;
            // The cycling colour changes with time, so only its alpha is checked: full, where the
            // other rows have 0xAF.
            if (r.colours[k] != 0) EXPECT_EQ(colour, r.colours[k]) << r.laps << " row " << k;
            else EXPECT_EQ(colour >> 24, 0xFFu);
            // "?" and the lap's time: lap first + k.
            const std::int32_t lap = std::max(r.laps - 3, 0) + static_cast<std::int32_t>(k);
            // Lap index k lasts 60000 + 1000 k ms, so index 4 reads 1'04"000. A single character
            // for the seconds works only while the index stays below ten.
            const std::string expected = std::string("?1'0") + char('0' + lap) + "\"000";
            EXPECT_EQ(test::glyph_text(line, font(test::sevenseg_font)), expected);
        }
    }
}

// 7000000 ms would be 116 minutes 40 seconds, more than two minute digits can hold, so the row
// stops at 99'59"999. The clock is 1500 ms past the end of the countdown and must show zero, not a
// negative time.
TEST_F(race_hud_text_test, long_laps_are_capped_and_the_countdown_clock_stops_at_zero) {
    view.laps.count = 1;
    view.laps.times[0] = 7000000;
    view.race_time_ms = 4500;  // past the countdown's 3 s
    draw(14);
    std::vector<overlay_item> lap;
    std::vector<overlay_item> clock;
    // The clock and the lap row share font and flags; only the height of 455 separates them.
    for (const overlay_item& item : glyphs(test::sevenseg_font, 9))
        (test::centre_y(item) == 455.0f ? clock : lap).push_back(item);
    EXPECT_EQ(test::glyph_text(lap, font(test::sevenseg_font)), "?99'59\"999");
    EXPECT_EQ(test::glyph_text(clock, font(test::sevenseg_font)), "?0'00\"000");
    // Colours are packed as alpha, blue, green, red from the top byte down, so this is opaque red.
    EXPECT_EQ(clock.at(0).vertices[0].colour, 0xFF0000FFu);
}

// The rows fit 10000 spread over 21 steps, about 476 each: 465 lights none and 5000 lights ten.
// Values below zero or above 10000 are held to 0 and 21 steps.
TEST_F(race_hud_text_test, the_tachometer_lights_in_21_leaning_steps) {
    race_display.hud_textures[9] = textures.ref_of("TACH_ON");
    struct row {
        std::int16_t tach;
        int steps;
    };
    for (const row& r : std::vector<row>{{10000, 21}, {465, 0}, {5000, 10}, {-300, 0}, {20000, 21}}) {
        view.stations[0].tachometer = r.tach;
        draw(9);
        const auto lit = items_of(race_display.hud_textures[9]);
        // With no step lit there is no lit item at all, while the dark frame is still drawn once.
        ASSERT_EQ(lit.size(), r.steps ? 1u : 0u) << r.tach;
        ASSERT_EQ(items_of(race_display.hud_textures[8]).size(), 1u);
        if (!r.steps) continue;
        // Ten steps give 5.8 * 9 = 52.2, so the right edge runs from x 410.25 to 427.25; that
        // difference of 17 is the lean. The left edge stays put, and u grows by two for each unit
        // of width, so the picture is uncovered rather than stretched.
        const float step = 5.8f * static_cast<float>(r.steps - 1);
        const overlay_item& q = lit[0];
        EXPECT_FLOAT_EQ(q.vertices[0].x, 343.75f);
        EXPECT_NEAR(q.vertices[2].x, (276.0f + step) * 1.25f, 1e-3);
        EXPECT_NEAR(q.vertices[3].x, (289.6f + step) * 1.25f, 1e-3);
        EXPECT_NEAR(q.vertices[2].u, 2.0f * (1.0f + step), 1e-3);
        EXPECT_EQ(q.flags, 12);
    }
}

// The seven-segment speed gives its first place to the minus sign, while the original speedometer
// shows only the magnitude. Fractions are cut off, not rounded: 123.9 reads 123, and 10 mph is
// 16.09 km/h and reads 016.
TEST_F(race_hud_text_test, the_speed_shows_its_sign_unless_the_original_speedometer_is_chosen) {
    struct row {
        float mph;
        bool original;
        bool metric;
        std::size_t font;
        std::string text;
    };
    for (const row& r : std::vector<row>{{-5.0f, false, false, test::sevenseg_font, "-05"},
                                         {-5.0f, true, false, test::speedo_font, "005"},
                                         {10.0f, false, true, test::sevenseg_font, "016"},
                                         {123.9f, false, false, test::sevenseg_font, "123"}}) {
        view.stations[0].speed = r.mph;
        view.style[original_speedometer] = r.original;
        view.metric = r.metric;
        draw(9);
        const auto items = glyphs(r.font, 12);
        EXPECT_EQ(test::glyph_text(items, font(r.font)), r.text) << r.mph;
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0].vertices[0].colour, 0xFF00FFFFu);
        EXPECT_FLOAT_EQ(test::centre_y(items[0]), 446.25f);
    }
}

// The counter shows base plus value. 123 + 4.95 = 127.95 has its 7 half way to 8, and 9.95 moves
// both digits of 09 together because the carry turns them both. Fractions of 0.2 and 0.5 leave the
// digits at rest.
TEST_F(race_hud_text_test, odometers_roll_their_last_digit_and_its_nines_together) {
    const bitmap_font& f = font(test::odometer_font);
    const float row_height = 2.0f * f.half_cell[1];  // one digit step
    struct row {
        std::int32_t base;
        std::uint32_t digits;
        std::uint32_t tenths;
        float value;
        std::string head;
        std::string tail;
        float tail_steps;
    };
    for (const row& r : std::vector<row>{{123, 5, 0, 4.95f, "0012", "7", 0.5f},
                                         {0, 4, 1, 9.95f, "0", "09", 0.5f},
                                         {0, 5, 0, 99999.2f, "", "99999", 0.0f},
                                         {12, 5, 0, 0.5f, "0001", "2", 0.0f}}) {
        list.end_frame();
        list.draw_rolling_counter(r.base, r.digits, r.tenths, r.value, 343.0f);
        std::vector<overlay_item> head;
        std::vector<overlay_item> tail;
        std::vector<overlay_item> wheel;
        // Right edge of the tenths wheel, which is the last of the counted digits: with four
        // digits it lies at 266.1 * 1.25 = 332.625.
        const float tenths_x = (250.0f + 4.025f * static_cast<float>(r.digits)) * 1.25f;
        for (const overlay_item& item : glyphs(test::odometer_font, 12)) {
            const float right = item.vertices[3].x;
            const float v = (item.vertices[0].v + item.vertices[1].v) / 2.0f;
            // A digit at rest is centred on a row of the font texture, so a v centre off the
            // middle of a row means it is rolling. Rows that expect no roll skip this test and put
            // every digit in the head.
            const bool rolled = r.tail_steps != 0.0f && std::abs(std::fmod(v, row_height) - row_height / 2.0f) > 0.01f;
            // The tenths wheel is sorted out by position first, since it turns continuously and
            // would otherwise be counted among the rolling digits.
            if (r.tenths && std::abs(right - tenths_x) < 0.01f)
                wheel.push_back(item);
            else
                (rolled ? tail : head).push_back(item);
        }
        if (r.tail_steps == 0.0f) {
            EXPECT_EQ(test::glyph_text(head, f), r.head + r.tail) << r.value;
        } else {
            EXPECT_EQ(test::glyph_text(head, f), r.head) << r.value;
            EXPECT_EQ(test::glyph_text(tail, f, r.tail_steps * row_height), r.tail) << r.value;
        }
        if (r.tenths) {
            const float f_part = r.value - std::trunc(r.value);
            // The wheel turns ten rows per whole unit, so 9.95 puts it 9.5 rows along. That offset
            // is handed to the decoder.
            EXPECT_EQ(test::glyph_text(wheel, f, 10.0f * f_part * row_height), "g");
        }
        // Digits are 8.05 units apart and the counter ends at 250 + 4.025 N.
        const float last_right = (250.0f + 4.025f * static_cast<float>(r.digits) - 8.05f * r.tenths) * 1.25f;
        // The last whole digit is in the tail when it rolls, otherwise in the head. For five
        // digits without tenths its right edge is 270.125 * 1.25, about 337.66.
        float rightmost = 0.0f;
        for (const overlay_item& item : r.tail_steps != 0.0f ? tail : head)
            rightmost = std::max(rightmost, item.vertices[3].x);
        EXPECT_NEAR(rightmost, last_right, 0.01f) << r.value;
    }
}

// State 16 leaves the start time at 0 and the first frame in state 14 stamps it; later frames must
// not stamp it again, or the fade would not end. After 50 of the 125 ms the alpha is 255 * 0.6 =
// 153.
TEST_F(race_hud_text_test, the_display_fades_in_over_125_ms_from_its_first_race_frame) {
    draw(16);
    EXPECT_EQ(race_display.hud_fade_start, 0);
    struct row {
        std::int64_t at;
        std::uint32_t alpha;  // 0: no fade
    };
    view.now_ms = 1000;
    draw(14);
    EXPECT_EQ(race_display.hud_fade_start, 1000);
    for (const row& r : std::vector<row>{{1000, 255}, {1050, 153}, {1125, 0}, {1200, 0}}) {
        view.now_ms = r.at;
        draw(8);
        std::uint32_t alpha = 0;
        for (const overlay_item& item : list.items)
            if (item.flags == 0x40) alpha = item.vertices[0].colour >> 24;
        EXPECT_EQ(alpha, r.alpha) << r.at;
    }
    // State 5 draws nothing, not even the fade, so the list has to be emptied beforehand for the
    // check to mean anything.
    list.end_frame();
    view.state = 5;
    draw_race_hud_text(list, view, effects);
    EXPECT_TRUE(list.items.empty());
}

// 5900 enters second five and beeps, 5100 is still second five and stays silent, 4000 beeps for
// four, and 999 is second zero, which has no beep. That makes two cues.
TEST_F(race_hud_text_test, the_time_left_beeps_once_per_second_from_five_down) {
    view.time_left_ms = 7500;
    view.now_ms = 0x100;
    draw(8);
    // The place text uses this font and these flags too, so the glyph checks here depend on the
    // view showing no place.
    auto left = glyphs(test::digit8_font, 10);
    EXPECT_EQ(test::glyph_text(left, font(test::digit8_font)), "7");
    EXPECT_TRUE(effects.played.empty());
    for (const std::int64_t ms : {5900, 5100, 4000, 999}) {
        view.time_left_ms = ms;
        draw(8);
    }
    EXPECT_EQ(effects.played, (std::vector<std::int32_t>{20, 20}));
    view.time_left_ms = 3000;
    view.now_ms = 0x200;
    draw(8);
    left = glyphs(test::digit8_font, 10);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].vertices[0].colour, 0xFF0000FFu);
    view.explorer = true;
    draw(8);
    EXPECT_TRUE(glyphs(test::digit8_font, 10).empty());
}

}  // namespace
}  // namespace tvl
