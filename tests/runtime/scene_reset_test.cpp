/*
 * Checks what reset_scene does to process-wide state: each test dirties some globals, calls the
 * reset and compares them with the expected starting values. Numbers that depend on the picture's
 * size are worked out again here from that size. The state outlives a test, so the first two end
 * with a second reset that clears up after them. The last test is about ownership: the screen
 * element list lets go of its references, while a caller's own reference keeps its element.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "assets/object_tree.h"
#include "runtime/camera_state.h"
#include "runtime/clear_colour.h"
#include "runtime/overlay_quads.h"
#include "runtime/screen_size.h"
#include "runtime/world_quad_table.h"
#include "runtime/projection_state.h"
#include "runtime/scene_reset.h"
#include "runtime/screen/screen_element_list.h"

namespace tvl {
namespace {

TEST(scene_reset, empties_the_tree_and_resets_projection_and_clear_colour)
{
    object_tree& tree = scene_tree();
    tree.reset();
    tree.create_node_at_origin({-1, -1}, -1, 0);
    tree.create_node_at_origin({-1, -1}, 0, 0);
    clear_colour = {0.5f, 0.5f, 0.5f};
    projection.computed_width = 1600;
    projection.computed_height = 900;
    projection.view_matrix[3] = 7;

    reset_scene();

    EXPECT_EQ(tree.live_count(), 0);
    EXPECT_EQ(tree.root(), -1);
    EXPECT_EQ(tree.create_node_at_origin({-1, -1}, -1, 0), 0);  // indices from 0 again
    EXPECT_EQ(clear_colour, (std::array<float, 3>{0, 0, 0}));
    EXPECT_FLOAT_EQ(projection.half_width, 800);
    EXPECT_FLOAT_EQ(projection.half_height, 450);
    // The tangent of half the vertical angle, 0.31066, times the aspect ratio 1600 / 900 gives
    // 0.55228. Half the width, 800, divided by that is about 1448.5, the same as 3.218951 * 450,
    // so both axes get one focal length.
    const double tangent = 1600.0 / 900.0 * 0.31066019496841685;
    EXPECT_FLOAT_EQ(projection.horizontal_fov, static_cast<float>(2 * std::atan(tangent)));
    EXPECT_FLOAT_EQ(projection.focal_x, static_cast<float>(800 / tangent));
    EXPECT_FLOAT_EQ(projection.vertical_fov, 0.6024157f);
    EXPECT_FLOAT_EQ(projection.tan_half_vertical, 0.3106602f);
    EXPECT_FLOAT_EQ(projection.focal_y, 3.218951f * 450);
    EXPECT_EQ(projection.view_matrix[3], 0.0f);
    EXPECT_EQ(projection.view_matrix[15], 1.0f);
    // The create call above left a node in the shared tree; this empties it again.
    reset_scene();
}

TEST(scene_reset, empties_the_world_quads_and_puts_the_camera_at_the_origin)
{
    world_quads.claim()->vertex_count = 4;
    world_quads.claim()->vertex_count = 4;
    camera.rows[3] = {5, 6, 7, 1};
    camera.rows[0] = {0, 0, 1, 0};
    camera.ready = 0;
    screen_size = {1024, 768};
    projection.field_of_view = 1.5f;

    reset_scene();

    EXPECT_EQ(world_quads.count, 0u);
    EXPECT_EQ(world_quads.entries[0].vertex_count, -1);
    EXPECT_EQ(camera.ready, 1);
    EXPECT_EQ(camera.rows[0], (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_EQ(camera.rows[3], (std::array<float, 4>{0, 0, 0, 1}));
    // A quarter of pi replaces the 1.5 set above. The tangent of its half is 0.41421, and 0.41421
    // * 0.75 = 0.31066, the vertical tangent of the first test.
    EXPECT_FLOAT_EQ(projection.field_of_view, 0.7853982f);
    // That horizontal field of a 4:3 screen is the vertical one the reset sets.
    EXPECT_FLOAT_EQ(static_cast<float>(2.0 * std::atan(std::tan(projection.field_of_view / 2.0) * 0.75)),
                    projection.vertical_fov);
    EXPECT_EQ(overlay_window.width, 1024.0f);
    EXPECT_EQ(overlay_window.height, 768.0f);
    // The overlay window takes its size during a reset, so clearing screen_size alone would leave
    // 1024 x 768 in it.
    screen_size = {};
    reset_scene();
}

}  // namespace
}  // namespace tvl

namespace tvl {
namespace {

TEST(scene_reset, releases_the_screen_elements_but_not_the_callers_references)
{
    auto kept = std::make_shared<screen_element>("KEPT", texture_ref{0, 0}, 1.0f, 2.0f, -1.0f, -1.0f);
    screen_elements().append(kept);
    screen_elements().append(std::make_shared<screen_element>("GONE", texture_ref{0, 0}, 0.0f, 0.0f, -1.0f, -1.0f));
    ASSERT_EQ(screen_elements().size(), 2u);
    reset_scene();
    EXPECT_TRUE(screen_elements().empty());
    EXPECT_TRUE(screen_elements().collect_sprites().empty());
    // One owner left means the list gave up its share; the count would be 2 if the element were
    // still listed.
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(kept->x, 1.0f);
}

}  // namespace
}  // namespace tvl
