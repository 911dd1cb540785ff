#include "games/ostrel/screens/digit_groups.h"

#include <gtest/gtest.h>

#include "runtime/screen/screen_element_list.h"
#include "runtime/screen/texture_rig.h"

namespace tvl {
namespace {

using test::texture_rig;

// Sheets of ten frames in a row for the digit groups, and a 10 x 2 sheet of
// 22 x 17 frames for the picture group 0. DIGIT7 is missing.
class digit_groups_test : public ::testing::Test {
protected:
    void SetUp() override { reset_digit_groups(); }
    void TearDown() override {
        rig.reset();
        reset_digit_groups();
    }

    // An element of `group` as a builder leaves it (parameter 2 untouched).
    screen_element_ref element_of(std::int64_t group) {
        screen_element_ref e = add_screen_element("FONT1", 0, 0);
        e->parameters[0] = group << 4;
        return e;
    }

    std::unique_ptr<texture_rig> rig = std::make_unique<texture_rig>(std::vector<texture_rig::texture>{
        {"DIGIT0", 220, 34}, {"DIGIT2", 80, 16}, {"DIGIT5", 120, 32}, {"DIGIT8", 240, 32}, {"FONT1", 256, 64}});
};

TEST_F(digit_groups_test, the_ten_groups) {
    const auto& groups = digit_groups();
    EXPECT_EQ(groups[0].name, "DIGIT0");
    EXPECT_EQ(groups[0].kind, 4);
    EXPECT_EQ(groups[0].frame_width, 22u);
    EXPECT_EQ(groups[9].name, "DIGIT9");
    EXPECT_EQ(groups[6].frame_height, 38u);
    EXPECT_TRUE(groups[2].texture.valid());
    EXPECT_FALSE(groups[7].texture.valid());  // missing: unresolved, silently
}

TEST_F(digit_groups_test, frames_by_kind) {
    struct row {
        std::int64_t group;
        std::uint8_t frame;
        float left, top;  // texels of the frame shown
    };
    const row rows[] = {
        {5, 13, 36, 31},   // a digit sheet shows 13 as 3
        {5, 9, 108, 31},
        {0, 13, 66, 16},   // the picture sheet shows frame 13: row 1, column 3
        {0, 2, 44, 33},
    };
    for (const row& r : rows) {
        screen_element_ref e = element_of(r.group);
        ASSERT_TRUE(select_element_frame(digit_groups()[static_cast<std::size_t>(r.group)], *e, r.frame));
        EXPECT_EQ(e->name, digit_groups()[static_cast<std::size_t>(r.group)].name);
        EXPECT_EQ(e->texels.left, r.left) << r.group << " " << +r.frame;
        EXPECT_EQ(e->texels.top, r.top) << r.group << " " << +r.frame;
        EXPECT_EQ(e->parameters[0] & 0x100, 0x100);
        EXPECT_EQ(e->parameters[1], 0xFF00 | r.group | ((r.frame * 16) & 0xF0));
    }
}

TEST_F(digit_groups_test, an_element_of_another_group_is_left_alone) {
    screen_element_ref e = element_of(8);
    e->parameters[1] = 0x1234;
    EXPECT_FALSE(select_element_frame(digit_groups()[5], *e, 3));
    EXPECT_EQ(e->parameters[1], 0x1234);
    EXPECT_EQ(e->name, "FONT1");
    EXPECT_TRUE(select_element_frame(digit_groups()[8], *e, 3));
}

TEST_F(digit_groups_test, the_same_frame_twice_rewrites_nothing) {
    screen_element_ref e = element_of(2);
    ASSERT_TRUE(select_element_frame(digit_groups()[2], *e, 4));
    // Something else moved the texels; asking again for 4 leaves them, 14 too
    // (same low bits), 5 does not.
    e->texels.left = 1.0f;
    EXPECT_TRUE(select_element_frame(digit_groups()[2], *e, 4));
    EXPECT_EQ(e->texels.left, 1.0f);
    EXPECT_TRUE(select_element_frame(digit_groups()[2], *e, 5));
    EXPECT_EQ(e->texels.left, 40.0f);
}

TEST_F(digit_groups_test, a_missing_sheet_leaves_the_picture_and_marks_nothing) {
    screen_element_ref e = element_of(7);
    const texture_ref before = e->texture;
    const float left = e->texels.left;
    EXPECT_TRUE(select_element_frame(digit_groups()[7], *e, 1));
    EXPECT_EQ(e->texture, before);
    EXPECT_EQ(e->texels.left, left);
    EXPECT_EQ(e->name, "FONT1");
    EXPECT_EQ(e->parameters[0] & 0xF00, 0);
}

TEST_F(digit_groups_test, an_unresolved_sheet_is_looked_up_when_first_used) {
    digit_groups()[2].texture = {-1, -1};
    screen_element_ref e = element_of(2);
    EXPECT_TRUE(select_element_frame(digit_groups()[2], *e, 1));
    EXPECT_TRUE(digit_groups()[2].texture.valid());
    EXPECT_EQ(e->texels.left, 8.0f);
}

}  // namespace
}  // namespace tvl
