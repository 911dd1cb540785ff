// The model pass never leaves a descriptor the model shader may read
// unwritten: the software driver reads a null descriptor as a null pointer
// and the whole program ends in one of its rasterizer threads. Models whose
// textures are gone and reflecting models without a reflection texture are
// drawn with blank textures instead.
#include <gtest/gtest.h>

#include "render/passes/frame_rig.h"
#include "render/passes/model_walk.h"

namespace tvl {
namespace {

using namespace tvl::test;

constexpr std::array<std::uint32_t, 2> square_probe{40, 33};

// The rig's square (object 0), or its reflecting twin (object 1) with the
// node's shading flag, where the frame rig's other tests put it.
std::int32_t place_square(frame_rig& rig, std::int32_t object, std::uint32_t flags)
{
    const std::int32_t node =
        rig.tree.create_node({rig.loader, object}, {-3.0f, 2.0f, 6.0f}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, -1, 0, 0);
    rig.tree.node(node).flags |= flags;
    return node;
}

TEST(model_descriptors_gpu, squares_draw_in_their_vertex_colour_whatever_textures_are_missing)
{
    struct row {
        const char* what;
        std::int32_t object;
        std::uint32_t node_flags;
        bool release_textures;
    };
    const row rows[] = {
        {"textured square", 0, 0, false},
        // The square's texture set left the GPU after the mesh was built.
        {"square whose textures are gone", 0, 0, true},
        // Shaded with the reflection texture, which no node override names.
        {"reflecting square without a reflection texture", 1, walk_flag::shading_b, false},
        {"reflecting square without any texture", 1, walk_flag::shading_b, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        frame_rig rig;
        place_square(rig, r.object, r.node_flags);
        if (r.release_textures) rig.textures.release_set(rig.loader);
        for (int f = 0; f < 3; ++f) {
            const auto pixels = rig.frame(2, true);
            // White texture (or the blank one) times the red vertex colour,
            // shaded by the light where the part is lit.
            const auto square = rig.at(pixels, square_probe[0], square_probe[1]);
            EXPECT_GT(square[0], 100) << "square red";
            EXPECT_LT(square[1], 4) << "square green";
            EXPECT_LT(square[2], 4) << "square blue";
            expect_colour(rig.at(pixels, 80, 60), {0, 0, 0}, "background");
        }
        EXPECT_EQ(rig.renderer->models.draws, 3u);
        EXPECT_EQ(rig.gpu.validation_errors(), 0);
        for (const auto& m : rig.gpu.validation_messages()) ADD_FAILURE() << m;
    }
}

}  // namespace
}  // namespace tvl
