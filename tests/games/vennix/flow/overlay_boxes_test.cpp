// Which of the 2-D screens' axis-aligned quads follow the 2-D mirror flag.
#include <gtest/gtest.h>

#include "games/vennix/flow/frame_screens_attract.h"
#include "games/vennix/flow/overlay_boxes.h"
#include "games/vennix/flow/program_movies.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"

namespace tvl {
namespace {

TEST(flat_quads, only_the_screen_quads_follow_the_mirror_flag) {
    const overlay_window_state saved = overlay_window;
    overlay_window.mirrored = true;
    overlay_draw_list list(nullptr, nullptr, nullptr);
    const texture_ref texture{4, 1};
    // Mirroring takes x to 640 - x: the edges 20 and 100 become 620 and 540, so the left edge ends
    // up beyond the right.
    add_flat_quad(list, texture, 0, opaque_white, 20.0f, 100.0f, 10.0f, 50.0f, 0.0f, 255.0f, 0.0f, 255.0f);
    // This span, 160 to 480, is centred on 320, so mirroring would show only as swapped edges, 480
    // and 160.
    const overlay_item movie = movie_frame_item(texture, {160.0f, 120.0f, 320.0f, 240.0f}, opaque_white);
    draw_join_banner(list, {texture, texture, texture, texture}, 12000);
    // Restored before the checks, since a failing ASSERT_EQ leaves the test at once and would keep
    // the global flag set. The vertices already hold their final positions.
    overlay_window = saved;

    ASSERT_EQ(list.items.size(), 5u);
    const struct {
        const char* what;
        // Refers into list.items, so nothing may be added to the list once the rows exist.
        const overlay_item& item;
        float left, right;
    } rows[] = {
        {"a screen quad", list.items[0], 620.0f, 540.0f},
        {"a movie frame", movie, 160.0f, 480.0f},
        {"the join banner's left word", list.items[1], 1.25f, 320.625f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Top-left and bottom-left on the left edge, the others on the right.
        EXPECT_FLOAT_EQ(r.item.vertices[0].x, r.left);
        EXPECT_FLOAT_EQ(r.item.vertices[1].x, r.left);
        EXPECT_FLOAT_EQ(r.item.vertices[2].x, r.right);
        EXPECT_FLOAT_EQ(r.item.vertices[3].x, r.right);
    }
}

}  // namespace
}  // namespace tvl
