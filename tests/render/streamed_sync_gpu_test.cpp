// Synchronisation validation over a movie frame uploaded into an image that
// a frame still on the queue samples.
#include <gtest/gtest.h>

#include <cstring>

#include "render/deletion_queue.h"
#include "render/gpu_session.h"
#include "render/gpu_texture.h"
#include "render/offscreen_target.h"
#include "render/pass_pipelines.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"
#include "support/environment_guard.h"

namespace {

// Frames A and B go into one streamed texture, a draw that samples A is queued without a wait, and
// then C is uploaded into the image that held A. The test passes if the validation layer stays
// silent about that overlap.
TEST(streamed_texture, reusing_an_image_a_queued_frame_samples_is_no_hazard) {
    // Declared outside the block so that it outlives the guard, and before everything made from
    // its device, so that it is destroyed last.
    std::unique_ptr<tvl::test::gpu_session> session;
    {
        // Hazards through descriptors are checked only with this setting,
        // which the layer reads when the instance is made.
        tvl::test::environment_guard environment;
        environment.set("VK_KHRONOS_VALIDATION_SYNCVAL_SHADER_ACCESSES_HEURISTIC", "true");
        environment.set("VK_KHRONOS_VALIDATION_SYNCVAL_SUBMIT_TIME_VALIDATION", "true");
        session = std::make_unique<tvl::test::gpu_session>(64, 64, true);
    }
    tvl::test::gpu_session& gpu = *session;
    float anisotropy = 0.0f;
    tvl::sampler_cache samplers(*gpu.device, anisotropy);
    tvl::deletion_queues queues(nullptr);
    tvl::texture_registry registry(*gpu.device, samplers, queues);
    tvl::test::offscreen_target target(*gpu.device, 32, 32);
    auto scene_allocator = tvl::create_scene_allocator(*gpu.device);
    auto frame_allocator = tvl::create_frame_allocator(*gpu.device);
    tvl::pass_pipelines passes(*gpu.device, {target.render_pass(), vk::SampleCountFlagBits::e1}, *scene_allocator,
                               samplers);
    tvl::scene_uniforms scene;
    scene.projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    scene.view = scene.projection;
    passes.scene.write(0, scene);

    tvl::gpu_buffer_desc desc;
    // One buffer holds both kinds of data, the four vertices first and then the 12 two-byte
    // indices.
    desc.element_size = 4 * sizeof(tvl::display_vertex) + 12 * sizeof(std::uint16_t);
    desc.usage = vk::BufferUsageFlagBits::eVertexBuffer | vk::BufferUsageFlagBits::eIndexBuffer;
    desc.required_properties = vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent;
    desc.allocation_flags = tvl::host_write_allocation;
    auto geometry = tvl::create_gpu_buffer(gpu.device->allocator, desc);
    const tvl::display_vertex vertices[4] = {
        {{-1, -1, 0.5f}, 1.0f}, {{1, -1, 0.5f}, 1.0f}, {{1, 1, 0.5f}, 1.0f}, {{-1, 1, 0.5f}, 1.0f}};
    const std::uint16_t indices[12] = {0, 1, 2, 2, 1, 0, 0, 2, 3, 3, 2, 0};
    std::memcpy(geometry->mapped, vertices, sizeof vertices);
    // The indices begin right after the vertices; bindIndexBuffer below must be given the same
    // offset.
    std::memcpy(static_cast<std::byte*>(geometry->mapped) + sizeof vertices, indices, sizeof indices);

    auto movie = std::make_shared<tvl::streamed_texture>(*gpu.device, registry);
    registry.streamed_textures.push_back(movie);
    auto frame = [](std::int32_t slot, std::uint8_t shade) {
        // 4 x 4 texels of four channels make 64 bytes, all set to the shade.
        return tvl::test::make_rgba_texture({20, slot}, 4, 4, {std::vector<std::uint8_t>(64, shade)});
    };
    auto a = frame(0, 10), b = frame(1, 20), c = frame(2, 30);
    registry.upload_streamed_frame(a, *movie);
    registry.upload_streamed_frame(b, *movie);
    tvl::gpu_texture* shown = registry.find(a.ref);
    // The descriptor write below dereferences this pointer, so a failed lookup has to end the test
    // here.
    ASSERT_NE(shown, nullptr);

    // A frame still sampling the older frame A goes to the queue and is not
    // waited for; then C takes A's image back and writes it.
    vk::DescriptorSet set1;
    tvl::descriptor_set_request request{passes.world_quads.set1_layout.get(), frame_allocator.get()};
    request.write_images(0, vk::DescriptorType::eCombinedImageSampler, &shown->descriptor_info).allocate(set1);
    auto& pass = passes.world_quads;
    // Unlike render, submit does not wait, so geometry, set1 and A's image are still in use by the
    // GPU after it returns. They have to stay alive until finish.
    target.submit([&](vk::CommandBuffer cb) {
        // A local is enough, since the value is copied into the command buffer when the push is
        // recorded.
        std::uint32_t push = 0;
        cb.bindPipeline(vk::PipelineBindPoint::eGraphics, pass.pipeline->pipeline);
        cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, pass.layout->handle, 0, {passes.scene.sets[0], set1},
                              {});
        cb.setDepthCompareOpEXT(vk::CompareOp::eLessOrEqual);
        cb.setCullModeEXT(vk::CullModeFlagBits::eBack);
        cb.pushConstants(pass.layout->handle, vk::ShaderStageFlagBits::eFragment, 0, 4, &push);
        cb.bindVertexBuffers(0, geometry->buffer, {0});
        cb.bindIndexBuffer(geometry->buffer, sizeof vertices, vk::IndexType::eUint16);
        cb.drawIndexed(12, 1, 0, 0, 0);
    });
    registry.upload_streamed_frame(c, *movie);
    // The same texture object for C shows that A's image really was reused; with a different image
    // there would be no overlap to check.
    EXPECT_EQ(registry.find(c.ref), shown);
    // The queued draw has to complete before the error count is read and before the buffer it
    // reads is released.
    target.finish();
    gpu.device->device.waitIdle();

    // Without the copy waiting for earlier fragment shading the layer reports
    // a write-after-read hazard on A's image here.
    EXPECT_EQ(gpu.validation_errors(), 0);
    // With the GPU idle the buffer and the queued deletions can go, and this happens while the
    // device still exists.
    geometry.reset();
    queues.flush_all();
}

}  // namespace
