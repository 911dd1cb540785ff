/*
 * Gathers image uploads into one command buffer, begun by the first record, and tracks the
 * submission with a fence made at submit. Calls run record, submit, then finished or wait, and
 * either of the last two releases the staging memory once the fence has signalled. A null fence
 * after submit means nothing is left to wait for, either because nothing was recorded or because
 * release has already run.
 */
#include "render/texture_upload_batch.h"

#include <stdexcept>

#include <spdlog/spdlog.h>

#include "render/gpu_buffer.h"
#include "render/gpu_texture.h"
#include "render/vulkan_device.h"

namespace tvl {

texture_upload_batch::texture_upload_batch(const vulkan_device& device, command_pool_choice pool) : device_(device) {
    if (pool == command_pool_choice::own) {
        own_pool_ = device.device.createCommandPool(
            vk::CommandPoolCreateInfo(vk::CommandPoolCreateFlagBits::eTransient, device.queue_families.graphics_family));
    }
    // Command buffers are allocated from pool_ and freed to it; own_pool_ alone decides whether
    // the destructor has a pool to destroy.
    pool_ = own_pool_ ? own_pool_ : device.command_pool;
}

texture_upload_batch::~texture_upload_batch() {
    try {
        wait();
    } catch (const std::exception& e) {
        // The device is lost: its copies went with it.
        spdlog::error("Vulkan: Waiting for texture uploads failed: {}", e.what());
    }
    // Cleans up when wait returned early or threw, and finds nothing left to do when wait has
    // already released. It must come before the pool is destroyed, since freeing the command
    // buffer needs a live pool.
    release();
    if (own_pool_) device_.device.destroyCommandPool(own_pool_);
}

void texture_upload_batch::record(gpu_texture& texture, std::span<const std::span<const std::uint8_t>> parts,
                                  std::span<const vk::BufferImageCopy> regions) {
    if (submitted_) throw std::logic_error("A texture upload batch takes no uploads once submitted");
    std::vector<std::span<const std::byte>> bytes;
    bytes.reserve(parts.size());
    for (const auto& part : parts) bytes.push_back(std::as_bytes(part));
    auto staging = create_staging_buffer(device_.allocator, bytes);
    texture.create_image();
    if (!commands_) commands_ = begin_single_time_commands(pool_, device_.device);
    record_barrier(commands_, upload_start_barrier(texture.image, texture.mip_levels));
    commands_.copyBufferToImage(staging->buffer, texture.image, vk::ImageLayout::eTransferDstOptimal, regions);
    record_barrier(commands_, upload_end_barrier(texture.image, texture.mip_levels));
    staging_.push_back(std::move(staging));
    // Set while recording, ahead of the GPU, so it holds only for work that runs after this
    // batch's commands.
    texture.layout = vk::ImageLayout::eShaderReadOnlyOptimal;
}

void texture_upload_batch::submit() {
    if (submitted_) return;
    if (commands_) {
        commands_.end();
        fence_ = device_.device.createFence(vk::FenceCreateInfo());
        const vk::CommandBufferSubmitInfo command(commands_, 0);
        device_.graphics_queue->submit2(vk::SubmitInfo2({}, {}, command, {}), fence_);
    }
    // With nothing recorded (every texture copied from the host, say) the
    // batch is done at once.
    submitted_ = true;
}

bool texture_upload_batch::finished() {
    if (!submitted_) return false;
    if (!fence_) return true;
    if (device_.device.getFenceStatus(fence_) != vk::Result::eSuccess) return false;
    release();
    return true;
}

void texture_upload_batch::wait() {
    if (!submitted_ || !fence_) return;
    const vk::Result result = device_.device.waitForFences(fence_, VK_TRUE, UINT64_MAX);
    vk::detail::resultCheck(result, "Failed to wait for texture uploads");
    release();
}

void texture_upload_batch::release() {
    // Before submit nothing reads them; after, the fence said they are done
    // (or the device is lost).
    if (commands_) device_.device.freeCommandBuffers(pool_, commands_);
    // Clearing the handles lets release run again without freeing anything twice.
    commands_ = nullptr;
    if (fence_) device_.device.destroyFence(fence_);
    fence_ = nullptr;
    staging_.clear();
}

}  // namespace tvl
