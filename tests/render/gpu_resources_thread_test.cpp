// The sampler cache and texture preparation are also used by the asset upload
// worker while the main thread uploads and binds textures.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "render/deletion_queue.h"
#include "render/gpu_buffer.h"
#include "render/gpu_session.h"
#include "render/gpu_texture.h"
#include "render/offscreen_target.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"
#include "render/texture_upload_batch.h"

namespace {

using tvl::test::gpu_session;

// Byte i is seed + 3 * i modulo 256, so seed 200 gives 200, 203, 206 and wraps to 4 at i = 20.
// Different seeds make levels or textures that were mixed up show in the comparison.
std::vector<std::uint8_t> pattern(std::size_t bytes, std::uint8_t seed) {
    std::vector<std::uint8_t> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 3);
    return data;
}

// The launcher's logos go up on their own thread while the main thread makes
// the swap chain: with a batch of its own, or copied from the host.
TEST(texture_upload_thread, a_batch_with_its_own_pool_or_a_host_copy_uploads_while_the_main_thread_records) {
    gpu_session gpu(64, 64);
    float anisotropy = 4.0f;
    tvl::sampler_cache samplers(*gpu.device, anisotropy);
    // Remembered here because the loop overwrites the device's flag to force one path or the
    // other; it is put back after the loop.
    const bool host_copies = gpu.device->optional_features.host_image_copy != 0;
    const tvl::rgba_image big{4, 4, pattern(64, 5)};
    const tvl::rgba_image small{2, 2, pattern(16, 41)};
    // The readback returns the levels one after the other, so the expected bytes are 64 for the
    // 4x4 level followed by 16 for the 2x2 level.
    std::vector<std::uint8_t> both_levels(big.pixels);
    both_levels.insert(both_levels.end(), small.pixels.begin(), small.pixels.end());

    for (const bool from_host : {false, true}) {
        if (from_host && !host_copies) continue;
        // Set before the batch is made and the thread starts, so both see the same choice and
        // nothing changes the flag while the upload runs.
        gpu.device->optional_features.host_image_copy = from_host ? 1 : 0;
        auto batch = std::make_unique<tvl::texture_upload_batch>(*gpu.device,
                                                                 tvl::texture_upload_batch::command_pool_choice::own);
        // The lambda captures by reference. That holds because get() below waits for the thread
        // before the batch leaves this loop body, and the future of std::async also waits in its
        // destructor if something throws first.
        std::future<std::unique_ptr<tvl::gpu_texture>> uploaded = std::async(std::launch::async, [&] {
            // The worker passes no sampler cache, which is why the texture comes back without a
            // sampler and the main thread sets one afterwards.
            auto texture = tvl::upload_texture_from_rgba(*gpu.device, big, small, batch.get());
            batch->submit();
            return texture;
        });
        // Meanwhile this thread records into the device's own pool.
        const tvl::rgba_image other{2, 2, pattern(16, 3)};
        auto own = tvl::create_texture_from_rgba(*gpu.device, samplers, other, {1, 1, pattern(4, 8)});
        // Joins the upload and rethrows whatever it threw. The batch and the texture are read by
        // this thread only after this point.
        auto texture = uploaded.get();
        // A copy from the host needs no command buffer, so that path must leave the batch with
        // nothing recorded.
        EXPECT_EQ(batch->recorded(), from_host ? 0u : 1u);
        EXPECT_FALSE(texture->sampler) << "no sampler until the owner sets one";
        tvl::use_interface_sampler(*texture, samplers);
        EXPECT_TRUE(texture->sampler);
        EXPECT_EQ(texture->descriptor_info.imageView, texture->view);
        EXPECT_EQ(texture->layout, vk::ImageLayout::eShaderReadOnlyOptimal);
        // Reading the pixels back shows that the upload finished with the right bytes in both
        // levels, and the next check does the same for the texture made meanwhile by this thread.
        EXPECT_EQ(tvl::test::read_image_levels(*gpu.device, texture->image, {4, 4}, 2, 4), both_levels) << from_host;
        EXPECT_EQ(tvl::test::read_image_levels(*gpu.device, own->image, {2, 2}, 1, 4), other.pixels) << from_host;
        batch.reset();
    }
    gpu.device->optional_features.host_image_copy = host_copies ? 1 : 0;
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(sampler_cache_thread, threads_asking_for_the_same_infos_share_one_sampler_each) {
    gpu_session gpu(64, 64);
    float anisotropy = 4.0f;
    tvl::sampler_cache cache(*gpu.device, anisotropy);
    constexpr int thread_count = 4;
    // Each thread writes only its own row, so the table needs no lock; the rows are compared after
    // the threads are joined.
    std::array<std::array<vk::Sampler, 16>, thread_count> seen{};
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            try {
                for (int round = 0; round < 10; ++round) {
                    for (std::uint32_t variant = 0; variant < 16; ++variant) {
                        // Bits 0, 1 and 2 of the variant become mode bits 0x02, 0x40 and 0x80, and
                        // bit 3 switches anisotropy on. Variant 5 gives 0x02 | 0x80 = 0x82 without
                        // anisotropy, whose slot is 1 + 4 = 5, so the slot must equal the variant.
                        std::uint32_t mode = ((variant & 1) << 1) | ((variant & 2) << 5) | ((variant & 4) << 5);
                        auto info = tvl::texture_sampler_info(mode, variant & 8, 4.0f);
                        std::uint16_t slot = 0;
                        auto sampler = cache.get(info, &slot);
                        if (slot != variant) failures.fetch_add(1);
                        seen[t][variant] = sampler->handle();
                        (void)cache.slot_info(slot);
                    }
                }
            } catch (...) {
                // An exception leaving a std::thread would end the whole program, so it is counted
                // instead. Wrong slots can add at most 4 * 10 * 16 = 640, so a total of 1000 or
                // more means that something was thrown.
                failures.fetch_add(1000);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // The 640 requests cover 16 different infos, so a larger size would mean that two threads had
    // each made a sampler for the same one.
    EXPECT_EQ(cache.size(), 16u);
    for (int t = 1; t < thread_count; ++t) EXPECT_EQ(seen[t], seen[0]);
    for (std::uint16_t slot = 0; slot < 16; ++slot) EXPECT_EQ(cache.slot_handle(slot), seen[0][slot]);
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(texture_registry_thread, a_worker_prepares_a_set_while_the_main_thread_uploads) {
    gpu_session gpu(64, 64);
    float anisotropy = 16.0f;
    tvl::sampler_cache samplers(*gpu.device, anisotropy);
    tvl::deletion_queues queues(nullptr);
    tvl::texture_registry registry(*gpu.device, samplers, queues);

    std::vector<tvl::decoded_texture> worker_records;
    for (int i = 0; i < 4; ++i) {
        // Two levels per texture: 8 * 8 * 4 = 256 bytes and 4 * 4 * 4 = 64 bytes. Odd textures use
        // mode 0x42 and even ones mode 0, so the set needs two different samplers.
        worker_records.push_back(tvl::test::make_rgba_texture({7, i}, 8, 8, {pattern(256, static_cast<std::uint8_t>(i)),
                                                                            pattern(64, 200)},
                                                              i % 2 ? 0x42u : 0u));
    }
    // The worker: its own pool and fence, the graphics queue, no registry access.
    auto worker = std::async(std::launch::async, [&] {
        const tvl::vulkan_device& device = *gpu.device;
        vk::CommandPool pool = device.create_command_pool(vk::QueueFlagBits::eGraphics);
        vk::Fence fence = device.device.createFence(vk::FenceCreateInfo());
        std::vector<std::unique_ptr<tvl::gpu_texture>> textures;
        // The GPU reads the staging buffers while the commands run, so they are collected here and
        // destroyed only after the fence wait.
        std::vector<std::unique_ptr<tvl::gpu_buffer>> staging;
        vk::CommandBuffer cb = tvl::begin_single_time_commands(pool, device.device);
        for (const auto& record : worker_records) {
            auto texture = std::make_unique<tvl::gpu_texture>(device);
            staging.push_back(texture->prepare_upload(record));
            // The start barrier has to come before the copies and the end barrier after them,
            // since they move the image into the layout for writing and then into the one for
            // sampling.
            tvl::record_barrier(cb, tvl::upload_start_barrier(texture->image, texture->mip_levels));
            texture->record_upload(record, cb, *staging.back());
            tvl::record_barrier(cb, tvl::upload_end_barrier(texture->image, texture->mip_levels));
            textures.push_back(std::move(texture));
        }
        device.submit_upload_commands(cb, fence, nullptr, {});
        (void)device.device.waitForFences(fence, VK_TRUE, UINT64_MAX);
        // The command buffer, fence and pool may be destroyed only once the GPU is done with them,
        // hence after the wait.
        device.device.freeCommandBuffers(pool, cb);
        device.device.destroyFence(fence);
        device.device.destroyCommandPool(pool);
        tvl::destroy_gpu_buffers(staging);
        for (std::size_t i = 0; i < textures.size(); ++i) {
            // The barrier changed the image on the GPU, while this field is the record of it on
            // the CPU. The descriptor info is filled last, once the layout, view and sampler are
            // in place.
            textures[i]->layout = vk::ImageLayout::eShaderReadOnlyOptimal;
            textures[i]->create_view(worker_records[i].swizzle);
            textures[i]->set_sampler(samplers, tvl::texture_sampler_info(
                                                   static_cast<std::uint32_t>(worker_records[i].extra_word),
                                                   samplers.anisotropy_enabled(), samplers.max_anisotropy()));
            textures[i]->fill_descriptor_info();
        }
        // Slot 11 is 8 + 2 + 1: anisotropy, U clamped and linear filtering, as mode 0x42 gives
        // with anisotropy on. The lookup runs while the main thread may be adding textures to the
        // registry.
        const std::uint16_t slots[] = {0, 11};
        (void)registry.collect_sampler_infos(slots);
        return textures;
    });
    for (int i = 0; i < 6; ++i) {
        registry.get_or_create_texture(
            tvl::test::make_rgba_texture({8, i}, 4, 4, {pattern(64, static_cast<std::uint8_t>(i))}, 0x80));
    }
    std::vector<std::unique_ptr<tvl::gpu_texture>> prepared;
    // get() rethrows what the worker threw, so a failure there is reported here and ends the test
    // before the set is used.
    ASSERT_NO_THROW(prepared = worker.get());
    registry.replace_set(7, std::move(prepared));
    ASSERT_EQ(registry.textures_of(7).size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const tvl::gpu_texture& texture = *registry.textures_of(7)[i];
        EXPECT_EQ(registry.infos_of(7)[i], texture.descriptor_info);
        std::vector<std::uint8_t> expected = worker_records[i].texels;
        EXPECT_EQ(tvl::test::read_image_levels(*gpu.device, texture.image, {8, 8}, 2, 4), expected) << i;
    }
    EXPECT_EQ(registry.textures_of(8).size(), 6u);
    // The queues may hold objects that submitted work still uses, so the device has to be idle
    // before they are flushed.
    gpu.device->device.waitIdle();
    queues.flush_all();
    EXPECT_EQ(gpu.validation_errors(), 0);
}

}  // namespace
