/*
 * Checks how overlay text is queued, laid out and dressed with behaviours. The queue, its cursor
 * and the screen element list are process-wide, so the fixture empties the queue and selects a
 * font before each test and flushes again after it. Tests queue strings, then compare the entries,
 * one per character, with the queue's count, which a font switch can zero while the entries stay.
 */
#include "games/ostrel/screens/overlay_text.h"

#include <string>

#include <gtest/gtest.h>

#include "runtime/screen/screen_element_list.h"
#include "runtime/screen/texture_rig.h"
#include "runtime/screen_areas.h"

namespace tvl {
namespace {

using test::texture_rig;

// Counts the behaviours it made and marks their elements.
struct marking_behaviour final : element_behaviour {
    explicit marking_behaviour(int& made) { ++made; }
    // The layer value is a mark: finding 77 on an element shows that its behaviour was attached.
    void on_attach(screen_element& e) override { e.layer = 77; }
    bool update(screen_element&) override { return true; }
};

class overlay_text_test : public ::testing::Test {
protected:
    void SetUp() override {
        flush_overlay_text();
        select_overlay_font(1, true);
        // Centred text is placed around this value, so the test on centring can compare with 256.
        classic_area.centre_x = 256.0f;
    }
    void TearDown() override {
        flush_overlay_text();
        classic_area = {};
    }

    // The factory counts into the fixture's `made`, so it must not outlive the test. Each call
    // makes a new behaviour for one glyph.
    behaviour_factory marking() {
        return [this] { return std::make_unique<marking_behaviour>(made); };
    }

    texture_rig rig{{{"FONT1", 256, 64}, {"FONT1RED", 256, 64}, {"FONT3", 256, 64}}};
    int made = 0;
};

TEST_F(overlay_text_test, at_most_255_characters_are_queued) {
    queue_overlay_text(0, true, 0, std::string(250, 'A'), 0, {}, 0);
    ASSERT_EQ(overlay_texts().count, 250u);
    queue_overlay_text(0, true, 0, "BBBBBB", 0, {}, 0);  // 256: dropped whole
    EXPECT_EQ(overlay_texts().count, 250u);
    // The dropped text took no room, so five more characters fit exactly: 250 + 5 = 255.
    queue_overlay_text(0, true, 0, "CCCCC", 0, {}, 0);
    EXPECT_EQ(overlay_texts().count, 255u);
    EXPECT_EQ(overlay_texts().entries.size(), 255u);
    EXPECT_EQ(screen_elements().size(), 255u);
    flush_overlay_text();
    EXPECT_EQ(overlay_texts().count, 0u);
    EXPECT_TRUE(screen_elements().empty());
    flush_overlay_text();  // an empty queue stays empty
    EXPECT_EQ(overlay_texts().count, 0u);
}

TEST_F(overlay_text_test, a_space_counts_but_makes_no_glyph_and_later_text_gets_its_parameters) {
    queue_overlay_text(10, true, 20, "A B", 5, marking(), 6);
    // A reference, so it also shows the glyphs queued further down.
    const auto& entries = overlay_texts().entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_NE(entries[0], nullptr);
    EXPECT_EQ(entries[1], nullptr);
    EXPECT_NE(entries[2], nullptr);
    EXPECT_EQ(overlay_texts().count, 3u);
    EXPECT_EQ(made, 2);
    queue_overlay_text(10, true, 40, "CD", 7, marking(), 8);
    EXPECT_EQ(made, 4);
    // The space holds an entry of its own, so the second text starts at index 3.
    for (std::size_t i : {3u, 4u}) {
        EXPECT_EQ(entries[i]->parameters, (std::array<std::int64_t, 2>{7, 8}));
        EXPECT_EQ(entries[i]->layer, 77);
    }
    EXPECT_EQ(entries[0]->parameters, (std::array<std::int64_t, 2>{5, 6}));
}

TEST_F(overlay_text_test, after_a_count_reset_only_the_new_glyphs_are_dressed) {
    queue_overlay_text(0, true, 0, "AB", 1, {}, 1);
    // The count is now 0 while two entries remain. Dressing that started from the count would give
    // A and B the parameters and behaviours meant for C and D.
    select_overlay_font(4, true);  // a font switch that zeroes the count
    queue_overlay_text(0, true, 20, "CD", 2, marking(), 2);
    const auto& entries = overlay_texts().entries;
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0]->parameters[0], 1);
    EXPECT_EQ(entries[1]->parameters[0], 1);
    EXPECT_EQ(entries[1]->behaviour, nullptr);
    EXPECT_EQ(entries[2]->parameters[0], 2);
    EXPECT_EQ(entries[3]->parameters[0], 2);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(entries[2]->name, "FONT1RED");
}

TEST_F(overlay_text_test, a_negative_x_scale_mirrors_the_next_text_once) {
    // The negative scale is used up by one text: both its glyphs are mirrored and the cursor
    // returns to 1.
    overlay_texts().cursor.x_scale = -1.0f;
    queue_overlay_text(0, true, 0, "AB", 0, {}, 0);
    EXPECT_EQ(overlay_texts().cursor.x_scale, 1.0f);
    queue_overlay_text(0, true, 20, "C", 0, {}, 0);
    const auto& entries = overlay_texts().entries;
    EXPECT_EQ(entries[0]->mirrored, 1);
    EXPECT_EQ(entries[1]->mirrored, 1);
    EXPECT_NE(entries[0]->instance.flags & instance_flag_mirrored, 0);
    EXPECT_EQ(entries[2]->mirrored, 0);
}

TEST_F(overlay_text_test, a_centred_text_ignores_its_x) {
    // The second argument false asks for centring, so x values of 0 and 400 must give the same
    // place. Entries 0 and 1 are the first text, 2 and 3 the second.
    queue_overlay_text(0, false, 0, "AB", 0, {}, 0);
    queue_overlay_text(400, false, 30, "AB", 0, {}, 0);
    const auto& entries = overlay_texts().entries;
    EXPECT_EQ(entries[0]->x, entries[2]->x);
    EXPECT_LT(entries[0]->x, 256.0f);
    EXPECT_GT(entries[1]->x + entries[1]->width, 256.0f);
}

TEST_F(overlay_text_test, styles_pick_fonts_and_others_keep_the_cursor) {
    select_overlay_font(3, false);
    EXPECT_EQ(overlay_texts().cursor.font->texture, "FONT3");
    overlay_texts().cursor.y_scale = 2.0f;
    // Set by hand, so a switch that touches the count would show. Style 2 picks no font and leaves
    // font, scale and count as they were.
    overlay_texts().count = 9;
    select_overlay_font(2, false);
    EXPECT_EQ(overlay_texts().cursor.font->texture, "FONT3");
    EXPECT_EQ(overlay_texts().cursor.y_scale, 2.0f);
    EXPECT_EQ(overlay_texts().count, 9u);
    // A style with a font also puts the vertical scale back to 1, and true zeroes the count.
    select_overlay_font(5, true);
    EXPECT_EQ(overlay_texts().cursor.font->texture, "FONT1YEL");
    EXPECT_EQ(overlay_texts().cursor.y_scale, 1.0f);
    EXPECT_EQ(overlay_texts().count, 0u);
}

}  // namespace
}  // namespace tvl
