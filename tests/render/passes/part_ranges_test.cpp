// A model part is drawn only when its vertex and index ranges lie inside its
// mesh's buffers: the GPU would otherwise read past them.
#include <gtest/gtest.h>

#include "assets/upload/mesh_build.h"
#include "render/passes/model_draw.h"

namespace tvl {
namespace {

TEST(part_fits_buffers, refuses_ranges_past_the_buffers_or_negative)
{
    constexpr std::uint64_t v = sizeof(mesh_vertex);
    constexpr std::uint64_t i = sizeof(std::uint16_t);
    struct row {
        part_range part;
        std::uint64_t vertex_bytes, index_bytes;
        bool indexed, fits;
    };
    const row rows[] = {
        {{0, 4, 0, 6}, 4 * v, 6 * i, true, true},           // exactly the buffers
        {{2, 4, 3, 6}, 6 * v, 9 * i, true, true},           // a later part, exactly
        {{2, 4, 3, 6}, 5 * v, 9 * i, true, false},          // one vertex past
        {{2, 4, 3, 6}, 6 * v, 8 * i, true, false},          // one index past
        {{7, 0, 0, 0}, 6 * v, 0, false, false},             // first vertex past the end
        {{0, 3, 0, 0}, 3 * v + v - 1, 0, false, true},      // a partial vertex is not counted
        {{0, 4, 0, 0}, 4 * v - 1, 0, false, false},
        {{0, 4, 0, 99}, 4 * v, 0, false, true},             // no index buffer: index range unused
        {{-1, 4, 0, 6}, 4 * v, 6 * i, true, false},
        {{0, -4, 0, 6}, 4 * v, 6 * i, true, false},
        {{0, 4, -3, 6}, 4 * v, 6 * i, true, false},
        {{0, 4, 0, -6}, 4 * v, 6 * i, true, false},
        // Sums that overflow 64 bits do not wrap round into the buffer.
        {{1, INT64_MAX, 0, 0}, 4 * v, 0, false, false},
        {{0, 4, 1, INT64_MAX}, 4 * v, 6 * i, true, false},
    };
    for (const row& r : rows) {
        EXPECT_EQ(part_fits_buffers(r.part, r.vertex_bytes, r.index_bytes, r.indexed), r.fits)
            << r.part.first_vertex << "+" << r.part.vertex_count << " vertices, " << r.part.first_index << "+"
            << r.part.index_count << " indices in " << r.vertex_bytes << " / " << r.index_bytes << " bytes";
    }
}

}  // namespace
}  // namespace tvl
