#include "runtime/fading_quads.h"

#include <gtest/gtest.h>

#include "runtime/world_quad_table.h"

namespace tvl {
namespace {

// A pool of `nodes` with `fading` of them handed to quads 0.. and fading.
struct fade_rig {
    fading_quads fades;
    world_quad_table quads;

    fade_rig(std::size_t nodes, std::size_t fading, std::uint8_t alpha, std::int64_t start_ms) : fades(nodes) {
        for (std::size_t i = 0; i < fading; ++i) {
            const std::int32_t node = fades.take();
            world_quad* q = quads.claim();
            q->vertex_count = 4;
            fades.at(node).quad_index = static_cast<std::int32_t>(i);
            fades.start_fade(node, start_ms, alpha);
        }
    }
};

TEST(fading_quads, a_quad_fades_over_a_time_that_shrinks_as_the_pool_fills) {
    struct row {
        std::size_t nodes;
        std::int64_t elapsed_ms;
        std::uint8_t alpha;
        float value;  // opacity, or -1 once gone
    };
    const row rows[] = {
        // 99 nodes free: 3980 ms to fade from opaque.
        {100, 0, 255, 1.0f},
        {100, 1990, 255, 0.5f},
        {100, 3980, 255, 0.0f},
        {100, 3981, 255, -1.0f},
        // none free: 2000 ms.
        {1, 1000, 255, 0.5f},
        {1, 2001, 255, -1.0f},
        // a mark that started half faded
        {1, 0, 127, 127.0f / 255.0f},
        {1, 1001, 127, -1.0f},
    };
    for (const row& r : rows) {
        fade_rig rig(r.nodes, 1, r.alpha, 1000);
        rig.fades.step(1000 + r.elapsed_ms, rig.quads);
        const world_quad& q = rig.quads.entries[0];
        if (r.value < 0) {
            EXPECT_EQ(q.vertex_count, 0) << r.nodes << " " << r.elapsed_ms;
        } else {
            EXPECT_EQ(q.vertex_count, 4) << r.nodes << " " << r.elapsed_ms;
            EXPECT_NEAR(q.value, r.value, 1e-6) << r.nodes << " " << r.elapsed_ms;
        }
    }
}

TEST(fading_quads, a_faded_quad_frees_its_node) {
    fade_rig rig(3, 3, 255, 0);
    EXPECT_EQ(rig.fades.free_count(), 0u);
    EXPECT_EQ(rig.fades.take(), fading_quads::none);
    // The newest fade heads the list; a later start fades later.
    rig.fades.start_fade(0, 1500, 255);
    rig.fades.step(2001, rig.quads);
    EXPECT_EQ(rig.fades.free_count(), 2u);
    EXPECT_EQ(rig.fades.fading_head(), 0);
    EXPECT_EQ(rig.quads.entries[1].vertex_count, 0);
    EXPECT_EQ(rig.quads.entries[0].vertex_count, 4);
    // Freed nodes go to the front of the free list and are taken again.
    const std::int32_t again = rig.fades.take();
    EXPECT_TRUE(again == 1 || again == 2);
    rig.fades.step(10'000, rig.quads);
    EXPECT_EQ(rig.fades.free_count(), 2u);
    EXPECT_EQ(rig.fades.fading_head(), fading_quads::none);
}

TEST(fading_quads, rebuilding_frees_every_node_in_order) {
    fading_quads fades(4);
    fades.take();
    fades.start_fade(fades.take(), 0, 255);
    fades.rebuild(fading_quads::capacity + 10);
    EXPECT_EQ(fades.node_count(), fading_quads::capacity);
    EXPECT_EQ(fades.free_count(), fading_quads::capacity);
    EXPECT_EQ(fades.take(), 0);
    EXPECT_EQ(fades.take(), 1);
    // Indices outside the pool are left alone.
    fades.start_fade(-1, 0, 255);
    fades.release(1000);
    EXPECT_EQ(fades.fading_head(), fading_quads::none);
}

}  // namespace
}  // namespace tvl
