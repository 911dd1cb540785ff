// The overlay item a movie frame is drawn with.
#include <gtest/gtest.h>

#include "games/vennix/flow/program_movies.h"

namespace tvl {
namespace {

TEST(movie_frame_item, is_centred_and_spans_the_whole_texture_over_its_rectangle) {
    const struct {
        std::array<float, 4> rectangle;  // x, y, width, height
        float left, right, bottom, top;
    } cases[] = {
        {{0.0f, 0.0f, 640.0f, 480.0f}, 0.0f, 640.0f, 0.0f, 480.0f},
        {{160.0f, 120.0f, 320.0f, 240.0f}, 160.0f, 480.0f, 120.0f, 360.0f},
    };
    const texture_ref texture{4, 2};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        const overlay_item item = movie_frame_item(texture, c.rectangle, 0x80FFFFFFu);
        // No side anchor: on a wide window it stays in the middle 4:3 area.
        EXPECT_EQ(item.flags, 0);
        EXPECT_EQ(item.texture, texture);
        // Top-left, bottom-left, top-right, bottom-right.
        const std::array<std::array<float, 4>, 4> expected{{{c.left, c.top, 0.0f, 0.0f},
                                                           {c.left, c.bottom, 0.0f, 255.5f},
                                                           {c.right, c.top, 255.5f, 0.0f},
                                                           {c.right, c.bottom, 255.5f, 255.5f}}};
        for (std::size_t i = 0; i < 4; ++i) {
            const overlay_vertex& v = item.vertices[i];
            EXPECT_FLOAT_EQ(v.x, expected[i][0]) << "vertex " << i;
            EXPECT_FLOAT_EQ(v.y, expected[i][1]) << "vertex " << i;
            EXPECT_FLOAT_EQ(v.u, expected[i][2]) << "vertex " << i;
            EXPECT_FLOAT_EQ(v.v, expected[i][3]) << "vertex " << i;
            EXPECT_EQ(v.colour, 0x80FFFFFFu);
            EXPECT_FLOAT_EQ(v.one_over_w, 1.0f);
        }
    }
}

}  // namespace
}  // namespace tvl
