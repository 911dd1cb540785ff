// The skid-mark rule both games share: a segment goes on while the wheel
// stays within a unit of its line and does not move back; its edge lies
// 0.75 to each side of the wheel along the axle, raised by the game's
// height; its alpha follows the wheel's louder intensity for the cars this
// cabinet keeps intensities of.
#include <gtest/gtest.h>

#include "runtime/skid_marks.h"

namespace tvl {
namespace {

TEST(skid_marks, a_segment_goes_on_within_its_corridor_and_never_back) {
    struct row {
        const char* name;
        vector3 point;
        bool continues;
    };
    const vector3 start{10, 0, 0};
    const vector3 along_x{1, 0, 0};
    const row rows[] = {
        {"straight on", {16, 0, 0}, true},
        {"a unit aside", {16, 0, 1}, true},
        {"further aside", {16, 0, 1.01f}, false},
        {"above the line", {16, 1.01f, 0}, false},
        {"as far as before", {15, 0, 0.5f}, true},
        {"back", {14.9f, 0, 0}, false},
    };
    for (const row& r : rows) EXPECT_EQ(skid_mark_continues(start, along_x, 5.0f, r.point), r.continues) << r.name;
}

TEST(skid_marks, the_edge_spreads_along_the_axle_and_the_alpha_follows_the_louder_intensity) {
    const std::array<vector3, 2> edge = skid_mark_edge({1, 2, 3}, {0, 0, 1}, 0.8f);
    EXPECT_EQ(edge[0], (vector3{1, 2.8f, 2.25f}));
    EXPECT_EQ(edge[1], (vector3{1, 2.8f, 3.75f}));
    struct row {
        bool own;
        std::int32_t skid, smoke;
        float alpha;
    };
    for (const row& r : {row{true, 128, 16, 64.0f}, row{true, 16, 128, 64.0f}, row{true, 300, 0, 65025.0f / 256.0f},
                         row{false, 0, 0, 65025.0f / 256.0f}, row{true, -5, 0, 0.0f}})
        EXPECT_FLOAT_EQ(skid_mark_alpha(r.own, r.skid, r.smoke), r.alpha) << r.skid << " " << r.smoke;
}

}  // namespace
}  // namespace tvl
