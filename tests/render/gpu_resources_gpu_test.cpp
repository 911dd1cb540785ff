/*
 * Exercises the render resource layer against a real GPU session: pipelines, buffers, descriptor
 * pools, samplers, texture uploads and delayed destruction. The tests drive the public objects the
 * way a frame or a teardown would, then check their bookkeeping and, for textures, read the image
 * back and compare bytes. A test that opens a session generally finishes by asking for zero
 * validation errors, so objects are often dropped by hand first to bring their destruction under
 * that check. Order matters throughout: textures hold samplers, queues hold retired textures, and
 * these must be gone before the device is.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/deletion_queue.h"
#include "render/descriptor_allocator.h"
#include "render/gpu_buffer.h"
#include "render/gpu_session.h"
#include "render/gpu_texture.h"
#include "render/host_image_copy.h"
#include "render/offscreen_target.h"
#include "render/pass_pipelines.h"
#include "render/png_texture.h"
#include "render/presenter.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"
#include "render/texture_upload_batch.h"

namespace {

using tvl::test::gpu_session;

// Everything the registry and the passes need besides the device.
struct resource_context {
    // The cache is given the member, not the parameter, because it takes the setting by reference
    // and writes a corrected value back into it. The queues get no presenter, so this context
    // works without a frame loop.
    explicit resource_context(gpu_session& gpu, float anisotropy = 16.0f)
        : anisotropic_filtering(anisotropy),
          samplers(*gpu.device, anisotropic_filtering),
          queues(nullptr),
          registry(*gpu.device, samplers, queues) {}
    // The body runs before the members are destroyed, so retired textures and buffers are flushed
    // while the registry and the sampler cache still exist.
    ~resource_context() { queues.flush_all(); }

    // The order of these fields is load-bearing. They are built from top to bottom, since the
    // cache needs the setting and the registry needs the cache and the queues, and destroyed from
    // bottom to top, so the registry goes before the queues and samplers it refers to.
    float anisotropic_filtering;
    tvl::sampler_cache samplers;
    tvl::deletion_queues queues;
    tvl::texture_registry registry;
};

// Makes test bytes that step by 7 and wrap at 256: seed 3 gives 3, 10, 17, 24. As 7 is odd, no
// value repeats within 256 bytes, so shifted or swapped rows show up in a comparison. Different
// seeds keep levels and textures apart.
std::vector<std::uint8_t> pattern(std::size_t bytes, std::uint8_t seed) {
    std::vector<std::uint8_t> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7);
    return data;
}

class pass_pipelines_at : public ::testing::TestWithParam<std::uint32_t> {};

// The parameter is the sample count asked of the presenter. The pipelines are then built from what
// the presenter reports as its target, so both sides have to agree on the count.
TEST_P(pass_pipelines_at, msaa_build_against_the_swap_chain_and_draw_nothing_cleanly) {
    gpu_session gpu(320, 240);
    tvl::sdl_presenter_window window(gpu.window);
    tvl::presenter presenter(*gpu.device, window, GetParam());
    // Stops here if the presenter settled on another sample count, since the rest would then test
    // the wrong configuration.
    ASSERT_EQ(presenter.msaa_samples(), GetParam());
    float anisotropy = 16.0f;
    tvl::sampler_cache samplers(*gpu.device, anisotropy);
    // Declared outside the inner scope, so the passes built from it are destroyed first, and the
    // validation count after the scope covers their destruction too.
    auto scene_allocator = tvl::create_scene_allocator(*gpu.device);
    {
        tvl::pass_pipelines passes(*gpu.device, tvl::pipeline_target_of(presenter), *scene_allocator, samplers);
        // The expected stride goes through the device's own alignment rather than a fixed number,
        // so the check holds on devices whose uniform alignment differs.
        EXPECT_EQ(passes.scene.uniforms.stride(), tvl::aligned_stride(496, gpu.device->uniform_alignment));
        EXPECT_EQ(passes.sprites.uniforms.capacity(), 1000u);
        EXPECT_EQ(passes.overlay.uniforms.capacity(), 200u);
        EXPECT_EQ(passes.models.node_uniform_buffers.capacity(), 4096u);
        EXPECT_GE(passes.models.chunk_count, 1u);
        EXPECT_EQ(passes.sprites.sampler, passes.overlay.sampler);  // one shared sampler

        // Each pipeline bound in a real frame, with its scene set.
        vk::CommandBuffer cb = presenter.begin_frame();
        ASSERT_TRUE(cb);
        presenter.begin_render_pass(cb, {0.0f, 0.0f, 0.0f});
        // The frame index picks both the uniform copy written below and the descriptor set bound
        // in the loop. Using different slots would bind a set whose uniforms were not written for
        // this frame.
        std::uint32_t slot = presenter.frame_index();
        passes.scene.write(slot, tvl::scene_uniforms{});
        // The same scene set is bound at index 0 through each of the four pipeline layouts. A
        // layout whose set 0 is not compatible with the scene set would be reported by validation,
        // even though nothing is drawn.
        for (auto [pipeline, layout] :
             {std::pair{passes.sprites.pipeline->pipeline, passes.sprites.layout->handle},
              std::pair{passes.overlay.pipeline->pipeline, passes.overlay.layout->handle},
              std::pair{passes.world_quads.pipeline->pipeline, passes.world_quads.layout->handle},
              std::pair{passes.models.pipeline->pipeline, passes.models.layout->handle}}) {
            cb.bindPipeline(vk::PipelineBindPoint::eGraphics, pipeline);
            cb.bindDescriptorSets(vk::PipelineBindPoint::eGraphics, layout, 0, passes.scene.sets[slot], {});
        }
        cb.endRenderPass();
        presenter.end_frame();
        // The frame just submitted may still be using the pipelines and sets, and they are
        // destroyed at the end of this scope, so the device has to be idle first.
        gpu.device->device.waitIdle();
    }
    EXPECT_EQ(gpu.validation_errors(), 0);
}

// One sample and four samples run as separate tests, each with its own session, window and
// presenter.
INSTANTIATE_TEST_SUITE_P(render, pass_pipelines_at, ::testing::Values(1u, 4u));

TEST(graphics_pipeline, destroying_an_empty_owner_or_null_handles_does_nothing) {
    std::unique_ptr<tvl::graphics_pipeline> empty;
    tvl::destroy_graphics_pipeline(empty);
    EXPECT_EQ(empty, nullptr);
    gpu_session gpu(64, 64);
    // Only the device is filled in and the pipeline handles keep their defaults, which stands for
    // a record whose creation stopped early. Destroying it must still empty the owner and raise no
    // validation error.
    auto record = std::make_unique<tvl::graphics_pipeline>();
    record->device = gpu.device.get();
    tvl::destroy_graphics_pipeline(record);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(gpu_buffer, is_created_with_its_stride_and_unmapped_only_when_mapped_later) {
    gpu_session gpu(64, 64);
    auto uniforms = tvl::create_uniform_array(*gpu.device, 220, 4096);
    // size counts padded elements and data_size the bytes asked for. With a stride of 256, for
    // example, size would be 1048576 while data_size stays 220 * 4096 = 901120.
    EXPECT_EQ(uniforms->stride, tvl::aligned_stride(220, gpu.device->uniform_alignment));
    EXPECT_EQ(uniforms->size, uniforms->stride * 4096);
    EXPECT_EQ(uniforms->data_size, 220u * 4096);
    EXPECT_NE(uniforms->mapped, nullptr);  // persistently mapped: the allocator unmaps it
    // Dropped here so that destroying a persistently mapped buffer is covered separately from the
    // hand-mapped one below.
    uniforms.reset();

    tvl::gpu_buffer_desc desc;
    desc.element_size = 256;
    desc.usage = vk::BufferUsageFlagBits::eTransferSrc;
    desc.required_properties = vk::MemoryPropertyFlagBits::eHostVisible;
    // Asks for host access but not for a persistent mapping, so the allocator leaves the buffer
    // unmapped and the pointer starts out null.
    desc.allocation_flags = VMA_ALLOCATION_CREATE_HOST_ACCESS_SEQUENTIAL_WRITE_BIT;
    auto later = tvl::create_gpu_buffer(gpu.device->allocator, desc);
    EXPECT_EQ(later->mapped, nullptr);
    // The pointer is stored in the record's own field, so that write can use it and the destructor
    // can see there is a mapping to undo.
    ASSERT_EQ(vmaMapMemory(gpu.device->allocator, later->allocation, &later->mapped), VK_SUCCESS);
    std::array<std::byte, 4> bytes{};
    EXPECT_TRUE(later->write(0, bytes));
    EXPECT_FALSE(later->write(1, bytes));  // one element only
    later.reset();  // unmaps, then destroys: the allocator would complain of a mapped allocation
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(descriptor_allocator, grows_by_half_when_a_pool_runs_out_and_clearing_makes_all_ready) {
    gpu_session gpu(64, 64);
    auto layout = tvl::create_descriptor_set_layout(
        *gpu.device, tvl::descriptor_layout_desc().add(0, vk::DescriptorType::eUniformBuffer, 1,
                                                       vk::ShaderStageFlagBits::eVertex));
    // No binding in this layout has a variable descriptor count, so allocating from it needs no
    // extra count.
    EXPECT_EQ(layout->variable_count, 0u);
    auto allocator = tvl::descriptor_allocator_builder(*gpu.device, 1)
                         .sets_per_pool(4)
                         .add_ratio(vk::DescriptorType::eUniformBuffer, 1.0f)
                         .build();
    // Building already makes the first pool, with 4 sets, so the next size has moved on to 4 * 1.5
    // = 6 before anything is allocated.
    EXPECT_EQ(allocator->sets_per_next_pool(), 6u);
    EXPECT_EQ(allocator->ready_pools().size(), 1u);
    vk::DescriptorPool first = allocator->ready_pools().front();

    std::vector<vk::DescriptorSet> sets;
    for (int i = 0; i < 4; ++i) sets.push_back(allocator->allocate(*layout));
    // Four sets exhaust the first pool, yet it is not listed as full. A pool moves to the full
    // list when an allocation from it fails, not when its last set is handed out.
    EXPECT_TRUE(allocator->full_pools().empty());
    sets.push_back(allocator->allocate(*layout));  // the fifth set needs a second pool
    ASSERT_EQ(allocator->full_pools().size(), 1u);
    EXPECT_EQ(allocator->full_pools().front(), first);
    EXPECT_EQ(allocator->ready_pools().size(), 1u);
    // The second pool took the 6, so the next one is to hold 6 * 1.5 = 9.
    EXPECT_EQ(allocator->sets_per_next_pool(), 9u);
    for (int i = 0; i < 5; ++i) sets.push_back(allocator->allocate(*layout));  // fills the second pool (6)
    EXPECT_EQ(allocator->full_pools().size(), 1u);
    // Ten sets (4 + 6) are out by now, so this eleventh one fails in the second pool and opens a
    // third with room for 9. The next size is 9 * 1.5 = 13.5, cut to 13.
    sets.push_back(allocator->allocate(*layout));
    EXPECT_EQ(allocator->full_pools().size(), 2u);
    EXPECT_EQ(allocator->sets_per_next_pool(), 13u);

    // The two full pools join the third among the ready ones. Clearing gives the pools' sets back,
    // so the handles gathered in the vector must not be used from here on.
    allocator->clear_pools();
    EXPECT_TRUE(allocator->full_pools().empty());
    EXPECT_EQ(allocator->ready_pools().size(), 3u);
    for (int i = 0; i < 4; ++i) allocator->allocate(*layout);
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(descriptor_allocator, pool_sizes_follow_the_ratios_truncated) {
    gpu_session gpu(64, 64);
    auto allocator = tvl::create_texture_set_allocator(*gpu.device);
    using t = vk::DescriptorType;
    // The counts are sets times ratio: for 2000 sets the four results correspond to ratios of
    // 0.25, 0.025, 1 and 0.05. The entries keep a fixed order, which the indexed checks rely on.
    auto first = allocator->pool_sizes(2000);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0], vk::DescriptorPoolSize(t::eSampler, 500));
    EXPECT_EQ(first[1], vk::DescriptorPoolSize(t::eCombinedImageSampler, 50));
    EXPECT_EQ(first[2], vk::DescriptorPoolSize(t::eSampledImage, 2000));
    EXPECT_EQ(first[3], vk::DescriptorPoolSize(t::eUniformBufferDynamic, 100));
    // The first pool was made for 2000 sets, so the next size is 3000. Asking for pool sizes is a
    // plain calculation and does not advance it.
    EXPECT_EQ(allocator->sets_per_next_pool(), 3000u);
    // The same ratios at the grown size. At 10 sets they would give 2.5, 0.25, 10 and 0.5, which
    // cut down to 2, 0, 10 and 0, so the last check expects two entries.
    auto second = allocator->pool_sizes(3000);
    EXPECT_EQ(second[0].descriptorCount, 750u);
    EXPECT_EQ(second[1].descriptorCount, 75u);
    EXPECT_EQ(second[2].descriptorCount, 3000u);
    EXPECT_EQ(second[3].descriptorCount, 150u);
    // Counts that truncate to zero are left out rather than made invalid.
    EXPECT_EQ(allocator->pool_sizes(10).size(), 2u);
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(descriptor_allocator, counts_descriptors_by_type_and_refuses_types_it_has_none_of) {
    gpu_session gpu(64, 64);
    using t = vk::DescriptorType;
    const auto stages = vk::ShaderStageFlagBits::eFragment;
    // Four sets a pool, but only two images: the third image set needs a new pool.
    auto allocator = tvl::descriptor_allocator_builder(*gpu.device, 2)
                         .sets_per_pool(4)
                         .add_ratio(t::eUniformBuffer, 1.0f)
                         .add_ratio(t::eCombinedImageSampler, 0.5f)
                         .build();
    auto image_layout = tvl::create_descriptor_set_layout(
        *gpu.device, tvl::descriptor_layout_desc().add(0, t::eCombinedImageSampler, 1, stages));
    auto buffer_layout = tvl::create_descriptor_set_layout(
        *gpu.device, tvl::descriptor_layout_desc().add(0, t::eUniformBuffer, 1, stages));
    // A pool of four sets has 4 * 0.5 = 2 combined image samplers. These two calls use them up
    // while two sets and four uniform buffers are still unused.
    allocator->allocate(*image_layout);
    allocator->allocate(*image_layout);
    EXPECT_TRUE(allocator->full_pools().empty());
    // Fails on the descriptor type rather than on the number of sets, and the pool is retired all
    // the same. The replacement is sized for 6 sets and so has 3 images.
    allocator->allocate(*image_layout);
    EXPECT_EQ(allocator->full_pools().size(), 1u);
    allocator->allocate(*buffer_layout);  // from the new pool, which has room
    EXPECT_EQ(allocator->full_pools().size(), 1u);
    allocator->clear_pools();
    EXPECT_TRUE(allocator->full_pools().empty());
    // Two image sets fit whichever pool is served first: the older one holds 2 images and the
    // newer one 3.
    allocator->allocate(*image_layout);
    allocator->allocate(*image_layout);
    EXPECT_TRUE(allocator->full_pools().empty());  // counts start again after a clear

    // More of a type than even a fresh pool holds: both attempts fail.
    auto greedy_layout = tvl::create_descriptor_set_layout(
        *gpu.device, tvl::descriptor_layout_desc().add(0, t::eCombinedImageSampler, 40, stages));
    // At a ratio of 0.5, a pool would need 80 sets to hold 40 images. The next fresh pool would
    // have 9 sets and 4 images, so trying again with a new pool cannot help and the error has to
    // reach the caller.
    EXPECT_THAT([&] { allocator->allocate(*greedy_layout); },
                ::testing::ThrowsMessage<vk::OutOfPoolMemoryError>(::testing::HasSubstr("Error allocating descriptor sets")));

    // A type the allocator has no ratio for is refused on every driver.
    auto dynamic_layout = tvl::create_descriptor_set_layout(
        *gpu.device, tvl::descriptor_layout_desc().add(0, t::eUniformBufferDynamic, 1, stages));
    // The refusal is an invalid_argument naming the type, not a pool error. Drivers differ in
    // whether they report a descriptor type missing from a pool, so the allocator has to check for
    // itself.
    auto frame_allocator = tvl::create_frame_allocator(*gpu.device);
    EXPECT_THAT([&] { frame_allocator->allocate(*dynamic_layout); },
                ::testing::ThrowsMessage<std::invalid_argument>(::testing::HasSubstr("UniformBufferDynamic")));
    // The same layout works here because this allocator does have a ratio for dynamic uniform
    // buffers, which shows that the refusal depends on the allocator and not on the layout.
    auto texture_set_allocator = tvl::create_texture_set_allocator(*gpu.device);
    EXPECT_TRUE(texture_set_allocator->allocate(*dynamic_layout));
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(sampler_cache, shares_equal_infos_and_keeps_slots) {
    gpu_session gpu(64, 64);
    float anisotropy = 16.0f;
    tvl::sampler_cache cache(*gpu.device, anisotropy);
    // The slots start at 99, a value none of the calls should return, so a call that forgot to
    // write its slot would fail the checks.
    std::uint16_t slot_a = 99, slot_b = 99, slot_c = 99;
    auto info = tvl::texture_sampler_info(0x42, true, 16.0f);
    auto a = cache.get(info, &slot_a);
    // A hit in the cache still has to report the slot, or callers sharing a sampler would be left
    // without one.
    auto b = cache.get(info, &slot_b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(slot_a, 11u);
    EXPECT_EQ(slot_b, 11u);
    EXPECT_EQ(cache.slot_handle(11), a->handle());
    EXPECT_EQ(cache.slot_info(11).sampler, a->handle());

    auto other = info;
    // Anisotropy is part of what makes two infos different but plays no part in choosing the slot,
    // so this gives a second sampler that reports the same slot 11. A slot number therefore does
    // not identify one sampler.
    other.maxAnisotropy = 4.0f;
    auto c = cache.get(other, &slot_c);
    EXPECT_NE(c->handle(), a->handle());
    EXPECT_EQ(slot_c, 11u);
    EXPECT_EQ(cache.size(), 2u);

    // After clear the slots are empty; a sampler still held lives on.
    vk::Sampler held = a->handle();
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.slot_handle(11));
    EXPECT_EQ(a->handle(), held);
    // a and b share one sampler and c holds another. Dropping them before the check below makes
    // the validation count include their destruction.
    a.reset();
    b.reset();
    c.reset();
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(sampler_cache, corrects_the_anisotropy_setting_to_the_device) {
    gpu_session gpu(64, 64);
    float limit = gpu.device->properties.limits.maxSamplerAnisotropy;
    // Gives the setting passed in, then what the cache should report and what it should write back
    // into the setting. Settings under 1 switch anisotropy off and are stored as 0, while the
    // reported maximum is still 16. Larger ones are capped at the device limit: with a limit of
    // 16, a setting of 64 becomes 16. Exactly 1 stays on.
    struct row {
        float setting;
        bool enabled;
        float max;
        float stored;
    };
    const std::array<row, 4> rows = {{
        {0.5f, false, 16.0f, 0.0f},
        {0.0f, false, 16.0f, 0.0f},
        {limit * 4.0f, true, limit, limit},
        {1.0f, true, 1.0f, 1.0f},
    }};
    for (const auto& r : rows) {
        // A fresh copy for each row, because the cache takes the setting by reference and corrects
        // it in place. The table keeps the original for the failure message.
        float setting = r.setting;
        tvl::sampler_cache cache(*gpu.device, setting);
        EXPECT_EQ(cache.anisotropy_enabled(), r.enabled) << r.setting;
        EXPECT_EQ(cache.max_anisotropy(), r.max) << r.setting;
        EXPECT_EQ(setting, r.stored) << r.setting;
    }
}

TEST(texture_registry, uploads_a_two_level_texture_byte_for_byte_once) {
    gpu_session gpu(64, 64);
    resource_context ctx(gpu);
    // Sizes are width * height * 4 bytes: 128 for the 8x4 level and 32 for the 4x2 level.
    auto level0 = pattern(8 * 4 * 4, 3);
    auto level1 = pattern(4 * 2 * 4, 101);
    auto record = tvl::test::make_rgba_texture({3, 2}, 8, 4, {level0, level1}, 0x42);
    tvl::gpu_texture& texture = ctx.registry.get_or_create_texture(record);
    // Compares addresses: the second request has to return the existing texture instead of
    // creating and uploading another.
    EXPECT_EQ(&ctx.registry.get_or_create_texture(record), &texture);
    EXPECT_EQ(texture.mip_levels, 2u);
    EXPECT_EQ(texture.layout, vk::ImageLayout::eShaderReadOnlyOptimal);
    EXPECT_EQ(texture.sampler_slot, 11u);
    // The record names set 3, slot 2, so the set's infos grow to three entries. Slots 0 and 1 have
    // no texture and keep a default info.
    ASSERT_EQ(ctx.registry.infos_of(3).size(), 3u);
    EXPECT_EQ(ctx.registry.infos_of(3)[2], texture.descriptor_info);
    EXPECT_EQ(ctx.registry.infos_of(3)[0], vk::DescriptorImageInfo());

    // The arguments after the image are the size of level 0, the number of levels and the bytes
    // per texel. The levels come back packed one after the other, 128 + 32 bytes here, so the
    // expected data is simply both levels joined.
    auto bytes = tvl::test::read_image_levels(*gpu.device, texture.image, {8, 4}, 2, 4);
    std::vector<std::uint8_t> expected(level0);
    expected.insert(expected.end(), level1.begin(), level1.end());
    EXPECT_EQ(bytes, expected);

    // The same through one batch into another slot.
    auto batch_record = tvl::test::make_rgba_texture({3, 7}, 8, 4, {level0, level1});
    // The batch takes pointers to the records, so they have to stay alive during the call.
    const tvl::decoded_texture* batch[] = {&batch_record};
    ctx.registry.upload_batch(batch);
    tvl::gpu_texture* batched = ctx.registry.find({3, 7});
    ASSERT_NE(batched, nullptr);
    EXPECT_EQ(tvl::test::read_image_levels(*gpu.device, batched->image, {8, 4}, 2, 4), expected);
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(texture_registry, creates_a_two_level_ui_texture_from_rgba_images) {
    gpu_session gpu(64, 64);
    resource_context ctx(gpu);
    tvl::rgba_image big{4, 4, pattern(64, 9)};
    tvl::rgba_image small{2, 2, pattern(16, 77)};
    auto texture = tvl::create_texture_from_rgba(*gpu.device, ctx.samplers, big, small);
    std::vector<std::uint8_t> expected(big.pixels);
    expected.insert(expected.end(), small.pixels.begin(), small.pixels.end());
    EXPECT_EQ(tvl::test::read_image_levels(*gpu.device, texture->image, {4, 4}, 2, 4), expected);
    // Its 36 bytes are right for 3x3 RGBA, so the only thing wrong is that 3x3 is not the next
    // level below 4x4.
    tvl::rgba_image wrong{3, 3, pattern(36, 1)};
    EXPECT_THROW(tvl::create_texture_from_rgba(*gpu.device, ctx.samplers, big, wrong), std::runtime_error);
    // The size is right but the data is one texel short, 60 bytes instead of 64. Uploading it
    // would read past the end of the pixels.
    tvl::rgba_image short_pixels{4, 4, pattern(60, 1)};
    EXPECT_THROW(tvl::create_texture_from_rgba(*gpu.device, ctx.samplers, short_pixels, small), std::runtime_error);
    // Dropped before the count is read, so that errors raised while destroying the texture are
    // counted as well.
    texture.reset();
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(texture_registry, creates_a_one_channel_coverage_texture_and_refuses_bytes_that_do_not_fill_it) {
    gpu_session gpu(64, 64);
    resource_context ctx(gpu);
    // Rows of an odd width: the copy keeps them packed.
    const auto coverage = pattern(5 * 3, 17);
    auto texture = tvl::create_coverage_texture(*gpu.device, ctx.samplers, 5, 3, coverage);
    EXPECT_EQ(texture->format, vk::Format::eR8Unorm);
    EXPECT_EQ(texture->layout, vk::ImageLayout::eShaderReadOnlyOptimal);
    EXPECT_EQ(tvl::test::read_image_levels(*gpu.device, texture->image, {5, 3}, 1, 1), coverage);
    // Sampled through the cache: linear and repeating as the logos, never
    // anisotropic (the shader test shows why).
    vk::SamplerCreateInfo flat;
    flat.magFilter = flat.minFilter = vk::Filter::eLinear;
    flat.mipmapMode = vk::SamplerMipmapMode::eLinear;
    flat.addressModeU = flat.addressModeV = flat.addressModeW = vk::SamplerAddressMode::eRepeat;
    flat.maxAnisotropy = 1.0f;
    flat.maxLod = 1000.0f;
    // The cache hands out the same sampler for equal infos, so this one comparison checks the
    // texture's whole sampler description.
    EXPECT_EQ(texture->sampler, ctx.samplers.get(flat));

    // One past the device's limit, with a row of exactly that many bytes, so the width is the only
    // ground for refusal.
    const std::uint32_t too_wide = gpu.device->properties.limits.maxImageDimension2D + 1;
    const std::vector<std::uint8_t> one_row(too_wide);
    // One byte too few, one too many, and two empty sizes. For the empty ones the byte count of 0
    // does match width * height, so they have to be caught by the size itself.
    const struct {
        std::uint32_t width, height;
        std::size_t bytes;
    } refused[] = {{5, 3, 14}, {5, 3, 16}, {0, 3, 0}, {5, 0, 0}};
    for (const auto& r : refused) {
        const auto bytes = pattern(r.bytes, 1);
        EXPECT_THROW(tvl::create_coverage_texture(*gpu.device, ctx.samplers, r.width, r.height, bytes),
                     std::runtime_error)
            << r.width << "x" << r.height << " of " << r.bytes;
    }
    EXPECT_THROW(tvl::create_coverage_texture(*gpu.device, ctx.samplers, too_wide, 1, one_row), std::runtime_error);
    texture.reset();
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(texture_upload_batch, uploads_in_one_submission_that_later_submissions_see_without_a_wait) {
    gpu_session gpu(64, 64);
    resource_context ctx(gpu);
    // As on a device without host image copies, which would take these.
    gpu.device->optional_features.host_image_copy = 0;
    const tvl::rgba_image big{4, 4, pattern(64, 9)};
    const tvl::rgba_image small{2, 2, pattern(16, 77)};
    const auto coverage = pattern(5 * 3, 17);
    // Level 0 followed by level 1, 64 + 16 bytes, which is the order in which the read-back
    // returns them.
    std::vector<std::uint8_t> both_levels(big.pixels);
    both_levels.insert(both_levels.end(), small.pixels.begin(), small.pixels.end());

    // Submitted and then: left to finish, or dropped at once (which waits
    // before it frees the staging the copies read).
    for (const bool dropped_at_once : {false, true}) {
        // Held by pointer so that one of the two rounds can destroy the batch before its textures
        // are read.
        auto batch = std::make_unique<tvl::texture_upload_batch>(*gpu.device);
        auto logo = tvl::create_texture_from_rgba(*gpu.device, ctx.samplers, big, small, batch.get());
        auto font = tvl::create_coverage_texture(*gpu.device, ctx.samplers, 5, 3, coverage, batch.get());
        // Counts textures and not levels: the logo has two levels but adds one.
        EXPECT_EQ(batch->recorded(), 2u);
        // The field already names the layout the image will have once the recorded commands have
        // run. Work submitted after the batch can rely on it, but nothing may use the image before
        // the batch is submitted.
        EXPECT_EQ(logo->layout, vk::ImageLayout::eShaderReadOnlyOptimal);
        EXPECT_FALSE(batch->finished()) << "not submitted yet";
        batch->submit();
        const std::span<const std::uint8_t> late[] = {big.pixels};
        // A submitted batch takes no further copies. Its commands are already with the queue, so
        // adding to them is an error by the caller and reported as a logic_error.
        EXPECT_THROW(batch->record(*logo, late, {}), std::logic_error);
        if (dropped_at_once) batch.reset();
        // A later submission on the queue reads what the batch wrote.
        EXPECT_EQ(tvl::test::read_image_levels(*gpu.device, logo->image, {4, 4}, 2, 4), both_levels) << dropped_at_once;
        EXPECT_EQ(tvl::test::read_image_levels(*gpu.device, font->image, {5, 3}, 1, 1), coverage) << dropped_at_once;
        if (batch) {
            // The read-backs above were submitted later and have returned their bytes, so the
            // batch must be done. Asking again, and waiting afterwards, must also work once it has
            // let go of its resources.
            EXPECT_TRUE(batch->finished());
            EXPECT_TRUE(batch->finished()) << "and stays so once released";
            batch->wait();
        }
    }
    // Recorded but never submitted: dropped without a trace.
    {
        tvl::texture_upload_batch unsent(*gpu.device);
        // Declared after the batch and so destroyed before it, while the batch still holds
        // unsubmitted commands naming this image. Since they never run, this must not count as an
        // error.
        auto logo = tvl::create_texture_from_rgba(*gpu.device, ctx.samplers, big, small, &unsent);
    }
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(host_image_copy, fills_the_interface_textures_without_staging_where_the_device_offers_it) {
    gpu_session gpu(64, 64);
    resource_context ctx(gpu);
    // Host image copies are an optional device feature, so the test is skipped where they are
    // missing. The staging path has its own test, which switches the feature off.
    if (!gpu.device->optional_features.host_image_copy) GTEST_SKIP() << "the device has no host image copies";
    EXPECT_TRUE(tvl::host_copy_suits(*gpu.device, vk::Format::eR8G8B8A8Unorm));
    EXPECT_TRUE(tvl::host_copy_suits(*gpu.device, vk::Format::eR8Unorm));
    const tvl::rgba_image big{4, 4, pattern(64, 13)};
    const tvl::rgba_image small{2, 2, pattern(16, 29)};
    std::vector<std::uint8_t> both_levels(big.pixels);
    both_levels.insert(both_levels.end(), small.pixels.begin(), small.pixels.end());
    const auto coverage = pattern(5 * 3, 23);

    tvl::texture_upload_batch batch(*gpu.device);
    // The batch is still passed in, but the creation functions choose the host copy over it, so
    // callers need not know which way a texture is filled.
    auto logo = tvl::create_texture_from_rgba(*gpu.device, ctx.samplers, big, small, &batch);
    auto font = tvl::create_coverage_texture(*gpu.device, ctx.samplers, 5, 3, coverage, &batch);
    EXPECT_EQ(batch.recorded(), 0u) << "copied from the host, not staged";
    batch.submit();
    EXPECT_TRUE(batch.finished()) << "a batch with nothing in it is done once submitted";
    for (const tvl::gpu_texture* texture : {logo.get(), font.get()}) {
        EXPECT_TRUE(texture->host_transfer);
        EXPECT_EQ(texture->layout, vk::ImageLayout::eShaderReadOnlyOptimal);
        // The info is what gets written into descriptor sets, so its layout has to agree with the
        // one the image was really left in.
        EXPECT_EQ(texture->descriptor_info.imageLayout, vk::ImageLayout::eShaderReadOnlyOptimal);
    }
    EXPECT_EQ(tvl::test::read_image_levels(*gpu.device, logo->image, {4, 4}, 2, 4), both_levels);
    EXPECT_EQ(tvl::test::read_image_levels(*gpu.device, font->image, {5, 3}, 1, 1), coverage);
    EXPECT_EQ(gpu.validation_errors(), 0);
    // Failed expectations do not end the test, so the text of the messages is printed even when
    // the count above was wrong.
    for (const auto& message : gpu.validation_messages()) std::cout << message << '\n';
}

TEST(host_image_copy, finds_each_levels_bytes_in_the_parts_or_refuses_a_level_outside_them) {
    // Needs no device: the function under test only works out pointers. The parts are addressed as
    // if joined, with bytes 0 to 63 in the first and 64 to 79 in the second.
    const std::vector<std::uint8_t> first(64), second(16);
    const std::span<const std::uint8_t> parts[] = {first, second};
    // Builds a square, tightly packed copy. At 4 bytes per texel it needs side * side * 4 bytes,
    // starting at the offset.
    auto region = [](std::uint64_t offset, std::uint32_t side) {
        return vk::BufferImageCopy(offset, 0, 0, vk::ImageSubresourceLayers(vk::ImageAspectFlagBits::eColor, 0, 0, 1),
                                   {}, vk::Extent3D(side, side, 1));
    };
    // Each level fills its part exactly: 4 * 4 * 4 = 64 bytes from 0, then 2 * 2 * 4 = 16 bytes
    // from 64, which is the start of the second part.
    const vk::BufferImageCopy levels[] = {region(0, 4), region(64, 2)};
    EXPECT_EQ(tvl::region_sources(parts, levels, 4),
              (std::vector<const std::uint8_t*>{first.data(), second.data()}));
    // Several levels may share a part. The second one covers bytes 60 to 63 and ends exactly on
    // the part's border, which is still allowed.
    const vk::BufferImageCopy packed[] = {region(16, 2), region(60, 1)};
    EXPECT_EQ(tvl::region_sources(parts, packed, 4),
              (std::vector<const std::uint8_t*>{first.data() + 16, first.data() + 60}));
    // Running past the part it starts in, past the end, or empty.
    for (const vk::BufferImageCopy& bad : {region(56, 2), region(72, 2), region(80, 1), region(0, 0)}) {
        // The first needs bytes 56 to 71 and crosses from one part into the next, which are not
        // adjacent in memory. The second would end at 88 of 80, the third starts at the very end,
        // and the last has no texels.
        const vk::BufferImageCopy one[] = {bad};
        EXPECT_THROW(tvl::region_sources(parts, one, 4), std::runtime_error) << bad.bufferOffset;
    }
}

TEST(texture_registry, builds_the_ui_texture_from_two_pngs) {
    // 2x2 RGBA and a 1x1 RGB image (made with zlib; rows as listed below).
    const unsigned char rgba_2x2[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72, 0xb6, 0x0d, 0x24, 0x00,
        0x00, 0x00, 0x1a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xe0, 0x12, 0x91, 0xd3, 0x30, 0xb2, 0x71,
        0x0b, 0x60, 0x88, 0x4a, 0xc9, 0xab, 0x68, 0xea, 0x99, 0xb6, 0x00, 0x00, 0x21, 0x5a, 0x05, 0x51, 0x9e,
        0x72, 0x2f, 0xa3, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    const unsigned char rgb_1x1[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00,
        0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x38, 0x71, 0xe9, 0x0e, 0x00, 0x04, 0xdc,
        0x02, 0x77, 0x2f, 0xa0, 0x61, 0x8b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60,
        0x82};
    gpu_session gpu(64, 64);
    resource_context ctx(gpu);
    auto texture = tvl::create_texture_from_png(*gpu.device, ctx.samplers, rgba_2x2, rgb_1x1);
    // The first 16 bytes are the RGBA image and the last 4 the single RGB texel, which has no
    // alpha of its own and is filled up with 255.
    const std::vector<std::uint8_t> expected = {10,  20,  30,  40,  50,  60,  70,  80,  90,  100,
                                                110, 120, 130, 140, 150, 160, 200, 210, 220, 255};
    EXPECT_EQ(tvl::test::read_image_levels(*gpu.device, texture->image, {2, 2}, 2, 4), expected);
    const unsigned char not_png[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_ANY_THROW(tvl::create_texture_from_png(*gpu.device, ctx.samplers, not_png, rgb_1x1));
    EXPECT_ANY_THROW(tvl::create_texture_from_png(*gpu.device, ctx.samplers, rgb_1x1, rgb_1x1));  // no level 1
    texture.reset();
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(texture_registry, refuses_references_and_records_it_cannot_use) {
    gpu_session gpu(64, 64);
    resource_context ctx(gpu);
    // A valid 2x2 texture with one level of 16 bytes. Each row below damages a copy of it in one
    // respect, so a refusal can be traced to that respect.
    auto good = tvl::test::make_rgba_texture({0, 0}, 2, 2, {pattern(16, 1)});
    struct row {
        const char* what;
        std::function<void(tvl::decoded_texture&)> spoil;
    };
    const std::vector<row> rows = {
        {"set 140", [](auto& t) { t.ref = {140, 0}; }},
        {"negative set", [](auto& t) { t.ref = {-1, 0}; }},
        {"slot past a catalogue", [](auto& t) { t.ref = {0, 5000}; }},
        {"short texels", [](auto& t) { t.texels.resize(15); }},
        {"level offset past the end", [](auto& t) { t.levels[0].offset = 4; }},
        {"level larger than the texture", [](auto& t) { t.levels[0].width = 3; }},
        {"level narrower than the texture", [](auto& t) { t.levels[0].width = 1; }},
        {"level shorter than the texture", [](auto& t) { t.levels[0].height = 1; }},
        {"too many levels", [](auto& t) { t.last_level = 9; }},
        {"last before first", [](auto& t) { t.first_level = 2; t.last_level = 1; }},
        {"unknown format", [](auto& t) { t.gpu_format = 1000; }},
        {"no texels", [](auto& t) { t.width = 0; }},
        {"offset inside a texel", [](auto& t) {
             // With 18 bytes of data the level still fits, 2 + 16 = 18, so the bounds check passes
             // and only the misaligned offset is left to refuse.
             t.levels[0].offset = 2;
             t.texels.resize(18);
         }},
    };
    for (const auto& r : rows) {
        auto record = good;
        r.spoil(record);
        EXPECT_THROW(ctx.registry.get_or_create_texture(record), std::runtime_error) << r.what;
    }
    // A refused record must leave nothing behind, not even a set that has grown by empty slots.
    for (std::int32_t set = 0; set < tvl::texture_set_count; ++set) EXPECT_TRUE(ctx.registry.textures_of(set).empty());
    // Looking up a set that does not exist gives null, whereas asking to create a texture there
    // throws.
    EXPECT_EQ(ctx.registry.find({200, 0}), nullptr);
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(texture_registry, grows_sets_replaces_them_and_collects_infos) {
    gpu_session gpu(64, 64);
    resource_context ctx(gpu);
    auto record = tvl::test::make_rgba_texture({1, 5}, 2, 2, {pattern(16, 1)});
    ctx.registry.get_or_create_texture(record);
    ASSERT_EQ(ctx.registry.textures_of(1).size(), 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ctx.registry.textures_of(1)[i], nullptr);
        EXPECT_EQ(ctx.registry.infos_of(1)[i], vk::DescriptorImageInfo());
    }
    // The same slot twice gives two equal entries: the result follows the list given, one info for
    // each entry, without removing duplicates.
    const std::uint16_t wanted[] = {5, 5};
    auto infos = ctx.registry.collect_texture_infos(1, wanted);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].imageView, ctx.registry.find({1, 5})->view);
    // Slot 4 lies inside the grown set but has no texture. Collecting it throws, so an empty info
    // cannot end up in a descriptor set.
    const std::uint16_t missing[] = {4};
    EXPECT_THROW(ctx.registry.collect_texture_infos(1, missing), std::runtime_error);
    const std::uint16_t slot_list[] = {0};
    EXPECT_EQ(ctx.registry.collect_sampler_infos(slot_list)[0].sampler, ctx.samplers.slot_handle(0));

    // Replaced textures wait in the retirement queue for the frames in flight.
    std::vector<std::unique_ptr<tvl::gpu_texture>> fresh;
    fresh.push_back(tvl::create_texture_from_rgba(*gpu.device, ctx.samplers, {2, 2, pattern(16, 9)},
                                                  {1, 1, pattern(4, 3)}));
    // Noted before the move below, which leaves the vector without its texture.
    vk::ImageView fresh_view = fresh[0]->view;
    ctx.registry.replace_set(1, std::move(fresh));
    EXPECT_EQ(ctx.registry.infos_of(1)[0].imageView, fresh_view);
    // The set shrinks from six slots to the one supplied, and its infos shrink with it.
    EXPECT_EQ(ctx.registry.textures_of(1).size(), 1u);
    EXPECT_EQ(ctx.registry.infos_of(1).size(), 1u);
    // One texture was replaced. The five empty slots of the old set add nothing to the queue.
    EXPECT_EQ(ctx.queues.retirement_queue().texture_count(), 1u);
    ctx.registry.replace_set(1, {});
    EXPECT_TRUE(ctx.registry.textures_of(1).empty());
    EXPECT_TRUE(ctx.registry.infos_of(1).empty());
    // A vector holding one null pointer. Unlike the empty vector above, which clears the set, a
    // hole among the replacements is refused.
    std::vector<std::unique_ptr<tvl::gpu_texture>> with_hole(1);
    EXPECT_THROW(ctx.registry.replace_set(1, std::move(with_hole)), std::invalid_argument);
    // The context flushes the queues when it is destroyed, so the GPU must be done with the
    // retired textures by then.
    gpu.device->device.waitIdle();
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(streamed_texture, alternates_halves_and_takes_the_older_frame_back) {
    gpu_session gpu(64, 64);
    resource_context ctx(gpu);
    auto movie = std::make_shared<tvl::streamed_texture>(*gpu.device, ctx.registry);
    ctx.registry.streamed_textures.push_back(movie);
    auto a = tvl::test::make_rgba_texture({10, 0}, 4, 4, {pattern(64, 1)});
    auto b = tvl::test::make_rgba_texture({10, 1}, 4, 4, {pattern(64, 2)});
    auto c = tvl::test::make_rgba_texture({10, 2}, 4, 4, {pattern(64, 3)});

    // The first frame goes into half 0 and the second into half 1. current_half is where the next
    // frame goes, so after both it is back at 0.
    ctx.registry.upload_streamed_frame(a, *movie);
    tvl::gpu_texture* a_texture = ctx.registry.find(a.ref);
    ASSERT_NE(a_texture, nullptr);
    ctx.registry.upload_streamed_frame(b, *movie);
    ASSERT_NE(ctx.registry.find(b.ref), nullptr);
    // A frame already on the GPU is not uploaded again.
    ctx.registry.upload_streamed_frame(a, *movie);
    ctx.registry.upload_streamed_frame(b, *movie);
    EXPECT_EQ(movie->current_half, 0);

    ctx.registry.upload_streamed_frame(c, *movie);
    // C went into half 0, so A is no longer on the GPU. Its slot has to lose both texture and
    // info, or A's reference would show C's picture.
    EXPECT_EQ(ctx.registry.find(a.ref), nullptr);
    EXPECT_EQ(ctx.registry.infos_of(10)[0], vk::DescriptorImageInfo());
    EXPECT_EQ(ctx.registry.find(c.ref), a_texture);  // A's image now shows C
    EXPECT_EQ(tvl::test::read_image_levels(*gpu.device, a_texture->image, {4, 4}, 1, 4), c.texels);
    EXPECT_EQ(movie->current_half, 1);

    // Frames that do not fit the movie's images are refused, and the frame
    // they would have replaced stays shown: half 1 is next, whose image
    // shows B from the registry. The first two have B's byte count, so only
    // the image check can refuse them; the last fails on its byte count.
    auto wide = tvl::test::make_rgba_texture({10, 3}, 8, 2, {pattern(64, 4)});
    auto two_channel = tvl::test::make_rgba_texture({10, 4}, 4, 8, {pattern(64, 5)});
    two_channel.gpu_format = static_cast<std::uint32_t>(VK_FORMAT_R8G8_UNORM);
    auto bigger = tvl::test::make_rgba_texture({10, 6}, 8, 8, {pattern(256, 8)});
    tvl::gpu_texture* b_texture = ctx.registry.find(b.ref);
    // Kept to prove that each refused upload leaves B's texture and info as they were.
    const vk::DescriptorImageInfo b_info = ctx.registry.infos_of(10)[1];
    for (const tvl::decoded_texture* frame : {&wide, &two_channel, &bigger}) {
        SCOPED_TRACE(std::to_string(frame->width) + "x" + std::to_string(frame->height));
        EXPECT_THROW(ctx.registry.upload_streamed_frame(*frame, *movie), std::runtime_error);
        EXPECT_EQ(ctx.registry.find(b.ref), b_texture);
        EXPECT_EQ(ctx.registry.infos_of(10)[1], b_info);
        EXPECT_EQ(ctx.registry.find(frame->ref), nullptr);
        EXPECT_EQ(movie->current_half, 1);
        // The half still names B as its frame, so the next frame that fits will know which one it
        // replaces.
        EXPECT_EQ(movie->shown[1].texture, b.ref.texture);
    }

    // Takes both halves out of the registry and hands their two images and one buffer to the queue
    // instead of destroying them on the spot.
    movie->retire(ctx.queues.device_queue);
    EXPECT_EQ(ctx.registry.find(b.ref), nullptr);
    EXPECT_EQ(ctx.registry.find(c.ref), nullptr);
    EXPECT_EQ(ctx.queues.device_queue.texture_count(), 2u);
    EXPECT_EQ(ctx.queues.device_queue.buffer_count(), 1u);
    // The queue is flushed when the context goes, so the GPU has to be finished with the images
    // and the buffer first.
    gpu.device->device.waitIdle();
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(deletion_queue, destroys_real_resources_newest_first_after_the_next_frame) {
    gpu_session gpu(160, 120);
    tvl::sdl_presenter_window window(gpu.window);
    tvl::presenter presenter(*gpu.device, window, 1);
    float anisotropy = 16.0f;
    tvl::sampler_cache samplers(*gpu.device, anisotropy);
    // With a presenter given, the queue for newly retired objects depends on the current frame,
    // which is what this test follows.
    tvl::deletion_queues queues(&presenter);
    {
        tvl::texture_registry registry(*gpu.device, samplers, queues);

        // Frame N: a texture and a buffer retired while it is prepared.
        vk::CommandBuffer cb = presenter.begin_frame();
        ASSERT_TRUE(cb);
        std::uint32_t slot_n = presenter.frame_index();
        auto record = tvl::test::make_rgba_texture({2, 0}, 2, 2, {pattern(16, 5)});
        registry.get_or_create_texture(record);
        // The queued function captures this by reference, so it has to run before the scope ends.
        // The flush in frame N+1 sees to that.
        std::vector<int> order;
        registry.release_set(2);
        auto buffer = tvl::create_uniform_array(*gpu.device, 64, 4);
        queues.retirement_queue().retire_buffer(buffer);
        queues.retirement_queue().push_function([&] { order.push_back(1); });
        // Three things were queued, the set's texture, the buffer and the function, so the stamps
        // so far are 0, 1 and 2. The stamps give the order in which a flush works backwards.
        EXPECT_EQ(queues.retirement_queue().next_stamp(), 3);
        presenter.begin_render_pass(cb, {0.0f, 0.0f, 0.0f});
        cb.endRenderPass();
        presenter.end_frame();
        queues.frame_queues[slot_n].flush();
        // The two frame slots are 0 and 1, so ^ 1 names the other one. Objects retired during
        // frame N go into that other queue, which is why flushing frame N's own queue leaves them
        // alone.
        EXPECT_EQ(queues.frame_queues[slot_n ^ 1].texture_count(), 1u);  // survives frame N's flush

        // Frame N+1 (the other slot): its flush destroys them.
        cb = presenter.begin_frame();
        ASSERT_TRUE(cb);
        std::uint32_t slot_n1 = presenter.frame_index();
        EXPECT_EQ(slot_n1, slot_n ^ 1);
        presenter.begin_render_pass(cb, {0.0f, 0.0f, 0.0f});
        cb.endRenderPass();
        presenter.end_frame();
        queues.frame_queues[slot_n1].flush();
        EXPECT_TRUE(queues.frame_queues[slot_n1].empty());
        EXPECT_EQ(order, std::vector<int>{1});
        // The registry is destroyed at the end of this scope, so the submitted frames must have
        // finished.
        gpu.device->device.waitIdle();
    }
    // The queues go before the samplers because a texture still waiting in a queue holds its
    // sampler.
    queues.flush_all();
    samplers.clear();
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(texture_registry, teardown_in_the_application_order_leaves_no_sampler_behind) {
    gpu_session gpu(64, 64);
    float anisotropy = 16.0f;
    // Owned by pointers so that the objects can be destroyed step by step in the order under test,
    // not in reverse order of declaration.
    auto samplers = std::make_unique<tvl::sampler_cache>(*gpu.device, anisotropy);
    auto queues = std::make_unique<tvl::deletion_queues>(nullptr);
    auto registry = std::make_unique<tvl::texture_registry>(*gpu.device, *samplers, *queues);
    // Creating a registry also makes it the current one, and destroying it has to clear that
    // again, or the global lookup would return a dangling pointer.
    EXPECT_EQ(tvl::current_texture_registry(), registry.get());
    auto movie = std::make_shared<tvl::streamed_texture>(*gpu.device, *registry);
    registry->streamed_textures.push_back(movie);
    registry->upload_streamed_frame(tvl::test::make_rgba_texture({4, 0}, 2, 2, {pattern(16, 5)}), *movie);
    registry->get_or_create_texture(tvl::test::make_rgba_texture({4, 1}, 2, 2, {pattern(16, 6)}));

    // final flush, textures, samplers, then the deletion queues.
    gpu.device->device.waitIdle();
    // Comes before the registry is destroyed, so what the registry retires on its way out is not
    // covered by this flush and stays in the queue.
    queues->flush_all();
    registry.reset();
    EXPECT_EQ(tvl::current_texture_registry(), nullptr);
    EXPECT_EQ(queues->device_queue.texture_count(), 1u);  // the movie's frame, still holding its sampler
    // The cache lets go of its samplers while the queued movie frame still holds one, which
    // therefore has to survive this call.
    samplers->clear();
    // Destroying the queues destroys the movie's frame and with it the last hold on its sampler.
    // The device is still alive, so a sampler left behind after this would be a real leak.
    queues.reset();
    samplers.reset();
    EXPECT_EQ(gpu.validation_errors(), 0);
}

}  // namespace
