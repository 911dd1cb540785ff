#pragma once

#include <array>
#include <cstdint>

namespace tvl {

class draw_buckets;
class object_tree;
struct view_pose;

// The second game's draw lists around the bucket walk. Before it, every
// entry's mark and the lists' marked byte are cleared; after it, buckets 0,
// 1, 2 and 5 are refilled from the marked entries: the primary list in list
// order (bucket 0), the deferred list in track order as seen from the camera
// (bucket 2, entries of nodes flagged 0x800 after all others), the secondary
// list in list order (bucket 5 for nodes with both 0x400000 and 0x4000000,
// else bucket 1). Main thread.
class vennix_draw_order {
public:
    void clear_marks(object_tree& tree) const;
    void fill_buckets(object_tree& tree, const view_pose& view, draw_buckets& buckets);

    // Where the last frame's sweep of the deferred list started.
    std::int32_t start_index = 0;
};

}  // namespace tvl
