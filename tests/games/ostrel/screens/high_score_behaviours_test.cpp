/*
 * Checks the per-frame behaviours attached to the elements of the high score and name entry
 * screens. Each test builds an element with a behaviour, steps it by hand through
 * behaviour_rig::update and reads back position, size, picture or visibility. The two element
 * parameters carry both a behaviour's input and its running state, while the clock, mode timer and
 * name entry strip come from the flow. Some behaviours run for as long as the element lives,
 * others do their work once and detach themselves.
 */
#include "games/ostrel/screens/high_score_behaviours.h"

#include <memory>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "assets/asset_lookup.h"
#include "games/ostrel/flow/flow_rig.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/hud/hud_rig.h"
#include "games/ostrel/screens/screen_globals.h"
#include "runtime/screen/texture_rig.h"
#include "runtime/screen_areas.h"

namespace tvl {
namespace {

// A 512 x 384 window (scale 1), the screens' pictures, and one element at a
// time with its behaviour attached as a group row would.
struct behaviour_rig {
    test::texture_rig textures{{{"XLNTDRIVER1", 256, 64}, {"PANEL02", 254, 100}, {"HUDARROW", 32, 16},
                                {"HSICON3", 40, 20}, {"HSICON1", 40, 20}}};
    test::flow_rig rig;
    // Saved by the member initialisers, which run before the constructor body lays out the test
    // window.
    screen_area saved_full = full_area;
    screen_area saved_classic = classic_area;

    behaviour_rig() {
        test::lay_out_window(512.0f, 384.0f);
        rig.flow.now_ms = 0;
    }
    ~behaviour_rig() {
        full_area = saved_full;
        classic_area = saved_classic;
    }

    // p1 and p2 become parameters[0] and [1]. They and the position must be set before on_attach,
    // because a fly-in behaviour records its target from them there. An unknown texture gives an
    // empty reference and not a failure.
    static std::shared_ptr<screen_element> element(std::string_view texture, float x, float y,
                                                   std::unique_ptr<element_behaviour> b, std::int64_t p1 = 0,
                                                   std::int64_t p2 = -1) {
        const decoded_texture* t = find_texture(texture, texture_miss_silent);
        auto e = std::make_shared<screen_element>(std::string(texture), t != nullptr ? t->ref : texture_ref{}, x, y,
                                                  -1.0f, -1.0f);
        e->parameters = {p1, p2};
        e->behaviour = std::move(b);
        e->behaviour->on_attach(*e);
        return e;
    }
    static void update(screen_element& e) {
        // A behaviour that works once clears itself during its update, so the pointer may be null
        // on later calls.
        if (e.behaviour) e.behaviour->update(e);
    }
};

TEST(high_score_behaviours, the_strip_slides_like_a_spring) {
    struct row {
        std::int16_t d;
        std::int16_t last;
        std::int16_t step;
    };
    // e = last - d/2 (d = 1 counts 1); the step is last minus: -8 below -16,
    // e/2 (truncated) when negative, 0 at 0, 8 above 17, 1 for 1, else e/2.
    for (const row r : {row{64, 0, 8}, row{20, 0, 5}, row{0, 0, 0}, row{1, 0, 0}, row{0, 20, 12},
                        row{0, 4, 2}, row{0, 1, 0}, row{-64, 0, -8}, row{40, 20, 20}, row{-3, 0, -1}}) {
        SCOPED_TRACE(fmt::format("d {} last {}", r.d, r.last));
        EXPECT_EQ(entry_scroll_step(r.d, r.last), r.step);
    }
    // Letter 0 comes to rest on its place: the distance closes.
    std::int32_t x = 0;
    std::int16_t last = 0;
    // Each step is fed back as the next call's last, which gives the strip its momentum. It can
    // rest slightly off the target, since a distance of 1 with no speed gives a step of 0; hence
    // the tolerance of 2.
    for (int frame = 0; frame < 200; ++frame) {
        last = entry_scroll_step(static_cast<std::int16_t>(160 - x), last);
        x += last;
    }
    EXPECT_NEAR(x, 160, 2);
}

TEST(high_score_behaviours, fly_ins_start_up_to_a_window_beyond_either_side) {
    // The 15-bit random value is spread over three window widths, starting one unit beyond the
    // left edge. For a width of 640 that runs from -641 to 1920 - 641 = 1279.
    EXPECT_EQ(fly_in_start(0, 640.0f), -641);
    EXPECT_EQ(fly_in_start(32767, 640.0f), 3 * 640 - 641);
    EXPECT_EQ(fly_in_start(0x8000 | 32767, 640.0f), 3 * 640 - 641);  // 15 bits only
    EXPECT_EQ(fly_in_start(16384, 512.0f), 16384 * 3 * 512 / 32767 - 513);
}

TEST(high_score_behaviours, icons_and_glyphs_fly_in_to_where_they_were_placed) {
    behaviour_rig r;
    const auto glyph = behaviour_rig::element("HSICON1", 100.0f, 80.0f, make_score_glyph_behaviour(r.rig.flow), 3);
    // The row number stays in the low bits; the target is where it stood.
    EXPECT_EQ(glyph->parameters[0] & 0xFFFFFFFF, 3);
    // The target is packed into the second parameter, x in the low 16 bits and y in the next 16,
    // so the element's own x and y are free to move.
    EXPECT_EQ(glyph->parameters[1] & 0xFFFF, 100);
    EXPECT_EQ((glyph->parameters[1] >> 16) & 0xFFFF, 80);
    // The first update already shows the glyph away from its target; the 120 that follow bring it
    // back to within half a unit.
    behaviour_rig::update(*glyph);
    const float first = std::abs(glyph->x - 100.0f) + std::abs(glyph->y - 80.0f);
    EXPECT_GT(first, 1.0f);
    for (int i = 0; i < 120; ++i) behaviour_rig::update(*glyph);
    EXPECT_NEAR(glyph->x, 100.0f, 0.5f);
    EXPECT_NEAR(glyph->y, 80.0f, 0.5f);
}

TEST(high_score_behaviours, a_highlighted_row_blinks_with_the_mode_timer) {
    behaviour_rig r;
    set_mode_timer(r.rig.flow, 20000);
    // Bit 0x80 in the row number marks the highlighted row. The same row 2 without it must keep
    // transparency 0 at each of the times.
    for (const std::int64_t row : {0x80 + 2, 2}) {
        const auto glyph = behaviour_rig::element("HSICON1", 10.0f, 10.0f, make_score_glyph_behaviour(r.rig.flow), row);
        std::vector<std::uint8_t> seen;
        // At 0 and 256 ms the highlighted glyph must be in different blink states. The clock is
        // set before the update because the behaviour reads it there.
        for (std::int64_t t : {0, 256, 512, 768}) {
            r.rig.flow.now_ms = t;
            behaviour_rig::update(*glyph);
            seen.push_back(glyph->transparency);
        }
        if (row & 0x80)
            EXPECT_NE(seen[0], seen[1]) << "highlighted";
        else
            EXPECT_EQ(seen, std::vector<std::uint8_t>(4, 0));
    }
}

TEST(high_score_behaviours, the_banner_slides_in_from_the_right_and_stops) {
    behaviour_rig r;
    for (const std::int64_t half : {0, 1}) {
        const auto banner = behaviour_rig::element("XLNTDRIVER1", 0.0f, 0.0f, make_banner_slide_behaviour(), half);
        behaviour_rig::update(*banner);
        // The second half rests 242 units right of the first, at 258. The first update puts the
        // banner 512 units left of its rest, at -496 or -254, and x grows from there.
        const float rest = 16.0f + (half == 1 ? 242.0f : 0.0f);
        EXPECT_FLOAT_EQ(banner->x, rest - 512.0f);
        float previous_step = 0.0f;
        float x = banner->x;
        for (int i = 0; i < 10; ++i) {
            behaviour_rig::update(*banner);
            EXPECT_GT(banner->x - x, previous_step);  // faster each frame
            previous_step = banner->x - x;
            x = banner->x;
        }
        for (int i = 0; i < 200; ++i) behaviour_rig::update(*banner);
        // It may stop up to 60 units short but must not overshoot, and once stopped a further
        // update leaves it in place.
        EXPECT_LE(banner->x, rest);
        EXPECT_GT(banner->x, rest - 60.0f);
        const float resting = banner->x;
        behaviour_rig::update(*banner);
        EXPECT_FLOAT_EQ(banner->x, resting);
    }
}

TEST(high_score_behaviours, the_japanese_banner_takes_its_own_picture_or_none) {
    behaviour_rig r;
    // Set before the first update, which is when the behaviour picks the picture's name. The
    // variable is global, so the end of the test sets it back to 0.
    game_language = picture_text_language;
    const auto banner = behaviour_rig::element("XLNTDRIVER1", 0.0f, 0.0f, make_banner_slide_behaviour(), 0);
    // No "JXLNTDRIVER1" in the folder: reported, the element left empty.
    EXPECT_NO_THROW(behaviour_rig::update(*banner));
    EXPECT_EQ(banner->name, "JXLNTDRIVER1");
    // Either an invalid reference or one that resolves to no texture counts as empty.
    EXPECT_FALSE(banner->texture.valid() && texture_of(banner->texture) != nullptr);
    behaviour_rig::update(*banner);
    EXPECT_EQ(banner->name, "JXLNTDRIVER1");  // switched once
    game_language = 0;
}

TEST(high_score_behaviours, the_panel_loses_its_bottom_rows_once) {
    behaviour_rig r;
    const auto panel = behaviour_rig::element("PANEL02", 2.0f, 278.0f, make_panel_crop_behaviour());
    behaviour_rig::update(*panel);
    EXPECT_FLOAT_EQ(panel->texels.top, 78.0f);
    EXPECT_FLOAT_EQ(panel->texels.bottom, 1.0f);
    EXPECT_FLOAT_EQ(panel->texels.right, 255.0f);
    EXPECT_FLOAT_EQ(panel->width, 255.0f);
    EXPECT_FLOAT_EQ(panel->height, 79.0f);
    // The behaviour drops itself after the crop, so later frames don't touch the size or texels
    // again.
    EXPECT_FALSE(panel->behaviour);
}

TEST(high_score_behaviours, the_arrows_show_where_the_strip_can_go) {
    struct row {
        const char* name;
        std::int64_t arrow;  // 1, 2 left; 3, 4 right
        std::int16_t first;
        std::int16_t last;
        std::uint8_t held_left;
        std::uint8_t held_right;
        std::int64_t now_ms;
        bool hidden;
        float height;
    };
    // There are 41 letters, 0 to 40, so a strip starting at 0 has nothing to the left and one
    // ending at 40 nothing to the right. Holding a direction overrides that: its arrow flashes,
    // double height at 0 ms and hidden at 256 ms, even at the end. The other side's arrow stays
    // steady.
    for (const row& c : {row{"left, room to go", 1, 8, 16, 0, 0, 0, false, 16.0f},
                         row{"left at the start", 2, 0, 8, 0, 0, 0, true, 16.0f},
                         row{"right at the end", 3, 32, 40, 0, 0, 0, true, 16.0f},
                         row{"right, room to go", 4, 8, 16, 0, 0, 0, false, 16.0f},
                         row{"left held, lit half", 1, 8, 16, 1, 0, 0, false, 32.0f},
                         row{"left held, dark half", 1, 8, 16, 1, 0, 256, true, 16.0f},
                         row{"right held at the end", 3, 32, 40, 0, 1, 0, false, 32.0f},
                         row{"left not held while right is", 1, 8, 16, 0, 1, 256, false, 16.0f}}) {
        SCOPED_TRACE(c.name);
        behaviour_rig r;
        name_entry_state& s = r.rig.flow.state.name_entry;
        s.strip_first = c.first;
        s.strip_last = c.last;
        s.scroll_left = c.held_left;
        s.scroll_right = c.held_right;
        r.rig.flow.now_ms = c.now_ms;
        const auto arrow = behaviour_rig::element("HUDARROW", 0.0f, 0.0f, make_entry_arrow_behaviour(r.rig.flow), c.arrow);
        behaviour_rig::update(*arrow);
        EXPECT_EQ(arrow->hidden, c.hidden ? 1 : 0);
        // Both sides share one picture, which is mirrored for the left arrows 1 and 2.
        EXPECT_EQ(arrow->mirrored, c.arrow <= 2 ? 1 : 0);
        if (!c.hidden) {
            EXPECT_FLOAT_EQ(arrow->height, c.height);
            // A held arrow in its lit half is drawn with transparency 0, a resting one with 128.
            EXPECT_EQ(arrow->transparency, c.height > 16.0f ? 0 : 128);
        }
    }
}

TEST(high_score_behaviours, the_current_car_icon_shows_the_chosen_car_twice_as_large) {
    behaviour_rig r;
    // Choices count from 0 and the pictures from 1, so choice 2 replaces HSICON1 with HSICON3. Its
    // 40 x 20 size is then doubled.
    ostrel_choices.car_choice = 2;
    const auto icon = behaviour_rig::element("HSICON1", 200.0f, 75.0f, make_score_icon_behaviour(r.rig.flow, r.rig.scores),
                                             0x10);
    behaviour_rig::update(*icon);
    EXPECT_EQ(icon->name, "HSICON3");
    EXPECT_FLOAT_EQ(icon->width, 80.0f);
    EXPECT_FLOAT_EQ(icon->height, 40.0f);
    EXPECT_FALSE(icon->behaviour);  // once
    ostrel_choices = {};
}

TEST(high_score_behaviours, the_highlighted_letter_turns_yellow_and_the_strip_hides_outside_it) {
    behaviour_rig r;
    name_entry_state& s = r.rig.flow.state.name_entry;
    // Letters 8 to 16 show, both ends included, and the highlight at 12 is the middle one.
    s.highlight = 12;
    s.strip_first = 8;
    s.strip_last = 16;
    std::vector<std::shared_ptr<screen_element>> letters;
    for (std::int64_t i = 0; i < 41; ++i)
        letters.push_back(behaviour_rig::element("HSICON1", 0.0f, 0.0f, make_entry_letter_behaviour(r.rig.flow), i, 0));
    for (auto& l : letters) l->height = 32.0f;  // as the strip's glyphs are queued
    // Letter 0 has to be updated before the others in each frame, as its step is the one they all
    // slide by.
    for (auto& l : letters) behaviour_rig::update(*l);
    for (std::size_t i = 0; i < letters.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(letters[i]->hidden, i < 8 || i > 16 ? 1 : 0);
        // Placed around the strip's centre, 32 units apart.
        EXPECT_FLOAT_EQ(letters[i]->x, 256.0f + 32.0f * (static_cast<float>(i) - 12.0f));
    }
    EXPECT_EQ(letters[12]->parameters[1], 0x300);
    EXPECT_EQ(letters[11]->parameters[1], 0x200);
    // An ordinary letter is drawn at half the highlighted one's height.
    EXPECT_FLOAT_EQ(letters[11]->height, letters[12]->height / 2.0f);
    // The strip moves on: every letter slides by letter 0's step until the
    // new centre is reached; the highlight moves with it.
    s.strip_first = 9;
    s.strip_last = 17;
    s.highlight = 13;
    // Letter 13 has 32 units to travel, from 288 to 256, and 60 frames are enough for it to
    // settle.
    for (int frame = 0; frame < 60; ++frame)
        for (auto& l : letters) behaviour_rig::update(*l);
    EXPECT_NEAR(letters[13]->x, 256.0f, 2.0f);
    // Much tighter than the check on the centre: the spring may rest a little off, but a shared
    // step keeps the gaps between letters at 32.
    EXPECT_NEAR(letters[14]->x - letters[13]->x, 32.0f, 0.01f);
    EXPECT_EQ(letters[13]->parameters[1], 0x300);
    EXPECT_EQ(letters[12]->parameters[1], 0x200);
    // The visible range is now 9 to 17, so letter 8 has dropped out and letter 17 has come in.
    EXPECT_EQ(letters[8]->hidden, 1);
    EXPECT_EQ(letters[17]->hidden, 0);
}

}  // namespace
}  // namespace tvl
