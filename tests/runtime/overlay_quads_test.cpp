/*
 * Checks the numbers that three overlay item makers produce: straight quads, rotated quads and HUD
 * sprites. Tests pass pixel positions and texture extents, then read back the four vertices,
 * indexed top-left 0, bottom-left 1, top-right 2 and bottom-right 3. The two quad makers return an
 * optional that is empty when the quad lies off the window, while the sprite maker fills an item
 * owned by the caller and returns its bottom edge. The expected values pin the clipping limits and
 * the way texture coordinates follow a cut edge.
 */
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "runtime/overlay_quads.h"

namespace tvl {
namespace {

// Shared 640 by 480 window, unmirrored. Tests that need mirroring change a copy, so the expected
// edges elsewhere keep holding.
constexpr overlay_window_state window{640.0f, 480.0f, false};
constexpr texture_ref tex{3, 4};

// Takes a centre and half sizes, so the left edge is cx - hw and the top is cy + hh. The texture
// is fixed at centre (128, 64) with half extents (128, 64), which makes an uncut quad span u 0 to
// 256 and v 0 to 128.
std::optional<overlay_item> quad(float cx, float cy, float hw, float hh, const overlay_window_state& w = window)
{
    return make_quad_item(tex, 0x80FF00FFu, 0x11, cx, cy, hw, hh, 1.0f, 128.0f, 64.0f, 128.0f, 64.0f, w);
}

TEST(overlay_quads, quads_wholly_off_the_window_make_no_item)
{
    struct row {
        float cx, cy;
        bool made;
    };
    // The limits are not symmetric: touching 0 with the right edge still makes an item, but a left
    // edge at 640 or a bottom edge at 480 does not. The fourth row has its left edge at 639.9,
    // just inside.
    for (const row& r : {row{-60, 100, false},   // right -10
                         row{-50, 100, true},    // right 0: an item of zero width
                         row{690, 100, false},   // left 640
                         row{689.9f, 100, true},
                         row{100, -30, false},   // top -10
                         row{100, 500, false},   // bottom 480
                         row{320, 240, true}}) {
        EXPECT_EQ(quad(r.cx, r.cy, 50, 20).has_value(), r.made) << r.cx << "," << r.cy;
    }
    // Left edge -100 is clipped to 0 and the right edge is already 0, so both sides land on the
    // same x.
    auto zero = quad(-50, 100, 50, 20);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->vertices[0].x, 0.0f);
    EXPECT_EQ(zero->vertices[2].x, 0.0f);
}

TEST(overlay_quads, an_unclipped_quad_keeps_its_corners_in_order)
{
    auto item = quad(320, 240, 50, 20);
    ASSERT_TRUE(item);
    // The maker adds 0x40 to the caller's flags, giving 0x51 here.
    EXPECT_EQ(item->flags, 0x11 | 0x40);
    EXPECT_EQ(item->texture, tex);
    // Top-left, bottom-left, top-right, bottom-right; y up.
    const float want[4][4] = {{270, 260, 0, 0}, {270, 220, 0, 128}, {370, 260, 256, 0}, {370, 220, 256, 128}};
    for (int i = 0; i < 4; ++i) {
        const overlay_vertex& v = item->vertices[static_cast<std::size_t>(i)];
        EXPECT_FLOAT_EQ(v.x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(v.y, want[i][1]) << i;
        EXPECT_FLOAT_EQ(v.u, want[i][2]) << i;
        EXPECT_FLOAT_EQ(v.v, want[i][3]) << i;
        EXPECT_EQ(v.colour, 0x80FF00FFu);
        EXPECT_EQ(v.one_over_w, 1.0f);
    }
}

TEST(overlay_quads, clipped_edges_cut_the_texture_in_proportion)
{
    // A 100-pixel quad half off the left edge keeps its right half, u_left at the centre.
    auto left = quad(0, 240, 50, 20);
    ASSERT_TRUE(left);
    EXPECT_FLOAT_EQ(left->vertices[0].x, 0.0f);
    // The cut is 50 pixels of a half width of 50, so u moves by 50 * 128 / 50 = 128 from its uncut
    // 0. The right edge is inside the window and keeps 256.
    EXPECT_FLOAT_EQ(left->vertices[0].u, 128.0f);
    EXPECT_FLOAT_EQ(left->vertices[2].u, 256.0f);
    // Bottom below 0: v_bottom moves up by the cut share.
    auto bottom = quad(320, 10, 50, 20);
    ASSERT_TRUE(bottom);
    EXPECT_FLOAT_EQ(bottom->vertices[1].y, 0.0f);
    // The bottom edge is at -10, so v drops from 128 by 32 to 96.
    EXPECT_FLOAT_EQ(bottom->vertices[1].v, 128.0f - 10.0f * 64.0f / 20.0f);
    // Right and top edges stop 0.25 pixel inside the window.
    auto corner = quad(640, 480, 50, 20);
    ASSERT_TRUE(corner);
    // The uncut right edge is 690, so 50.25 pixels go and u falls by 128.64 to 127.36. The top
    // edge is 500, so 20.25 pixels go and v rises from 0 to 64.8.
    EXPECT_FLOAT_EQ(corner->vertices[2].x, 639.75f);
    EXPECT_FLOAT_EQ(corner->vertices[2].u, 256.0f - 50.25f * 128.0f / 50.0f);
    EXPECT_FLOAT_EQ(corner->vertices[0].y, 479.75f);
    EXPECT_FLOAT_EQ(corner->vertices[0].v, 0.0f + 20.25f * 64.0f / 20.0f);
}

TEST(overlay_quads, a_mirrored_window_flips_x)
{
    overlay_window_state mirrored = window;
    mirrored.mirrored = true;
    auto item = quad(100, 240, 50, 20, mirrored);
    ASSERT_TRUE(item);
    // Each x becomes 640 - x, so the quad's left edge at 50 goes to 590 and its right edge at 150
    // to 490. Vertex 0 therefore ends up to the right of vertex 2 on screen.
    EXPECT_FLOAT_EQ(item->vertices[0].x, 640.0f - 50.0f);
    EXPECT_FLOAT_EQ(item->vertices[2].x, 640.0f - 150.0f);
    EXPECT_FLOAT_EQ(item->vertices[0].u, 0.0f);  // texture unchanged
}

TEST(overlay_quads, a_rotated_quad_at_angle_0_equals_the_straight_one)
{
    // The top edge is at 495 in each pass and so is clipped; 10 also clips the left edge and 630
    // the right. Angle 0 thus compares the two ways of cutting the texture, with a tolerance
    // because they may round differently.
    for (float cx : {320.0f, 10.0f, 630.0f}) {
        auto straight = quad(cx, 475, 50, 20);
        auto turned = make_rotated_quad_item(tex, 0x80FF00FFu, cx, 475, 50, 20, 1.0f, 128.0f, 64.0f, 128.0f, 64.0f,
                                             0.0f, window);
        ASSERT_TRUE(straight && turned);
        // The rotated maker takes no flags argument, so only 0x40 is set.
        EXPECT_EQ(turned->flags, 0x40);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(turned->vertices[i].x, straight->vertices[i].x, 1e-4f) << cx << " " << i;
            EXPECT_NEAR(turned->vertices[i].y, straight->vertices[i].y, 1e-4f);
            EXPECT_NEAR(turned->vertices[i].u, straight->vertices[i].u, 1e-3f);
            EXPECT_NEAR(turned->vertices[i].v, straight->vertices[i].v, 1e-3f);
        }
    }
}

TEST(overlay_quads, a_quarter_turn_rotates_the_texture_corners)
{
    // The angle is in radians; acos(-1) is pi.
    const float quarter = static_cast<float>(std::acos(-1.0) / 2.0);
    auto item = make_rotated_quad_item(tex, 0, 320, 240, 50, 50, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, quarter, window);
    ASSERT_TRUE(item);
    // s = sqrt2 sin(3pi/4) = 1, c = sqrt2 cos(3pi/4) = -1: the top-left corner
    // shows the texture's (1, 0), the bottom-right (0, 1).
    EXPECT_NEAR(item->vertices[0].u, 1.0f, 1e-6f);
    EXPECT_NEAR(item->vertices[0].v, 0.0f, 1e-6f);
    EXPECT_NEAR(item->vertices[3].u, 0.0f, 1e-6f);
    EXPECT_NEAR(item->vertices[3].v, 1.0f, 1e-6f);
    EXPECT_NEAR(item->vertices[1].u, 0.0f, 1e-6f);  // bottom-left (uc - s uh, vc + c vh)
    EXPECT_NEAR(item->vertices[1].v, 0.0f, 1e-6f);
}

TEST(overlay_quads, a_rotated_quad_interpolates_cut_corners)
{
    // Cut halfway at the left: the left corners move halfway to the right ones.
    auto item = make_rotated_quad_item(tex, 0, 0, 240, 50, 50, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, window);
    ASSERT_TRUE(item);
    EXPECT_FLOAT_EQ(item->vertices[0].x, 0.0f);
    EXPECT_NEAR(item->vertices[0].u, 0.5f, 1e-6f);
    EXPECT_NEAR(item->vertices[1].u, 0.5f, 1e-6f);
    EXPECT_NEAR(item->vertices[2].u, 1.0f, 1e-6f);
    // The right edge is at -1. A square turned by 1 radian would reach about 69 pixels from its
    // centre and so into the window, yet no item is made: the rejection goes by the unturned half
    // sizes.
    EXPECT_FALSE(make_rotated_quad_item(tex, 0, -51, 240, 50, 50, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, window));
}

TEST(overlay_quads, hud_sprites_cut_their_left_and_bottom_edges)
{
    // One item is reused for the three calls, so each call has to overwrite the fields checked
    // after it.
    overlay_item item;
    // Position arguments are edges, not a centre: left, bottom, right, top, followed by an x
    // offset. The sprite is 40 wide and loses 10 on the left, so u starts at 255 * 10 / 40 =
    // 63.75.
    float bottom = make_hud_sprite_item(item, tex, -10, 100, 30, 140, 0.0f, 0xFFFFFFFFu, window);
    EXPECT_FLOAT_EQ(bottom, 100.0f);
    EXPECT_EQ(item.flags, 17);
    EXPECT_FLOAT_EQ(item.vertices[0].x, 0.0f);
    EXPECT_FLOAT_EQ(item.vertices[0].u, 63.75f);
    EXPECT_FLOAT_EQ(item.vertices[2].x, 30.0f);
    EXPECT_FLOAT_EQ(item.vertices[2].u, 255.0f);
    EXPECT_FLOAT_EQ(item.vertices[1].v, 127.5f);
    // Bottom below 0 with an offset moving the centre.
    bottom = make_hud_sprite_item(item, tex, 100, -20, 140, 20, 5.0f, 0, window);
    // The returned value is the bottom edge after clipping, 0 instead of -20. The offset of 5
    // shifts x only, and v at the bottom falls from 127.5 to 63.75 because half the height is cut.
    EXPECT_FLOAT_EQ(bottom, 0.0f);
    EXPECT_FLOAT_EQ(item.vertices[0].x, 105.0f);
    EXPECT_FLOAT_EQ(item.vertices[1].v, 127.5f - 20.0f * 63.75f / 20.0f);
    overlay_window_state mirrored = window;
    mirrored.mirrored = true;
    make_hud_sprite_item(item, tex, 100, 100, 140, 140, 0.0f, 0, mirrored);
    EXPECT_FLOAT_EQ(item.vertices[0].x, 540.0f);
    EXPECT_FLOAT_EQ(item.vertices[2].x, 500.0f);
}

}  // namespace
}  // namespace tvl
