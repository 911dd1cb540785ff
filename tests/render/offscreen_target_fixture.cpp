/*
 * Draws into a colour and a depth image without a window and brings the pixels back to the CPU
 * through one mapped buffer. There are two ways to draw: render records the pass and the copy,
 * submits them and returns the bytes in one call, while submit leaves the frame running under a
 * fence that finish later waits on. record_readback and readback_pixels split the copy from the
 * read, for callers that record their own command buffer. The render pass leaves the colour image
 * in the transfer-source layout, which both copies depend on. The free functions at the end build
 * small textures in memory and read back the mip levels of an image.
 */
#include "render/offscreen_target.h"

#include <stdexcept>

namespace tvl::test {

namespace {

// Creates a 2D image with one mip level, one layer and one sample, and passes the handle and its
// allocation to the caller, who must release both with vmaDestroyImage. A failed creation throws
// before image is assigned.
void make_image(const vulkan_device& device, vk::Format format, vk::Extent2D extent, vk::ImageUsageFlags usage,
                vk::Image& image, VmaAllocation& memory) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = static_cast<VkFormat>(format);
    info.extent = VkExtent3D{extent.width, extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = static_cast<VkImageUsageFlags>(usage);
    VmaAllocationCreateInfo allocation{};
    // Lets VMA choose the memory type from the image's usage flags.
    allocation.usage = VMA_MEMORY_USAGE_AUTO;
    VkImage created = VK_NULL_HANDLE;
    if (vmaCreateImage(device.allocator, &info, &allocation, &created, &memory, nullptr) != VK_SUCCESS) {
        throw std::runtime_error("test image creation failed");
    }
    image = created;
}

std::unique_ptr<gpu_buffer> make_readback(const vulkan_device& device, std::uint64_t bytes) {
    gpu_buffer_desc desc;
    desc.element_size = bytes;
    desc.usage = vk::BufferUsageFlagBits::eTransferDst;
    // Coherent memory lets the CPU read the mapped bytes without invalidating the range first. A
    // barrier towards the host stage is still needed on the GPU side.
    desc.required_properties = vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent;
    desc.allocation_flags = VMA_ALLOCATION_CREATE_MAPPED_BIT | VMA_ALLOCATION_CREATE_HOST_ACCESS_RANDOM_BIT;
    return create_gpu_buffer(device.allocator, desc);
}

}  // namespace

// Builds from the bottom up, since the framebuffer needs the render pass and both views, and the
// views need their images. The size is fixed from here on: viewport, copies and pixel addressing
// use the stored width and height.
offscreen_target::offscreen_target(const vulkan_device& device, std::uint32_t width, std::uint32_t height)
    : device_(device), width_(width), height_(height) {
    vk::Extent2D extent(width, height);
    // Transfer source usage is what allows the copy into the readback buffer. The depth image
    // below goes without it because its contents are not copied out.
    make_image(device, vk::Format::eR8G8B8A8Unorm, extent,
               vk::ImageUsageFlagBits::eColorAttachment | vk::ImageUsageFlagBits::eTransferSrc, colour_, colour_memory_);
    make_image(device, vk::Format::eD32Sfloat, extent, vk::ImageUsageFlagBits::eDepthStencilAttachment, depth_,
               depth_memory_);
    colour_view_ = device.device.createImageView(vk::ImageViewCreateInfo(
        {}, colour_, vk::ImageViewType::e2D, vk::Format::eR8G8B8A8Unorm, {},
        vk::ImageSubresourceRange(vk::ImageAspectFlagBits::eColor, 0, 1, 0, 1)));
    depth_view_ = device.device.createImageView(vk::ImageViewCreateInfo(
        {}, depth_, vk::ImageViewType::e2D, vk::Format::eD32Sfloat, {},
        vk::ImageSubresourceRange(vk::ImageAspectFlagBits::eDepth, 0, 1, 0, 1)));

    // The order matters: colour is attachment 0 and depth is attachment 1 in the references, the
    // framebuffer views and the clear values. Starting from an undefined layout discards the old
    // contents, which is harmless because both attachments are cleared on load. Colour is stored
    // for the copy; depth is dropped after the pass.
    std::array<vk::AttachmentDescription, 2> attachments = {
        vk::AttachmentDescription({}, vk::Format::eR8G8B8A8Unorm, vk::SampleCountFlagBits::e1,
                                  vk::AttachmentLoadOp::eClear, vk::AttachmentStoreOp::eStore,
                                  vk::AttachmentLoadOp::eDontCare, vk::AttachmentStoreOp::eDontCare,
                                  vk::ImageLayout::eUndefined, vk::ImageLayout::eTransferSrcOptimal),
        vk::AttachmentDescription({}, vk::Format::eD32Sfloat, vk::SampleCountFlagBits::e1,
                                  vk::AttachmentLoadOp::eClear, vk::AttachmentStoreOp::eDontCare,
                                  vk::AttachmentLoadOp::eDontCare, vk::AttachmentStoreOp::eDontCare,
                                  vk::ImageLayout::eUndefined, vk::ImageLayout::eDepthStencilAttachmentOptimal),
    };
    vk::AttachmentReference colour_ref(0, vk::ImageLayout::eColorAttachmentOptimal);
    vk::AttachmentReference depth_ref(1, vk::ImageLayout::eDepthStencilAttachmentOptimal);
    vk::SubpassDescription subpass({}, vk::PipelineBindPoint::eGraphics, {}, colour_ref, {}, &depth_ref);
    // Having the transfer stage on the source side makes a new pass wait for an earlier copy out
    // of the colour image, so its layout change and clear cannot disturb pixels still being
    // copied.
    vk::SubpassDependency dependency(
        VK_SUBPASS_EXTERNAL, 0,
        vk::PipelineStageFlagBits::eColorAttachmentOutput | vk::PipelineStageFlagBits::eEarlyFragmentTests |
            vk::PipelineStageFlagBits::eTransfer,
        vk::PipelineStageFlagBits::eColorAttachmentOutput | vk::PipelineStageFlagBits::eEarlyFragmentTests,
        vk::AccessFlagBits::eTransferRead,
        vk::AccessFlagBits::eColorAttachmentWrite | vk::AccessFlagBits::eDepthStencilAttachmentWrite);
    // The copy out after the pass waits for the colour writes and the final
    // transition to TRANSFER_SRC_OPTIMAL.
    vk::SubpassDependency to_copy(0, VK_SUBPASS_EXTERNAL, vk::PipelineStageFlagBits::eColorAttachmentOutput,
                                  vk::PipelineStageFlagBits::eTransfer, vk::AccessFlagBits::eColorAttachmentWrite,
                                  vk::AccessFlagBits::eTransferRead);
    std::array<vk::SubpassDependency, 2> dependencies = {dependency, to_copy};
    render_pass_ = device.device.createRenderPass(vk::RenderPassCreateInfo({}, attachments, subpass, dependencies));
    std::array<vk::ImageView, 2> views = {colour_view_, depth_view_};
    framebuffer_ = device.device.createFramebuffer(vk::FramebufferCreateInfo({}, render_pass_, views, width, height, 1));
    // Four bytes per RGBA8 texel, so 160 by 120 needs 76800 bytes. The cast comes first so that
    // the product is computed in 64 bits.
    readback_ = make_readback(device, static_cast<std::uint64_t>(width) * height * 4);
}

// Waits for the device before releasing anything, then destroys users before what they use:
// framebuffer, render pass, views and last the images with their memory.
offscreen_target::~offscreen_target() {
    vk::Device d = device_.device;
    d.waitIdle();
    // Returns a command buffer left by submit to its pool; this must happen before the fence it
    // waits on is destroyed.
    finish();
    if (fence_) d.destroyFence(fence_);
    readback_.reset();
    d.destroyFramebuffer(framebuffer_);
    d.destroyRenderPass(render_pass_);
    d.destroyImageView(depth_view_);
    d.destroyImageView(colour_view_);
    vmaDestroyImage(device_.allocator, depth_, depth_memory_);
    vmaDestroyImage(device_.allocator, colour_, colour_memory_);
}

// Starts a frame and returns without waiting for it through the fence. At most one such frame is
// outstanding, because finish first waits for the previous one. Nothing is copied to the readback
// buffer here.
void offscreen_target::submit(const std::function<void(vk::CommandBuffer)>& draw) {
    finish();
    vk::CommandBuffer cb = begin_single_time_commands(device_.command_pool, device_.device);
    std::array<vk::ClearValue, 2> clears = {vk::ClearColorValue(std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}),
                                            vk::ClearDepthStencilValue(1.0f, 0)};
    cb.beginRenderPass(vk::RenderPassBeginInfo(render_pass_, framebuffer_, vk::Rect2D({0, 0}, {width_, height_}), clears),
                       vk::SubpassContents::eInline);
    // The viewport starts at the bottom edge and has a negative height, which turns the y axis up.
    // With a height of 120, clip-space y = 1 lands on row 0 and y = -1 on row 120.
    cb.setViewport(0, vk::Viewport(0.0f, static_cast<float>(height_), static_cast<float>(width_),
                                   -static_cast<float>(height_), 0.0f, 1.0f));
    cb.setScissor(0, vk::Rect2D({0, 0}, {width_, height_}));
    // The callback runs inside the render pass, so it may record draws and state but no image
    // copies.
    draw(cb);
    cb.endRenderPass();
    // Created on first use and then kept. The reset below is needed because a fence must be
    // unsignalled when submitted, and it is allowed because finish has already waited for the
    // earlier use.
    if (!fence_) fence_ = device_.device.createFence(vk::FenceCreateInfo());
    device_.device.resetFences(fence_);
    device_.submit_upload_commands(cb, fence_, nullptr, {});
    pending_ = cb;
}

// Waits for the frame started by submit and frees its command buffer, which may not be freed while
// the GPU still runs it. With nothing pending it returns at once, so repeated calls do no harm.
void offscreen_target::finish() {
    if (!pending_) return;
    (void)device_.device.waitForFences(fence_, VK_TRUE, UINT64_MAX);
    device_.device.freeCommandBuffers(device_.command_pool, pending_);
    pending_ = nullptr;
}

// Draws one frame with the given clear colour and returns its pixels as tightly packed RGBA rows,
// top row first. The mapped buffer is read right after end_single_time_commands, so this relies on
// that call returning only once the GPU has finished.
std::vector<std::uint8_t> offscreen_target::render(const std::function<void(vk::CommandBuffer)>& draw,
                                                   const std::array<float, 4>& clear) {
    vk::CommandBuffer cb = begin_single_time_commands(device_.command_pool, device_.device);
    std::array<vk::ClearValue, 2> clears = {vk::ClearColorValue(clear), vk::ClearDepthStencilValue(1.0f, 0)};
    cb.beginRenderPass(vk::RenderPassBeginInfo(render_pass_, framebuffer_, vk::Rect2D({0, 0}, {width_, height_}), clears),
                       vk::SubpassContents::eInline);
    cb.setViewport(0, vk::Viewport(0.0f, static_cast<float>(height_), static_cast<float>(width_),
                                   -static_cast<float>(height_), 0.0f, 1.0f));
    cb.setScissor(0, vk::Rect2D({0, 0}, {width_, height_}));
    draw(cb);
    cb.endRenderPass();
    // No layout barrier is needed here, as the pass has already moved the image to the
    // transfer-source layout. The zero row length and image height mean rows without padding,
    // which pixel counts on.
    cb.copyImageToBuffer(colour_, vk::ImageLayout::eTransferSrcOptimal, readback_->buffer,
                         vk::BufferImageCopy(0, 0, 0, vk::ImageSubresourceLayers(vk::ImageAspectFlagBits::eColor, 0, 0, 1),
                                             {}, vk::Extent3D(width_, height_, 1)));
    // Makes the copied bytes visible to CPU reads; waiting for the work to finish does not do that
    // by itself.
    vk::MemoryBarrier2 to_host(vk::PipelineStageFlagBits2::eTransfer, vk::AccessFlagBits2::eTransferWrite,
                               vk::PipelineStageFlagBits2::eHost, vk::AccessFlagBits2::eHostRead);
    cb.pipelineBarrier2(vk::DependencyInfo({}, to_host, {}, {}));
    device_.end_single_time_commands(cb);
    const auto* bytes = static_cast<const std::uint8_t*>(readback_->mapped);
    return std::vector<std::uint8_t>(bytes, bytes + readback_->size);
}

// Records the same copy and host barrier as render into the caller's command buffer. It must come
// after the render pass has ended, and it overwrites whatever the shared readback buffer held.
void offscreen_target::record_readback(vk::CommandBuffer cb) const {
    cb.copyImageToBuffer(colour_, vk::ImageLayout::eTransferSrcOptimal, readback_->buffer,
                         vk::BufferImageCopy(0, 0, 0, vk::ImageSubresourceLayers(vk::ImageAspectFlagBits::eColor, 0, 0, 1),
                                             {}, vk::Extent3D(width_, height_, 1)));
    vk::MemoryBarrier2 to_host(vk::PipelineStageFlagBits2::eTransfer, vk::AccessFlagBits2::eTransferWrite,
                               vk::PipelineStageFlagBits2::eHost, vk::AccessFlagBits2::eHostRead);
    cb.pipelineBarrier2(vk::DependencyInfo({}, to_host, {}, {}));
}

// Copies the mapped buffer without waiting, so the caller must first make sure that the commands
// from record_readback have completed.
std::vector<std::uint8_t> offscreen_target::readback_pixels() const {
    const auto* bytes = static_cast<const std::uint8_t*>(readback_->mapped);
    return std::vector<std::uint8_t>(bytes, bytes + readback_->size);
}

std::array<std::uint8_t, 4> offscreen_target::pixel(const std::vector<std::uint8_t>& rgba, std::uint32_t x,
                                                    std::uint32_t y) const {
    // With a width of 160, the pixel at (40, 33) starts at byte (33 * 160 + 40) * 4 = 21280.
    // Reading past the end throws, but an x beyond the width lands in a following row instead.
    std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 4;
    return {rgba.at(at), rgba.at(at + 1), rgba.at(at + 2), rgba.at(at + 3)};
}

// Packs the given mip levels into one texel array, largest first. At least one level is required,
// since last_level is the count minus one. The byte count of a level is not compared with its
// dimensions, so the caller must supply width * height * 4 bytes for it.
decoded_texture make_rgba_texture(texture_ref ref, std::uint16_t width, std::uint16_t height,
                                  const std::vector<std::vector<std::uint8_t>>& levels, std::uint32_t mode_word) {
    decoded_texture t;
    t.ref = ref;
    t.name = "test";
    t.width = width;
    t.height = height;
    t.first_level = 0;
    t.last_level = static_cast<std::uint8_t>(levels.size() - 1);
    t.level_count = static_cast<std::uint8_t>(levels.size());
    t.bytes_per_texel = 4;
    t.extra_word = static_cast<std::int32_t>(mode_word);
    t.gpu_format = static_cast<std::uint32_t>(VK_FORMAT_R8G8B8A8_UNORM);
    t.swizzle = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                 VK_COMPONENT_SWIZZLE_IDENTITY};
    std::uint16_t w = width, h = height;
    // Offsets are taken before appending, so each level starts where the previous one ended. A 2
    // by 1 texture with two levels gets offset 0 for its 8 bytes, then offset 8 for a 1 by 1
    // level.
    for (std::size_t i = 0; i < levels.size(); ++i) {
        t.levels[i].offset = static_cast<std::uint32_t>(t.texels.size());
        t.levels[i].level_number = static_cast<std::uint32_t>(i);
        t.levels[i].width = w;
        t.levels[i].height = h;
        t.texels.insert(t.texels.end(), levels[i].begin(), levels[i].end());
        w = static_cast<std::uint16_t>(std::max(1, w / 2));
        h = static_cast<std::uint16_t>(std::max(1, h / 2));
    }
    return t;
}

// Returns the mip levels of layer 0 packed one after another, level 0 first. The image must have
// been created with transfer source usage and be in the shader-read-only layout, to which it is
// returned afterwards.
std::vector<std::uint8_t> read_image_levels(const vulkan_device& device, vk::Image image, vk::Extent2D extent,
                                            std::uint32_t levels, std::uint32_t texel_bytes) {
    std::vector<vk::BufferImageCopy> regions;
    std::uint64_t offset = 0;
    for (std::uint32_t i = 0; i < levels; ++i) {
        // Halves per level but never drops below one texel. For 4 by 2 at 4 bytes per texel the
        // levels take 32, 8 and 4 bytes, at offsets 0, 32 and 40, and offset ends as the total of
        // 44.
        std::uint32_t w = std::max(1u, extent.width >> i), h = std::max(1u, extent.height >> i);
        regions.push_back(vk::BufferImageCopy(offset, 0, 0,
                                              vk::ImageSubresourceLayers(vk::ImageAspectFlagBits::eColor, i, 0, 1), {},
                                              vk::Extent3D(w, h, 1)));
        offset += static_cast<std::uint64_t>(w) * h * texel_bytes;
    }
    auto readback = make_readback(device, offset);
    vk::CommandBuffer cb = begin_single_time_commands(device.command_pool, device.device);
    auto range = vk::ImageSubresourceRange(vk::ImageAspectFlagBits::eColor, 0, levels, 0, 1);
    // Waits for earlier writes from whichever stage made them, because the function does not know
    // how the image was filled.
    vk::ImageMemoryBarrier2 to_transfer(vk::PipelineStageFlagBits2::eAllCommands, vk::AccessFlagBits2::eMemoryWrite,
                                        vk::PipelineStageFlagBits2::eTransfer, vk::AccessFlagBits2::eTransferRead,
                                        vk::ImageLayout::eShaderReadOnlyOptimal, vk::ImageLayout::eTransferSrcOptimal,
                                        VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, image, range);
    cb.pipelineBarrier2(vk::DependencyInfo({}, {}, {}, to_transfer));
    cb.copyImageToBuffer(image, vk::ImageLayout::eTransferSrcOptimal, readback->buffer, regions);
    // Restores the layout so that later fragment shaders can go on sampling the image.
    vk::ImageMemoryBarrier2 back(vk::PipelineStageFlagBits2::eTransfer, vk::AccessFlagBits2::eTransferRead,
                                 vk::PipelineStageFlagBits2::eFragmentShader, vk::AccessFlagBits2::eShaderSampledRead,
                                 vk::ImageLayout::eTransferSrcOptimal, vk::ImageLayout::eShaderReadOnlyOptimal,
                                 VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, image, range);
    cb.pipelineBarrier2(vk::DependencyInfo({}, {}, {}, back));
    vk::MemoryBarrier2 to_host(vk::PipelineStageFlagBits2::eTransfer, vk::AccessFlagBits2::eTransferWrite,
                               vk::PipelineStageFlagBits2::eHost, vk::AccessFlagBits2::eHostRead);
    cb.pipelineBarrier2(vk::DependencyInfo({}, to_host, {}, {}));
    device.end_single_time_commands(cb);
    // The bytes are copied out because the readback buffer is released when the function returns.
    const auto* bytes = static_cast<const std::uint8_t*>(readback->mapped);
    return std::vector<std::uint8_t>(bytes, bytes + offset);
}

}  // namespace tvl::test
