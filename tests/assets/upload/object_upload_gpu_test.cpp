// The synchronous load on a real device (lavapipe) with the validation layer.
#include <cstring>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "assets/asset_library.h"
#include "assets/loader_fixture.h"
#include "assets/texture_group_plan.h"
#include "assets/upload/mesh_build.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/object_upload.h"
#include "assets/upload/texture_set_plans.h"
#include "assets/upload/upload_fixture.h"
#include "assets/upload/upload_readback.h"
#include "render/deletion_queue.h"
#include "render/gpu_session.h"
#include "render/lost_device_waits.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"

namespace tvl {
namespace {

using test::gpu_session;

// The renderer's tables and a registry over a data folder of its own.
struct upload_rig {
    explicit upload_rig(float anisotropy = 16.0f) : anisotropic(anisotropy) {}

    // Declaration order matters from here on: the sampler cache needs the device and the
    // anisotropy, the texture registry needs the samplers and queues, and the mesh table needs the
    // textures and plans. Members are destroyed in the reverse order, so the device outlives
    // everything built on it.
    gpu_session gpu{64, 64};
    float anisotropic;
    sampler_cache samplers{*gpu.device, anisotropic};
    deletion_queues queues{nullptr};
    texture_registry textures{*gpu.device, samplers, queues};
    texture_set_plans plans;
    model_mesh_table meshes{*gpu.device, textures, plans};
    test::loader_fixture fx;
    loader_registry registry;

    // Runs before any member is destroyed. The wait lets the GPU finish with the retired buffers
    // and textures, and the flush then frees them while the device still exists.
    ~upload_rig() { gpu.device->device.waitIdle(); queues.flush_all(); }
};

TEST(object_upload_gpu, a_full_load_puts_textures_and_meshes_on_the_gpu)
{
    upload_rig rig;
    test::sample_folder_shape shape;
    auto d = test::sample_folder(shape);
    // Object 2 has a part of two vertices: no mesh.
    d.objects[2].parts[1].vertices.resize(2);
    // The faces have to go too, since they name vertices up to 24 of the 5 x 5 patch and only two
    // are left. Part 0 stays whole, so this also shows that one short part is enough to leave the
    // object without a mesh.
    d.objects[2].parts[1].faces.clear();
    rig.fx.write("F", d);
    rig.registry.set_origin(rig.fx.origin());

    // The returned index is the loader's place in the registry, and the texture sets, plans and
    // mesh lists are looked up by the same number.
    const std::int32_t index = load_object_loader(rig.registry, rig.meshes, "F", true);
    EXPECT_EQ(index, 0);
    auto loader = rig.registry.at(index);
    EXPECT_EQ(loader->textures().decoded_count(), 0u);  // texels dropped after the upload

    // Textures: one per catalogue texture, with the bytes decoding gives.
    auto reference = rig.fx.make("F");
    // A second loader reads the same folder without touching the GPU and supplies the expected
    // values. The catalogue is enough for textures; models are loaded further down.
    reference->read_catalog();
    const auto& set = rig.textures.textures_of(index);
    ASSERT_EQ(set.size(), static_cast<std::size_t>(shape.textures));
    for (int t = 0; t < shape.textures; ++t) {
        // Must be an ASSERT, since the next line dereferences the entry.
        ASSERT_TRUE(set[static_cast<std::size_t>(t)]);
        const gpu_texture& texture = *set[static_cast<std::size_t>(t)];
        EXPECT_EQ(texture.layout, vk::ImageLayout::eShaderReadOnlyOptimal);
        EXPECT_TRUE(texture.view);
        // The sample textures have last_level 1, counted from zero, so there are two levels.
        EXPECT_EQ(texture.mip_levels, 2u);
        // Extra word 0x42: linear, u clamped; 0x2: linear, repeating.
        EXPECT_EQ(texture.sampler_slot, sampler_key_of(t % 3 == 0 ? 0x42 : 0x2, anisotropy_mode_of(rig.textures)));
        const decoded_texture* expected = reference->textures().get_texture(t);
        const auto level0 = test::read_level0(*rig.gpu.device, texture);
        // Only level 0 is read back, while the decoded texels may continue past it. The check also
        // keeps memcmp inside the expected data.
        ASSERT_LE(level0.size(), expected->texels.size());
        EXPECT_EQ(0, std::memcmp(level0.data(), expected->texels.data(), level0.size())) << "texture " << t;
    }

    // Meshes: one per object with drawable parts, holding the built vertices.
    reference->load_all_models();
    texture_group_plan plan;
    const std::int32_t anisotropy = anisotropy_mode_of(rig.textures);
    // The vertices hold slot numbers that depend on the plan and the anisotropy mode. Both must
    // match what the load used, or the byte comparison below would fail on correct geometry.
    build_texture_group_plan(plan, anisotropy, *reference);
    const auto& list = rig.meshes.meshes_of(index);
    // The list has one entry per object, drawable or not, with null for object 2, so positions
    // remain object numbers.
    ASSERT_EQ(list.size(), static_cast<std::size_t>(shape.objects));
    EXPECT_EQ(list[2], nullptr);
    for (int o = 0; o < shape.objects; ++o) {
        if (o == 2)
            continue;
        ASSERT_TRUE(list[static_cast<std::size_t>(o)]) << o;
        const model_mesh& mesh = *list[static_cast<std::size_t>(o)];
        EXPECT_EQ(mesh.model, (model_ref{index, o}));
        EXPECT_EQ(mesh.has_indices, 1);
        mesh_build_data expected;
        build_model_mesh(expected, *reference, reference->get_model(o), anisotropy, plan);
        EXPECT_EQ(mesh.parts, expected.parts);
        EXPECT_EQ(mesh.vertex_hash, expected.vertex_hash);
        const auto vertices = test::read_buffer(*rig.gpu.device, *mesh.vertex_buffer);
        ASSERT_EQ(vertices.size(), expected.vertices.size() * sizeof(mesh_vertex));
        EXPECT_EQ(0, std::memcmp(vertices.data(), expected.vertices.data(), vertices.size()));
        const auto indices = test::read_buffer(*rig.gpu.device, *mesh.index_buffer);
        // Indices are 16 bits wide, hence two bytes each.
        ASSERT_EQ(indices.size(), expected.indices.size() * 2);
        EXPECT_EQ(0, std::memcmp(indices.data(), expected.indices.data(), indices.size()));
    }
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

// A device lost while the meshes go up (the textures' wait still answered)
// reaches the caller as the error, and the program's crash report with it.
TEST(object_upload_gpu, a_device_lost_during_the_mesh_upload_is_thrown_to_the_caller)
{
    upload_rig rig;
    rig.fx.write("F", test::sample_folder({}));
    rig.registry.set_origin(rig.fx.origin());
    // The argument lets one wait through, the textures' one, before waits report a lost device.
    // Declared after the rig, this object is gone before the rig's destructor waits for the
    // device.
    test::lost_device_waits lost(1);
    EXPECT_THROW(load_object_loader(rig.registry, rig.meshes, "F", true), vk::DeviceLostError);
    // Shows that the error came from a wait answered as lost and not from some other failure.
    EXPECT_GE(lost.lost_answers(), 1);
}

TEST(object_upload_gpu, a_known_folder_without_full_reads_nothing_more)
{
    upload_rig rig;
    rig.fx.write("F", test::sample_folder({}));
    rig.registry.set_origin(rig.fx.origin());
    // Without the full flag the folder gets its index and its header is read, but no models or
    // textures are loaded.
    EXPECT_EQ(load_object_loader(rig.registry, rig.meshes, "F", false), 0);
    auto loader = rig.registry.at(0);
    EXPECT_TRUE(loader->header_read());
    EXPECT_FALSE(loader->model_loaded(0));
    EXPECT_TRUE(rig.textures.textures_of(0).empty());
    // Even with its files gone, asking again answers from memory.
    std::filesystem::remove_all(rig.fx.data_folder() / "F");
    EXPECT_EQ(load_object_loader(rig.registry, rig.meshes, "F", false), 0);
    // A full load has to read the files again, so it fails now. The exact exception type is left
    // open.
    EXPECT_THROW(load_object_loader(rig.registry, rig.meshes, "F", true), std::exception);
}

TEST(object_upload_gpu, loading_again_replaces_and_retires_the_old_meshes)
{
    upload_rig rig;
    rig.fx.write("F", test::sample_folder({}));
    rig.registry.set_origin(rig.fx.origin());
    load_object_loader(rig.registry, rig.meshes, "F", true);
    // Only shows that there was a mesh to replace. The second load retires that mesh, so the
    // pointer must not be dereferenced afterwards.
    const model_mesh* first = rig.meshes.find({0, 0});
    ASSERT_TRUE(first);
    load_object_loader(rig.registry, rig.meshes, "F", true);
    EXPECT_NE(rig.meshes.find({0, 0}), nullptr);
    // The old meshes' and textures' buffers wait in the retirement queue.
    EXPECT_GT(rig.queues.retirement_queue().buffer_count(), 0u);
    // Nothing in this test flushes the queue, so the old objects are still counted here. The rig's
    // destructor frees them.
    EXPECT_GT(rig.queues.retirement_queue().texture_count(), 0u);
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(object_upload_gpu, releasing_a_loader_retires_its_gpu_data)
{
    upload_rig rig;
    // A track folder of more textures than one set holds: grouped by objects.
    test::sample_folder_shape shape;
    // Fifty textures make the plan choose groups mode, which the ASSERT below confirms before the
    // group lists are used.
    shape.textures = 50;
    rig.fx.write("TRACKS/T1", test::sample_folder(shape));
    rig.registry.set_origin(rig.fx.origin());
    load_object_loader(rig.registry, rig.meshes, "TRACKS/T1", true);
    const auto& plan = rig.plans.at(0).plan;
    ASSERT_EQ(plan.mode, texture_plan_mode::groups);
    const auto& groups = rig.plans.at(0).descriptors.groups;
    ASSERT_EQ(groups.size(), plan.texture_lists.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        // Each group's descriptors must run parallel to the plan's lists, because the slot stored
        // in a vertex is a position in those lists.
        EXPECT_EQ(groups[g].textures.size(), plan.texture_lists[g].size());
        EXPECT_EQ(groups[g].samplers.size(), plan.sampler_lists[g].size());
        // List entries are the loader's texture numbers, so the first descriptor of a group must
        // show the view of the texture named first.
        EXPECT_EQ(groups[g].textures[0].imageView,
                  rig.textures.textures_of(0)[plan.texture_lists[g][0]]->view);
    }
    deletion_queue& queue = rig.queues.retirement_queue();
    // Taken after the load, so that buffers the upload itself retired do not count towards the
    // release.
    const std::size_t before = queue.buffer_count();

    rig.meshes.release_loader(0, queue);
    release_loader_textures(&rig.textures, &rig.plans, 0);
    EXPECT_TRUE(rig.meshes.meshes_of(0).empty());
    EXPECT_TRUE(rig.textures.textures_of(0).empty());
    EXPECT_TRUE(rig.plans.at(0).descriptors.groups.empty());
    EXPECT_EQ(rig.plans.at(0).plan.mode, texture_plan_mode::none);
    // The sample folder has 8 objects by default, all drawable, so the count grows by 16.
    // Releasing the textures adds no buffers to it.
    EXPECT_EQ(queue.buffer_count(), before + 2 * 8);  // vertex and index buffer of 8 meshes

    // Releasing an empty set changes nothing else.
    release_loader_textures(&rig.textures, &rig.plans, 5);
    // Set 5 was never filled. A null registry is accepted as well, with the plans still passed.
    release_loader_textures(nullptr, &rig.plans, 5);
    EXPECT_EQ(rig.gpu.validation_errors(), 0);
}

TEST(object_upload_gpu, a_loader_without_texture_set_is_refused_before_uploading)
{
    upload_rig rig;
    rig.fx.write("F", test::sample_folder({}));
    rig.registry.set_origin(rig.fx.origin());
    // Takes indexes 0 to texture_set_count - 1, so the folder loaded next gets texture_set_count,
    // one past the last texture set.
    for (int i = 0; i < texture_set_count; ++i)
        rig.registry.acquire("EMPTY" + std::to_string(i));
    EXPECT_THROW(load_object_loader(rig.registry, rig.meshes, "F", true), std::runtime_error);
    // The loader was still registered under its index, but its models were not read, so the
    // refusal comes before that work.
    EXPECT_FALSE(rig.registry.at(texture_set_count)->model_loaded(0));
}

}  // namespace
}  // namespace tvl
