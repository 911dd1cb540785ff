/*
 * Checks the layout figures worked out from the window's size. update_screen_metrics fills three
 * shared areas, full_area, classic_area and hud_area, and the projection_state passed to it;
 * follow_screen_resize also places the radar, but only while current_game is game_ostrel. The
 * areas and current_game are globals that outlive a test, so a test sets them up before it relies
 * on them.
 */
#include "app/screen_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/current_game.h"
#include "app/screen_resize.h"
#include "games/ostrel/radar_placement.h"

namespace {

// For 1920 x 1080 the classic width is 1080 * 4 / 3 = 1440, which leaves 240 each side. The bias
// moves the HUD from there towards the full width: 1440 + 0.95 * 480 = 1896, left 12. The scales
// are 1080 / 384 = 2.8125 and 1920 / 512 = 3.75.
struct metrics_case {
    int width, height;
    float bias;
    float classic_width, classic_left, hud_width, hud_left, classic_scale, full_scale;
};

class screen_metrics_table : public testing::TestWithParam<metrics_case> {};

TEST_P(screen_metrics_table, areas) {
    const auto& c = GetParam();
    tvl::projection_state projection;
    tvl::update_screen_metrics(c.width, c.height, c.bias, projection);
    EXPECT_FLOAT_EQ(tvl::classic_area.width, c.classic_width);
    EXPECT_NEAR(tvl::classic_area.left, c.classic_left, 0.01);
    EXPECT_NEAR(tvl::classic_area.right, c.width - c.classic_left, 0.01);
    EXPECT_FLOAT_EQ(tvl::hud_area.width, c.hud_width);
    EXPECT_NEAR(tvl::hud_area.left, c.hud_left, 0.01);
    EXPECT_FLOAT_EQ(tvl::classic_area.scale_x, c.classic_scale);
    EXPECT_FLOAT_EQ(tvl::hud_area.scale_x, c.classic_scale);
    EXPECT_FLOAT_EQ(tvl::hud_area.scale_y, c.height / 384.0f);
    EXPECT_FLOAT_EQ(tvl::full_area.scale_x, c.full_scale);
    EXPECT_FLOAT_EQ(tvl::full_area.left, 0.0f);
    EXPECT_FLOAT_EQ(tvl::full_area.width, static_cast<float>(c.width));
    for (const auto* a : {&tvl::full_area, &tvl::classic_area, &tvl::hud_area}) {
        // The insets are fixed pixel distances, 5 at the left and top and 10 at the right and
        // bottom, whatever the scale.
        EXPECT_FLOAT_EQ(a->inset_left, a->left + 5);
        EXPECT_FLOAT_EQ(a->inset_right, a->right - 10);
        EXPECT_FLOAT_EQ(a->inset_top, 5);
        EXPECT_FLOAT_EQ(a->inset_bottom, c.height - 10.0f);
        EXPECT_FLOAT_EQ(a->centre_x, c.width / 2.0f);
        EXPECT_FLOAT_EQ(a->centre_y, c.height / 2.0f);
    }
}

// 1280 x 1024 is narrower than 4:3, so the classic area is wider than the window and starts at a
// negative left. The last two rows show the bias held to 0 to 1: 1.5 acts as 1 and -1 as 0.
INSTANTIATE_TEST_SUITE_P(
    table, screen_metrics_table,
    testing::Values(metrics_case{1920, 1080, 0.95f, 1440, 240, 1896, 12, 2.8125f, 3.75f},
                    metrics_case{1024, 768, 0.95f, 1024, 0, 1024, 0, 2.0f, 2.0f},
                    metrics_case{1280, 1024, 0.95f, 1365.3334f, -42.6667f, 1280.0f + 0.05f * 85.3334f,
                                 -2.1333f, 2.6666667f, 2.5f},
                    metrics_case{2560, 1080, 0.0f, 1440, 560, 1440, 560, 2.8125f, 5.0f},
                    metrics_case{2560, 1080, 1.5f, 1440, 560, 2560, 0, 2.8125f, 5.0f},
                    metrics_case{2560, 1080, -1.0f, 1440, 560, 1440, 560, 2.8125f, 5.0f}));

TEST(screen_metrics, projection_follows_the_window_shape_once) {
    tvl::projection_state projection;
    projection.field_of_view = static_cast<float>(std::numbers::pi / 2);  // 90 degrees for 4:3
    tvl::update_screen_metrics(1024, 768, 0.95f, projection);
    // On a 4:3 window the horizontal field is the camera's own.
    EXPECT_NEAR(projection.horizontal_fov, std::numbers::pi / 2, 1e-6);
    // The tangent of half the vertical field is 3/4 of the horizontal one: 0.75 * tan 45 degrees =
    // 0.75.
    EXPECT_NEAR(projection.vertical_fov, 2 * std::atan(0.75), 1e-6);
    EXPECT_NEAR(projection.tan_half_horizontal, 1.0, 1e-6);
    EXPECT_NEAR(projection.focal_x, 512.0, 1e-3);
    EXPECT_NEAR(projection.focal_y, 384.0 / 0.75, 1e-3);
    EXPECT_FLOAT_EQ(projection.half_width, 512);

    tvl::update_screen_metrics(1920, 1080, 0.95f, projection);
    // A wider window keeps the vertical field and widens the horizontal one: 0.75 * 16 / 9 =
    // 1.333.
    EXPECT_NEAR(projection.tan_half_horizontal, 0.75 * 1920.0 / 1080.0, 1e-5);
    EXPECT_NEAR(projection.focal_y, 540.0 / 0.75, 1e-2);

    projection.focal_x = 12345.0f;  // untouched by a second call with the same size
    tvl::update_screen_metrics(1920, 1080, 0.95f, projection);
    EXPECT_EQ(projection.focal_x, 12345.0f);
}

TEST(screen_metrics, no_field_of_view_leaves_the_projection_alone) {
    tvl::projection_state projection;
    tvl::update_screen_metrics(800, 600, 0.5f, projection);
    // Still 0, so the skipped call has not recorded 800 as a width already worked out.
    EXPECT_EQ(projection.computed_width, 0.0f);
}

TEST(screen_resize, places_the_radar_only_in_the_first_game) {
    // Zero serves as a marker: it must survive the first call, made while the launcher is current.
    tvl::ostrel::radar_scale = {0, 0};
    tvl::current_game = tvl::game_launcher;
    tvl::follow_screen_resize(1920, 1080, 0.95f);
    EXPECT_EQ(tvl::ostrel::radar_scale[0], 0.0f);

    tvl::current_game = tvl::game_ostrel;
    tvl::follow_screen_resize(1920, 1080, 0.95f);
    // Put back before the checks, because later tests share this global.
    tvl::current_game = tvl::game_launcher;
    EXPECT_FLOAT_EQ(tvl::ostrel::radar_scale[0], 58.0f * 2.8125f / 206.24f);
    EXPECT_FLOAT_EQ(tvl::ostrel::radar_scale[1], 250.0f * 2.8125f / -480.0f);
    // 12 is the HUD's left edge from the first table row and 5 its inset; only the 28.5 is scaled,
    // giving about 97.16.
    EXPECT_FLOAT_EQ(tvl::ostrel::radar_centre[0], 12 + 5 + 28.5f * 2.8125f);
    EXPECT_FLOAT_EQ(tvl::ostrel::radar_centre[1], 5 + 98 * 2.8125f);
}

}  // namespace
