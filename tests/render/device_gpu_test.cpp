/*
 * Runs the renderer's device layer on a real Vulkan driver, the software one, through a
 * gpu_session that holds the device, its log and a count of validation errors. The tests go from
 * device and instance creation to swap chains and one-time command buffers, and most end by asking
 * for a validation count of zero. One test provokes an error on purpose to show that the count
 * works. The last one swaps entries of the global dispatcher for failing ones, so it must put them
 * back before its session is torn down.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "render/gpu_session.h"
#include "render/physical_device_query.h"
#include "render/swap_chain.h"
#include "render/vulkan_instance.h"
#include "render/vulkan_loader.h"
#include "assets/texture_formats.h"

namespace {

using ::testing::StartsWith;
using tvl::test::gpu_session;

TEST(device_context, is_built_on_the_software_driver_with_its_log_lines) {
    gpu_session gpu;
    const auto& d = *gpu.device;

    for (const auto& line : gpu.log.lines()) std::cout << line << '\n';
    // Prefixes are matched where the rest of the line depends on the machine, such as the minor
    // version here.
    EXPECT_TRUE(gpu.log.contains_prefix("Vulkan: API version detected (instance-level): 1."));
    EXPECT_TRUE(gpu.log.contains("SDL: Creating render surface for Vulkan..."));
    EXPECT_TRUE(gpu.log.contains("SDL: Successfully created render surface for Vulkan"));
    EXPECT_TRUE(gpu.log.contains_prefix("Vulkan: Supported devices detected: "));
    EXPECT_TRUE(gpu.log.contains_prefix("  Device #1: llvmpipe"));
    EXPECT_TRUE(gpu.log.contains_prefix("Vulkan: Suitable device found that meets the requirements: llvmpipe"));
    EXPECT_TRUE(gpu.log.contains_prefix("Vulkan: Queue family indices to be used: Graphics family: "));

    EXPECT_TRUE(d.instance && d.surface && d.device && d.command_pool);
    EXPECT_NE(d.allocator, VK_NULL_HANDLE);
    ASSERT_TRUE(d.candidates);
    // Stops the test before a negative index is used in the next line.
    ASSERT_GE(d.candidates->selected_index, 0);
    EXPECT_EQ(d.candidates->candidates[d.candidates->selected_index].device, d.physical_device);
    // FIFO is the present mode that Vulkan requires a surface to support, so it can be expected on
    // any driver.
    EXPECT_THAT(d.candidates->present_modes, ::testing::Contains(vk::PresentModeKHR::eFifo));

    EXPECT_NE(dynamic_cast<tvl::locked_vulkan_queue*>(d.graphics_queue.get()), nullptr);
    ASSERT_TRUE(d.transfer_queue);
    // The pointers themselves are compared: a shared family must give one and the same wrapper,
    // and separate families two. The present queue follows the same rule.
    EXPECT_EQ(d.transfer_queue == d.graphics_queue, d.queue_families.shared_transfer);
    EXPECT_EQ(d.present_queue == d.graphics_queue, d.queue_families.present_family == d.queue_families.graphics_family);
    EXPECT_TRUE(d.queue_families.all_found());

    // The global table must hold the same bytes as the device record; its entries are atomic,
    // hence the load().
    for (std::size_t i = 0; i < d.format_support.size(); ++i) {
        EXPECT_EQ(tvl::texture_format_support[i].load(), d.format_support[i]) << "byte " << i;
    }
    // Must be a multiple of both limits, so that an offset suits uniform binding as well as
    // flushing of non-coherent memory.
    EXPECT_EQ(d.uniform_alignment, std::lcm(d.properties.limits.minUniformBufferOffsetAlignment,
                                            d.properties.limits.nonCoherentAtomSize));
    EXPECT_GT(d.max_rgba8_extent.width, 0u);

    vk::Format depth = tvl::find_depth_format(d, tvl::depth_format_candidates);
    EXPECT_THAT(tvl::depth_format_candidates, ::testing::Contains(depth));
    // Three colour formats, none of which can be a depth attachment, so the search runs through
    // the whole list and throws.
    EXPECT_THAT([&] { tvl::find_depth_format(d, {vk::Format::eR8G8B8A8Unorm, vk::Format::eR8Unorm, vk::Format::eR16Sfloat}); },
                ::testing::ThrowsMessage<std::runtime_error>("Failed to find supported format"));

    // Work through the queue wrapper reaches the device.
    d.graphics_queue->wait_idle();
    d.transfer_queue->wait_idle();
    // Asked last, after both queues are idle, so that errors from the work above are counted.
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(device_context, the_validation_counter_sees_a_misuse) {
    // Proves the layer is loaded and its errors reach the counter, so a zero
    // count elsewhere means something.
    gpu_session gpu;
    const auto& d = *gpu.device;
    vk::SamplerCreateInfo info;
    info.anisotropyEnable = VK_TRUE;
    // Four times the limit breaks the rule that maxAnisotropy may not exceed it.
    info.maxAnisotropy = d.properties.limits.maxSamplerAnisotropy * 4.0f;
    // The layer reports the misuse but the sampler is still made, so it has to be destroyed like
    // any other.
    vk::Sampler sampler = d.device.createSampler(info);
    d.device.destroySampler(sampler);
    EXPECT_GT(gpu.validation_errors(), 0);
}

TEST(instance, is_checked_against_the_extension_list_it_is_given_or_else_the_loaders) {
    // Declared first so that it outlives the records below, and loaded before the extension list
    // can be read.
    tvl::vulkan_loader loader;
    const char* const surface[] = {"VK_KHR_surface"};
    const std::vector<vk::ExtensionProperties> loaders = vk::enumerateInstanceExtensionProperties();
    {
        tvl::vulkan_device record;
        EXPECT_NO_THROW(tvl::create_vulkan_instance(record, surface, {}, loaders));
        EXPECT_TRUE(record.instance);
    }
    {
        tvl::vulkan_device record;
        // Without a list the function has to ask the loader itself, and finds the surface
        // extension there.
        EXPECT_NO_THROW(tvl::create_vulkan_instance(record, surface));
        EXPECT_TRUE(record.instance);
    }
    // The loader offers it, but the list given (read at another time, say)
    // does not: that list is the one checked, not read again.
    vk::ExtensionProperties other;
    std::strncpy(other.extensionName.data(), "VK_KHR_xlib_surface", VK_MAX_EXTENSION_NAME_SIZE - 1);
    const std::vector<vk::ExtensionProperties> without_surface = {other};
    // The instance is never made in this record, since the check throws before that.
    tvl::vulkan_device record;
    EXPECT_THAT([&] { tvl::create_vulkan_instance(record, surface, {}, without_surface); },
                ::testing::ThrowsMessage<std::runtime_error>("Missing required Vulkan extension for SDL: VK_KHR_surface"));
}

// Depth and multisampled images are made late: the constructor leaves them out, and the first call
// of framebuffer() makes them for all images at once. The counts before and after that call show
// it.
TEST(swap_chain, makes_the_scene_images_with_the_first_scene_framebuffer_and_multisampled_ones_only_when_multisampling) {
    gpu_session gpu(320, 200);
    auto& d = *gpu.device;
    // A framebuffer joins colour and depth at one sample count, so the count must be allowed for
    // both.
    auto allowed = d.properties.limits.framebufferColorSampleCounts & d.properties.limits.framebufferDepthSampleCounts;
    ASSERT_TRUE(allowed & vk::SampleCountFlagBits::e4) << "the software driver offers 4x multisampling";

    const tvl::swap_chain_support support = tvl::query_swap_chain_support(d.physical_device, d.surface);
    tvl::swap_chain single(d, support, {320, 200}, vk::PresentModeKHR::eFifo, vk::SampleCountFlagBits::e1, nullptr);
    EXPECT_EQ(single.extent(), vk::Extent2D(320, 200));
    EXPECT_GE(single.image_count(), 2u);
    // The interface alone needs neither depth nor multisampled images.
    EXPECT_EQ(single.depth_image_count(), 0u);
    // Index 1 exists because there are at least two images. Asking for this one framebuffer is
    // enough to bring depth images for all of them.
    const vk::Framebuffer first = single.framebuffer(1);
    EXPECT_TRUE(first);
    EXPECT_EQ(single.framebuffer(1), first) << "made once";
    // Still none after the framebuffer was made, as one sample per pixel needs no image to resolve
    // from.
    EXPECT_EQ(single.multisample_image_count(), 0u);
    EXPECT_EQ(single.depth_image_count(), single.image_count());
    // The count itself is one past the last valid index.
    EXPECT_THROW((void)single.framebuffer(single.image_count()), std::out_of_range);
    EXPECT_THAT(tvl::depth_format_candidates, ::testing::Contains(single.depth_format()));
    EXPECT_EQ(single.current_frame(), 0u);
    for (std::uint32_t i = 0; i < single.image_count(); ++i) EXPECT_FALSE(single.image_in_flight(i));
    // Created signalled, so the first wait of each slot returns at once.
    for (std::uint32_t f = 0; f < tvl::frames_in_flight; ++f) {
        // Asks for the state without waiting; success means signalled.
        EXPECT_EQ(d.device.getFenceStatus(single.in_flight(f)), vk::Result::eSuccess);
    }

    // A surface can carry one swap chain that is not retired, so the first one, still alive, is
    // handed over as the previous one.
    tvl::swap_chain multi(d, support, {320, 200}, vk::PresentModeKHR::eFifo, vk::SampleCountFlagBits::e4, &single);
    // Zero even with four samples, because no framebuffer has been asked for yet.
    EXPECT_EQ(multi.multisample_image_count(), 0u);
    EXPECT_TRUE(multi.framebuffer(0));
    EXPECT_EQ(multi.multisample_image_count(), multi.image_count());
    EXPECT_EQ(multi.depth_image_count(), multi.image_count());
    EXPECT_EQ(multi.colour_format(), single.colour_format());
    EXPECT_EQ(gpu.validation_errors(), 0);
}

}  // namespace

namespace {

TEST(one_time_commands, pools_follow_the_queue_flags) {
    gpu_session gpu(160, 120);
    auto& d = *gpu.device;
    for (vk::QueueFlags flags : {vk::QueueFlags(vk::QueueFlagBits::eGraphics | vk::QueueFlagBits::eTransfer),
                                 vk::QueueFlags(vk::QueueFlagBits::eTransfer)}) {
        vk::CommandPool pool = d.create_command_pool(flags);
        EXPECT_TRUE(pool);
        // The caller owns the pool that was made and destroys it.
        d.device.destroyCommandPool(pool);
    }
    // Compute alone is neither of the two accepted kinds and is refused with an exception before
    // any pool exists.
    EXPECT_THAT([&] { (void)d.create_command_pool(vk::QueueFlagBits::eCompute); },
                ::testing::ThrowsMessage<std::invalid_argument>("Unexpected value when creating command pool"));
    EXPECT_EQ(gpu.validation_errors(), 0);
}

TEST(one_time_commands, a_blocking_submission_finishes_earlier_fenced_work_too) {
    gpu_session gpu(160, 120);
    auto& d = *gpu.device;
    // Created unsignalled, so finding it signalled later proves that the upload has finished.
    vk::Fence fence = d.device.createFence({});
    vk::CommandBuffer upload = tvl::begin_single_time_commands(d.command_pool, d.device);
    // A null semaphore means no wait entry, whatever the stage mask says.
    d.submit_upload_commands(upload, fence, nullptr, vk::PipelineStageFlagBits2::eFragmentShader);

    vk::CommandBuffer blocking = tvl::begin_single_time_commands(d.command_pool, d.device);
    d.end_single_time_commands(blocking);
    // Nobody waited on this fence. It is signalled because the blocking call waits for the whole
    // queue, and so for the earlier submission too.
    EXPECT_EQ(d.device.getFenceStatus(fence), vk::Result::eSuccess);

    // The upload buffer is still the caller's to free, and may be freed now that its work is done.
    // The blocking one was freed by the call that ended it.
    d.device.freeCommandBuffers(d.command_pool, upload);
    d.device.destroyFence(fence);
    EXPECT_EQ(gpu.validation_errors(), 0);
}

}  // namespace

namespace {

// Makes chosen command-buffer and queue calls of the default dispatcher fail
// for the length of a test, and records every command buffer freed.
class failing_command_calls {
public:
    // The session must exist already, because its loaded entry points are what gets saved here.
    // Each exchange stores the real function and puts the hook in its place, and the shared state
    // is reset for the new test.
    failing_command_calls() {
        auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
        real_begin = std::exchange(d.vkBeginCommandBuffer, begin);
        real_end = std::exchange(d.vkEndCommandBuffer, end);
        real_submit2 = std::exchange(d.vkQueueSubmit2, submit2);
        real_wait = std::exchange(d.vkQueueWaitIdle, wait_idle);
        real_free = std::exchange(d.vkFreeCommandBuffers, free_buffers);
        failing = nullptr;
        freed.clear();
    }
    // As the object is declared after the session, this runs first and the session is torn down
    // with the real functions.
    ~failing_command_calls() {
        auto& d = VULKAN_HPP_DEFAULT_DISPATCHER;
        d.vkBeginCommandBuffer = real_begin;
        d.vkEndCommandBuffer = real_end;
        d.vkQueueSubmit2 = real_submit2;
        d.vkQueueWaitIdle = real_wait;
        d.vkFreeCommandBuffers = real_free;
    }
    // A copy would put the real functions back when it died, while the first object was still in
    // use.
    failing_command_calls(const failing_command_calls&) = delete;
    failing_command_calls& operator=(const failing_command_calls&) = delete;

    // Static because Vulkan's function pointers carry no user data through which a hook could find
    // an object. Null means that no call fails.
    static inline const char* failing = nullptr;  // "begin", "end", "submit" or "wait"
    static inline std::vector<VkCommandBuffer> freed;

private:
    // Compares the text and not the pointer, so equal names from different literals match.
    static bool fails(const char* call) { return failing && std::string_view(failing) == call; }
    static VKAPI_ATTR VkResult VKAPI_CALL begin(VkCommandBuffer cb, const VkCommandBufferBeginInfo* info) {
        // A simulated failure returns without calling the driver, so the buffer never starts
        // recording. The end and submit hooks do the same, which leaves nothing pending and the
        // buffer free to be released.
        return fails("begin") ? VK_ERROR_OUT_OF_DEVICE_MEMORY : real_begin(cb, info);
    }
    static VKAPI_ATTR VkResult VKAPI_CALL end(VkCommandBuffer cb) {
        return fails("end") ? VK_ERROR_OUT_OF_DEVICE_MEMORY : real_end(cb);
    }
    static VKAPI_ATTR VkResult VKAPI_CALL submit2(VkQueue queue, uint32_t count, const VkSubmitInfo2* infos,
                                                  VkFence fence) {
        return fails("submit") ? VK_ERROR_OUT_OF_DEVICE_MEMORY : real_submit2(queue, count, infos, fence);
    }
    static VKAPI_ATTR VkResult VKAPI_CALL wait_idle(VkQueue queue) {
        // The work really finishes; only the answer says the device was lost.
        VkResult result = real_wait(queue);
        return fails("wait") ? VK_ERROR_DEVICE_LOST : result;
    }
    static VKAPI_ATTR void VKAPI_CALL free_buffers(VkDevice device, VkCommandPool pool, uint32_t count,
                                                   const VkCommandBuffer* buffers) {
        // Notes the handles and then really frees them, so the pool stays correct; later the
        // values are just compared, not used.
        freed.insert(freed.end(), buffers, buffers + count);
        real_free(device, pool, count, buffers);
    }

    static inline PFN_vkBeginCommandBuffer real_begin = nullptr;
    static inline PFN_vkEndCommandBuffer real_end = nullptr;
    static inline PFN_vkQueueSubmit2 real_submit2 = nullptr;
    static inline PFN_vkQueueWaitIdle real_wait = nullptr;
    static inline PFN_vkFreeCommandBuffers real_free = nullptr;
};

TEST(one_time_commands, the_command_buffer_is_freed_whichever_step_fails) {
    gpu_session gpu(160, 120);
    auto& d = *gpu.device;
    failing_command_calls calls;

    failing_command_calls::failing = "begin";
    // The exception leaves the caller without a handle, so the function itself has to free the
    // buffer it allocated.
    EXPECT_THAT([&] { (void)tvl::begin_single_time_commands(d.command_pool, d.device); },
                ::testing::Throws<vk::OutOfDeviceMemoryError>());
    ASSERT_EQ(failing_command_calls::freed.size(), 1u);
    // A null handle here would mean that nothing had been allocated before the failure.
    EXPECT_NE(failing_command_calls::freed[0], VK_NULL_HANDLE);

    for (const char* step : {"end", "submit", "wait"}) {
        // Beginning has to work in this round, so the failure is switched on after the buffer
        // exists.
        failing_command_calls::failing = nullptr;
        failing_command_calls::freed.clear();
        vk::CommandBuffer cb = tvl::begin_single_time_commands(d.command_pool, d.device);
        failing_command_calls::failing = step;
        // Out of memory and device lost are different exception types, so their common base is
        // expected.
        EXPECT_THROW(d.end_single_time_commands(cb), vk::SystemError) << step;
        // Comparing the whole list demands exactly one free of exactly this buffer; a leak or a
        // second free would both fail.
        EXPECT_EQ(failing_command_calls::freed, std::vector<VkCommandBuffer>{cb}) << step;
    }

    // And once more without a failure: freed once, after the work is done.
    failing_command_calls::failing = nullptr;
    // Drops the handle left by the last round of the loop.
    failing_command_calls::freed.clear();
    vk::CommandBuffer cb = tvl::begin_single_time_commands(d.command_pool, d.device);
    d.end_single_time_commands(cb);
    EXPECT_EQ(failing_command_calls::freed, std::vector<VkCommandBuffer>{cb});
    EXPECT_EQ(gpu.validation_errors(), 0);
}

}  // namespace
