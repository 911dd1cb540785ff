#include <gtest/gtest.h>

#include "render/passes/sprite_drawing.h"

namespace tvl {
namespace {

constexpr sprite_space space{800.0f, 600.0f, 1.5f, 1.5625f};

TEST(sprite_uniforms, corners_map_window_pixels_to_clip_space)
{
    sprite_instance e;
    e.x = 200;
    e.y = 450;
    e.width = 400;
    e.height = 300;
    e.depth = 0.25f;
    e.transparency = 51;
    const texture_metrics t{64, 64, 1.0f / 256, 1.0f / 256, false};
    const sprite_uniforms u = make_sprite_uniforms(e, t, space);
    EXPECT_EQ(u.position[0], (std::array<float, 2>{-0.5f, 0.5f}));   // (x, y)
    EXPECT_EQ(u.position[1], (std::array<float, 2>{0.5f, 0.5f}));    // (x + w, y)
    EXPECT_EQ(u.position[2], (std::array<float, 2>{-0.5f, -0.5f}));  // (x, y - h)
    EXPECT_EQ(u.position[3], (std::array<float, 2>{0.5f, -0.5f}));
    EXPECT_EQ(u.depth, 0.25f);
    EXPECT_FLOAT_EQ(u.opacity, 204.0f / 255.0f);
    // The whole texel rectangle of a square texture spans 0..1.
    EXPECT_FLOAT_EQ(u.uv[0][0], 0.0f);
    EXPECT_FLOAT_EQ(u.uv[3][0], 1.0f);
    EXPECT_FLOAT_EQ(u.uv[3][1], 1.0f);
}

TEST(sprite_uniforms, natural_sizes_follow_the_texture_and_the_sprite_scale)
{
    struct row {
        float w_tex, h_tex;
        bool doubled;
        float width, height;  // pixels drawn
    };
    for (const row& r : {row{64, 32, false, 96, 50}, row{64, 32, true, 192, 100}, row{16, 128, false, 24, 200}}) {
        sprite_instance e;
        e.x = 0;
        e.y = 600;
        const texture_metrics t{r.w_tex, r.h_tex, 1.0f / 256, 1.0f / 256, r.doubled};
        const sprite_uniforms u = make_sprite_uniforms(e, t, space);
        EXPECT_FLOAT_EQ((u.position[1][0] + 1.0f) * 400.0f, r.width) << r.w_tex << (r.doubled ? " doubled" : "");
        EXPECT_FLOAT_EQ((1.0f - u.position[2][1]) * 300.0f, r.height);
    }
}

TEST(sprite_uniforms, texture_coordinates_follow_the_shape_and_mirroring)
{
    sprite_instance e;
    e.width = 10;
    e.height = 10;
    e.texel_rect = {0.25f, 0.75f, 0.0f, 0.5f};  // v start, v end, u start, u end
    // A 2:1 texture: u runs over the longer side (m = 1), v is scaled by 1/2 (k).
    const texture_metrics wide{128, 64, 1.0f / 256, 1.0f / 128, false};
    sprite_uniforms u = make_sprite_uniforms(e, wide, space);
    EXPECT_FLOAT_EQ(u.uv[0][0], 0.0f);
    EXPECT_FLOAT_EQ(u.uv[1][0], 0.5f);
    EXPECT_FLOAT_EQ(u.uv[0][1], 0.25f * 256 * 0.5f / 128);
    EXPECT_FLOAT_EQ(u.uv[2][1], 0.75f * 256 * 0.5f / 128);
    e.mirrored = true;
    u = make_sprite_uniforms(e, wide, space);
    EXPECT_FLOAT_EQ(u.uv[0][0], 0.5f);  // u bounds exchanged
    EXPECT_FLOAT_EQ(u.uv[1][0], 0.0f);
    EXPECT_FLOAT_EQ(u.uv[3][0], 0.0f);
}

}  // namespace
}  // namespace tvl
