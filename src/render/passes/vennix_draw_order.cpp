/*
 * Rebuilds four draw buckets from the marked entries of the tree's three draw lists. clear_marks()
 * has to run before the walk that sets the marks, or entries from the previous frame would be
 * drawn again; fill_buckets() runs after it. The deferred list depends on the camera's place and
 * direction along the track, and start_index carries its starting entry from one frame to the
 * next.
 */
#include "render/passes/vennix_draw_order.h"

#include "assets/object_tree.h"
#include "render/pass_pipelines.h"
#include "render/passes/model_walk.h"
#include "runtime/camera_state.h"

namespace tvl {

namespace {

constexpr std::uint32_t both_late_flags = 0x400000 | 0x4000000;

void clear_list(draw_list& list) {
    // The stored count may exceed the array, so it is cut to the capacity. Only the mark bit is
    // removed; nodes and keys stay.
    const std::int32_t n = std::min(list.count, list.capacity());
    for (std::int32_t i = 0; i < n; ++i) list.entries[static_cast<std::size_t>(i)].flags &= ~draw_entry_marked;
}

bool valid_node(std::int32_t node) { return node >= 0 && node < object_tree_capacity; }

std::uint8_t level_of(const object_tree_node& node) { return static_cast<std::uint8_t>(node.flags & 0x3); }

}  // namespace

void vennix_draw_order::clear_marks(object_tree& tree) const {
    scene_draw_lists& lists = tree.draw_lists();
    clear_list(lists.primary);
    clear_list(lists.secondary);
    clear_list(lists.deferred);
    lists.marked = 0;
}

void vennix_draw_order::fill_buckets(object_tree& tree, const view_pose& view, draw_buckets& buckets) {
    // Emptied before the early return, so a frame without marks leaves no old items. Buckets 3 and
    // 4 keep their contents.
    for (std::size_t b : {0u, 1u, 2u, 5u}) buckets.counts[b] = 0;
    scene_draw_lists& lists = tree.draw_lists();
    if (!lists.marked) return;

    auto marked = [](const draw_list_entry& e) { return (e.flags & draw_entry_marked) && valid_node(e.node); };

    const std::int32_t primary_count = std::min(lists.primary.count, lists.primary.capacity());
    for (std::int32_t i = 0; i < primary_count; ++i) {
        const draw_list_entry& e = lists.primary.entries[static_cast<std::size_t>(i)];
        if (!marked(e)) continue;
        const object_tree_node& node = tree.node(e.node);
        buckets.append(0, draw_item{e.node, static_cast<float>(node.draw_slot), level_of(node)});
    }

    // The deferred list, in a circle from the entry just behind the camera.
    const draw_list& deferred = lists.deferred;
    const std::int32_t n = std::min(deferred.count, deferred.capacity());
    if (n > 0) {
        const std::array<float, 3> c = view.position;
        const std::array<float, 3> ahead = {c[0] + view.look_ahead[0], c[1], c[2] + view.look_ahead[1]};
        const float pc = track_progress(tree.progress(), c);
        const float pa = track_progress(tree.progress(), ahead);
        // Looking along rising progress counts as forward, also when either progress is unknown. A
        // step beyond 1000 is read as passing the point where progress starts over: from 5000 to
        // 20 gives d = -4980, still forward, while 100 to 40 gives -60, backward.
        bool forward = true;
        if (pc != -1.0f && pa != -1.0f) {
            const float d = pa - pc;
            forward = (d >= 0.0f && d <= 1000.0f) || d < -1000.0f;
        }
        const float p0 = pc == no_progress ? 0.0f : pc;
        // Signed distance from the camera along the viewing direction: negative lies behind,
        // positive ahead.
        auto delta = [&](std::int32_t i) {
            const float v = deferred.entries[static_cast<std::size_t>(i)].key - p0;
            return forward ? v : -v;
        };
        std::int32_t s = start_index;
        if (s >= n - 1 || s < 0) s = 0;
        const float ds = delta(s);
        // A start entry 50 to 1000 behind the camera is kept, which saves the search in most small
        // camera moves. Looking forward with p0 = 500, a key of 480 gives -20, too near, so the
        // search steps to lower indices while the distance stays above -1000.
        if (ds < -1000.0f || ds > -50.0f) {
            const bool back = (ds <= -50.0f) != forward;
            const std::int32_t step = back ? -1 : 1;
            for (std::int32_t j = s + step; j >= 0 && j < n && (back ? delta(j) > -1000.0f : delta(j) < -50.0f);
                 j += step) {
                s = j;
            }
        }
        start_index = s;

        // Looking forward, the circle runs to lower indices and wraps at the end: four entries
        // starting at 1 are visited as 1, 0, 3, 2. The entries next ahead of the start therefore
        // come last.
        const std::int32_t direction = forward ? -1 : 1;
        float emitted = 0.0f;
        // The first sweep takes nodes that write depth, the second those that do not. The
        // numbering runs on across both, so the second group sorts after the first, and it
        // advances only when append() succeeds.
        for (int sweep = 0; sweep < 2; ++sweep) {
            const bool want_late = sweep == 1;
            std::int32_t i = s;
            for (std::int32_t visited = 0; visited < n; ++visited) {
                const draw_list_entry& e = deferred.entries[static_cast<std::size_t>(i)];
                if (marked(e)) {
                    const object_tree_node& node = tree.node(e.node);
                    if (((node.flags & walk_flag::depth_write_off) != 0) == want_late &&
                        buckets.append(2, draw_item{e.node, emitted, level_of(node)})) {
                        emitted += 1.0f;
                    }
                }
                i += direction;
                if (i < 0) i = n - 1;
                if (i >= n) i = 0;
            }
        }
    } else {
        start_index = 0;
    }

    const std::int32_t secondary_count = std::min(lists.secondary.count, lists.secondary.capacity());
    for (std::int32_t i = 0; i < secondary_count; ++i) {
        const draw_list_entry& e = lists.secondary.entries[static_cast<std::size_t>(i)];
        if (!marked(e)) continue;
        const object_tree_node& node = tree.node(e.node);
        // Both bits are required; a node with just one goes to bucket 1. Only bucket 5 receives
        // the entry's key, bucket 1 gets 0.
        if ((node.flags & both_late_flags) == both_late_flags) {
            buckets.append(5, draw_item{e.node, e.key, level_of(node)});
        } else {
            buckets.append(1, draw_item{e.node, 0.0f, level_of(node)});
        }
    }
}

}  // namespace tvl
