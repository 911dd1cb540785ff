/*
 * Checks the matrix and uniform arithmetic behind a frame on plain CPU values, with no device
 * involved. Geometric checks push points through apply() and compare where they land, while others
 * read single matrix elements, which pins the storage layout as well as the result. Results of
 * update_camera land in a scene_staging, the same structure make_scene_uniforms later reads
 * together with per-frame values and fog. Each test builds its own state, so the order of the
 * tests does not matter.
 */
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "render/passes/frame_math.h"
#include "runtime/camera_state.h"
#include "runtime/fog_state.h"
#include "runtime/projection_state.h"

namespace tvl {
namespace {

// Treats element c * 4 + r as column c, row r, so a translation sits in elements 12 to 14. The
// result is not divided by w; callers checking projected points divide by the fourth component
// themselves.
std::array<float, 4> apply(const mat4_f32& m, std::array<float, 4> v)
{
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[r] += m[c * 4 + r] * v[c];
    }
    return out;
}

TEST(frame_math, the_view_matrix_takes_world_points_into_the_camera_frame)
{
    camera_state cam;
    // Right = world -z, up = y, forward = world x; at (10, 2, -3).
    cam.rows = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, 2, -3, 1}}};
    // A view point is the offset from the camera measured along its axes. World (10, 2, -7) is (0,
    // 0, -4) away from the camera, and against right = (0, 0, -1) that gives x = 4.
    const mat4_f32 view = view_matrix_of(cam);
    struct row {
        std::array<float, 4> world, view;
    };
    for (const row& r : {row{{10, 2, -3, 1}, {0, 0, 0, 1}},      // the camera itself
                         row{{15, 2, -3, 1}, {0, 0, 5, 1}},      // 5 ahead
                         row{{10, 4, -3, 1}, {0, 2, 0, 1}},      // 2 up
                         row{{10, 2, -7, 1}, {4, 0, 0, 1}}}) {   // 4 to the right
        const auto got = apply(view, r.world);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[static_cast<std::size_t>(i)], r.view[static_cast<std::size_t>(i)], 1e-5f);
    }
    // The camera matrix is the rows as stored, read back as camera-to-world.
    const auto back = apply(camera_matrix_of(cam), {0, 0, 5, 1});
    // Five units along forward (1, 0, 0) from (10, 2, -3) is (15, 2, -3), which undoes the "5
    // ahead" row above.
    EXPECT_NEAR(back[0], 15.0f, 1e-5f);
    EXPECT_NEAR(back[2], -3.0f, 1e-5f);
}

TEST(frame_math, the_projection_puts_depth_0_at_near_and_1_at_far)
{
    struct row {
        float aspect, fov, n, f;
    };
    for (const row& r : {row{4.0f / 3.0f, std::numbers::pi_v<float> / 2, 0.3f, 1000.0f},
                         row{16.0f / 9.0f, 0.7853982f, 0.5f, 65536.0f}}) {
        mat4_f32 p{};
        ASSERT_TRUE(make_projection(r.aspect, r.fov, r.n, r.f, p));
        const float t = 0.75f * std::tan(r.fov / 2);  // the vertical half-tangent of a 4:3 field
        // The field of view is the horizontal one at 4:3. For 90 degrees t is 0.75, so p[0] is 1
        // and p[5] is 4/3; a wider aspect shrinks p[0] only.
        EXPECT_FLOAT_EQ(p[0], 1.0f / (r.aspect * t));
        EXPECT_FLOAT_EQ(p[5], 1.0f / t);
        EXPECT_FLOAT_EQ(p[10], r.f / (r.f - r.n));
        EXPECT_EQ(p[11], 1.0f);
        // With p[11] = 1, w equals z. At z = n the two depth terms cancel to 0; at z = f they sum
        // to f, and dividing by w = f gives 1.
        EXPECT_FLOAT_EQ(p[14], -r.f * r.n / (r.f - r.n));
        // Five of the sixteen elements are set, so eleven must be zero. A stray p[15], for
        // instance, would make w differ from z.
        int zeros = 0;
        for (float v : p) zeros += v == 0.0f;
        EXPECT_EQ(zeros, 11);
        const auto near_point = apply(p, {0, 0, r.n, 1});
        const auto far_point = apply(p, {0, 0, r.f, 1});
        EXPECT_NEAR(near_point[2] / near_point[3], 0.0f, 1e-5f);
        EXPECT_NEAR(far_point[2] / far_point[3], 1.0f, 1e-5f);
    }
}

TEST(frame_math, an_unusable_projection_keeps_the_previous_one)
{
    // Starting from a known matrix makes a partial write by a rejected call visible in the
    // comparison below.
    mat4_f32 p = identity_matrix;
    EXPECT_FALSE(make_projection(0.0f, 1.0f, 0.3f, 100.0f, p));
    EXPECT_FALSE(make_projection(1.0f, 0.0f, 0.3f, 100.0f, p));
    // 3.2 is just above pi, so the upper limit of the field of view is tested too.
    EXPECT_FALSE(make_projection(1.0f, 3.2f, 0.3f, 100.0f, p));
    EXPECT_EQ(p, identity_matrix);
    // No far plane beyond the near one yet: the default far plane.
    ASSERT_TRUE(make_projection(1.0f, 1.0f, 0.3f, 0.0f, p));
    EXPECT_FLOAT_EQ(p[10], default_far_plane / (default_far_plane - 0.3f));
}

TEST(frame_math, the_projection_shows_exactly_the_culling_frustum)
{
    // The camera set-up's fields of view for a window: a point on the edge
    // of the culling frustum lands on the edge of the picture.
    struct row {
        float width, height;
    };
    for (const row& r : {row{640, 480}, row{1920, 1080}, row{800, 800}}) {
        projection_state pr;
        pr.field_of_view = std::numbers::pi_v<float> / 2;
        // At 640 x 480 the half-tangent is 4/3 x 0.75 = 1, a field of 90 degrees; at 800 x 800 it
        // is 0.75, the same as vertically.
        const double horizontal = 2.0 * std::atan(r.width / r.height * 0.7499999908297853);
        const float tan_h = static_cast<float>(std::tan(horizontal / 2));
        const float tan_v = 0.75f;  // 2 x atan(0.75) vertically
        mat4_f32 p{};
        ASSERT_TRUE(make_projection(r.width / r.height, pr.field_of_view, 0.3f, 100.0f, p));
        const auto right = apply(p, {tan_h * 10.0f, 0, 10.0f, 1});
        const auto top = apply(p, {0, tan_v * 10.0f, 10.0f, 1});
        EXPECT_NEAR(right[0] / right[3], 1.0f, 1e-5f) << r.width << "x" << r.height;
        EXPECT_NEAR(top[1] / top[3], 1.0f, 1e-5f) << r.width << "x" << r.height;
    }
}

TEST(frame_math, the_camera_step_follows_the_window_and_the_camera)
{
    camera_state cam;
    cam.rows = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -5, 1}}};
    projection_state p;
    p.field_of_view = std::numbers::pi_v<float> / 2;
    p.near_plane = 0.3f;
    p.far_plane = 100.0f;
    scene_staging staging(2.0f);
    // Before the camera is ready the view keeps its value.
    cam.ready = 0;
    update_camera(cam, p, staging, 800, 600, 2);
    // Only the view waits for the ready flag; the projection is already written by this call.
    EXPECT_EQ(staging.view, identity_matrix);
    EXPECT_FLOAT_EQ(staging.projection[0], 1.0f);  // 4:3: the horizontal field is the setting
    cam.ready = 1;
    update_camera(cam, p, staging, 1600, 600, 2);
    // The camera stands at z = -5, so the world origin is 5 ahead of it.
    EXPECT_FLOAT_EQ(staging.view[14], 5.0f);
    EXPECT_FLOAT_EQ(staging.projection[0], 600.0f / 1600.0f / 0.75f);  // resized: aspect in the same pass
    EXPECT_EQ(staging.camera[12], 0.0f);
    EXPECT_EQ(staging.camera[14], -5.0f);
    EXPECT_FLOAT_EQ(staging.draw_distance_bias, 2.0f);
    // The bias passed to the constructor is still 2 after both updates, and 1 / (2 x 2) = 0.25.
    EXPECT_FLOAT_EQ(staging.inverse_bias_squared, 0.25f);
}

TEST(frame_math, the_first_game_gets_the_camera_heading)
{
    camera_state cam;
    cam.ready = 1;
    projection_state p;
    p.field_of_view = 1.0f;
    scene_staging staging;
    const float h = 0.6f;
    // Forward row (sin h, 0, cos h): h = atan2(r2.x, r2.z).
    cam.rows[2] = {std::sin(h), 0.0f, std::cos(h), 0.0f};
    update_camera(cam, p, staging, 640, 480, 1);
    EXPECT_FLOAT_EQ(staging.heading_cos, std::cos(h));
    EXPECT_FLOAT_EQ(staging.heading_neg_sin, -std::sin(h));
    // A fresh staging is needed, as the first one already holds a heading.
    scene_staging other;
    update_camera(cam, p, other, 640, 480, 2);
    EXPECT_EQ(other.heading_cos, 0.0f);  // second game: not computed
}

TEST(frame_math, the_light_is_turned_into_view_space_unless_it_is_there)
{
    camera_state cam;
    cam.rows = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}};
    scene_light l;
    l.direction = {1, 0, 0};
    l.in_view_space = true;
    EXPECT_EQ(view_light_of(l, cam), (std::array<float, 3>{1, 0, 0}));
    l.in_view_space = false;
    // The light is measured along the camera's axes: (1, 0, 0) is exactly forward, so it becomes
    // +z.
    EXPECT_EQ(view_light_of(l, cam), (std::array<float, 3>{0, 0, 1}));
}

TEST(frame_math, scene_uniforms_carry_the_window_hud_bias_mirror_and_fog)
{
    scene_staging staging;
    staging.projection[0] = 3.0f;
    fog_state fog_off;
    // Non-zero entries, so that a table copied despite disabled fog would show up below.
    fog_off.table.fill(0.5f);
    scene_frame_values values;
    values.view_light = {0, 1, 0};
    values.shading_constant = 0.3f;
    values.window_width = 1920;
    values.window_height = 1080;
    values.hud_position_bias = 0.8f;
    values.mirrored = true;
    scene_uniforms u = make_scene_uniforms(staging, values, fog_off);
    EXPECT_EQ(u.projection[0], 3.0f);
    EXPECT_FLOAT_EQ(u.light_strength, 0.7f);
    EXPECT_EQ(u.window_size, (std::array<float, 2>{1920, 1080}));
    EXPECT_FLOAT_EQ(u.overlay_scale, 1080.0f / 1920.0f * 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(u.edge_offset, 0.8f);
    // A mirrored frame sets bit 1 even with the fog off; the table is not copied.
    EXPECT_EQ(u.flags, scene_flag_mirrored);
    EXPECT_EQ(u.fog_table[3], 0.0f);

    fog_state fog_on;
    fog_on.enabled = true;
    fog_on.published_colour = {0.1f, 0.2f, 0.3f};
    fog_on.colour = {0.9f, 0.9f, 0.9f};  // not yet published: not used
    // A ramp gives these entries distinct values, so a shifted or reordered copy fails the
    // comparison.
    for (std::size_t i = 0; i < 64; ++i) fog_on.table[i] = static_cast<float>(i) / 64.0f;
    values.mirrored = false;
    u = make_scene_uniforms(staging, values, fog_on);
    EXPECT_EQ(u.flags, scene_flag_fog);
    EXPECT_EQ(u.fog_colour, fog_on.published_colour);
    EXPECT_EQ(u.fog_table, fog_on.table);
}

}  // namespace
}  // namespace tvl
