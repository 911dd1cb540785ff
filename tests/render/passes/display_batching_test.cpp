/*
 * Checks on the CPU how world quads and overlay items are merged into draw batches. Neighbours
 * with the same texture and the same mode or flags share a batch, and a change in either one opens
 * the next. The tests compare quad counts, byte offsets into the vertex data and individual
 * vertices. The last test builds a display list from an empty table with null pointers in place of
 * its device and queue.
 */
#include <gtest/gtest.h>

#include "render/passes/display_lists.h"
#include "runtime/world_quad_table.h"

namespace tvl {
namespace {

// Corner c sits at x = c, so a test can tell from a position which corner a vertex came from. A
// vertex count of 0 stands for a free entry.
world_quad quad(texture_ref texture, std::int32_t mode, float value = 0.5f, std::uint8_t hidden = 0,
                std::int16_t vertices = 4)
{
    world_quad q;
    q.hidden = hidden;
    q.vertex_count = vertices;
    q.mode = mode;
    q.texture = texture;
    q.value = value;
    for (int c = 0; c < 4; ++c) q.corners[static_cast<std::size_t>(c)] = {static_cast<float>(c), 0.0f, 1.0f};
    return q;
}

TEST(display_batching, world_quads_batch_by_texture_and_mode)
{
    const texture_ref a{0, 1}, b{0, 2};
    const std::vector<world_quad> quads = {
        quad(a, 0),
        quad(a, 0, 0.5f, 1),     // hidden: skipped, breaks nothing
        quad(b, 5, 0.5f, 0, 0),  // free entry: skipped, breaks nothing
        quad(a, 0, 0.25f),
        quad(a, 5),              // another mode
        quad(b, 5),              // another texture
        quad(a, 5),              // equal to two back, not adjacent: a new batch
    };
    std::vector<display_vertex> vertices;
    std::vector<world_quad_batch> batches;
    batch_world_quads(quads, vertices, batches);
    ASSERT_EQ(batches.size(), 4u);
    // Five quads remain after skipping two. The first two kept ones are neighbours once the
    // skipped entries are gone, so they merge.
    const std::int32_t counts[] = {2, 1, 1, 1};
    // Offsets are in bytes: a quad takes 4 vertices of 16 bytes, so the first batch of two ends at
    // 128 and the single ones advance by 64.
    const std::int32_t offsets[] = {0, 128, 192, 256};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(batches[i].index, static_cast<std::int32_t>(i));
        EXPECT_EQ(batches[i].quad_count, counts[i]) << i;
        EXPECT_EQ(batches[i].vertex_offset, offsets[i]) << i;
    }
    EXPECT_EQ(batches[1].mode, 5);
    EXPECT_EQ(batches[2].texture, b);
    ASSERT_EQ(vertices.size(), 20u);
    // Four corners per quad with the quad's shared value.
    EXPECT_EQ(vertices[4].opacity, 0.25f);
    // Vertex 5 is corner 1 of the second kept quad.
    EXPECT_EQ(vertices[5].position, (std::array<float, 3>{1.0f, 0.0f, 1.0f}));
}

// Texture (0, 0) with mode 0 equals an all-zero previous key, so a batcher that compared the first
// item with such a key would open no batch for it.
TEST(display_batching, the_first_item_opens_a_batch_even_with_texture_0_0)
{
    std::vector<display_vertex> vertices;
    std::vector<world_quad_batch> batches;
    batch_world_quads(std::vector<world_quad>{quad({0, 0}, 0)}, vertices, batches);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].texture, (texture_ref{0, 0}));

    std::vector<overlay_vertex> overlay_vertices;
    std::vector<overlay_command> commands;
    overlay_item item;
    item.texture = {0, 0};
    batch_overlay_items(std::vector<overlay_item>{item}, overlay_vertices, commands);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].quad_count, 1);
}

TEST(display_batching, overlay_items_batch_by_texture_and_flags)
{
    // Stamps x on the item's vertices, to trace them back to their item after batching.
    auto item = [](texture_ref t, std::uint16_t flags, float x) {
        overlay_item i;
        i.texture = t;
        i.flags = flags;
        for (auto& v : i.vertices) v.x = x;
        return i;
    };
    const texture_ref font{1, 0}, plain{0, 2};
    // Two texts in one font, a bar of the plain texture between two more texts.
    const std::vector<overlay_item> items = {item(font, 0xC0, 1), item(font, 0xC0, 2), item(plain, 0x40, 3),
                                             item(font, 0xC0, 4), item(font, 0xC1, 5)};
    std::vector<overlay_vertex> vertices;
    std::vector<overlay_command> commands;
    batch_overlay_items(items, vertices, commands);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].quad_count, 2);
    EXPECT_EQ(commands[1].texture, plain);
    // Two font quads come first: 2 quads of 4 vertices at 24 bytes each, 192 bytes.
    EXPECT_EQ(commands[1].vertex_offset, 2 * 4 * 24);
    EXPECT_EQ(commands[2].quad_count, 1);
    // The texture matches the item before it; the differing flags alone split the batch.
    EXPECT_EQ(commands[3].flags, 0xC1);
    ASSERT_EQ(vertices.size(), 20u);
    // Vertex 8 is the first one of the third item, after two items of four vertices.
    EXPECT_EQ(vertices[8].x, 3.0f);
}

TEST(display_batching, an_empty_table_builds_no_batch_and_uploads_nothing)
{
    game_display_list list(nullptr, nullptr);
    world_quad_table table;
    table.reset();
    list.build(table, nullptr);
    EXPECT_TRUE(list.batches.empty());
    // The toggle changes even when there is nothing to draw, so it keeps step with the frames and
    // not with the uploads.
    EXPECT_EQ(list.upload_toggle, 1u);
    list.build(table, nullptr);
    EXPECT_EQ(list.upload_toggle, 0u);  // flips every frame
    EXPECT_EQ(list.uploads, 0u);
}

}  // namespace
}  // namespace tvl
