#include "ui/ui_vulkan_renderer.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include <backends/imgui_impl_vulkan.h>
#include <fmt/format.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include "assets/png_decoder.h"
#include "render/presenter.h"
#include "render/vulkan_device.h"
#include "resources/embedded_resources.h"
#include "ui/imgui_vulkan_functions.h"

namespace tvl {
namespace {

constexpr std::uint32_t imgui_api_version = VK_API_VERSION_1_2;

PFN_vkVoidFunction load_vulkan_function_for_imgui(const char* name, void* user_data) {
    auto instance = static_cast<VkInstance>(user_data);
    return VULKAN_HPP_DEFAULT_DISPATCHER.vkGetInstanceProcAddr(instance, name);
}

void check_imgui_vulkan_result(VkResult result) {
    if (result < 0) spdlog::error("Vulkan: ImGui back-end call failed: {}", vk::to_string(vk::Result(result)));
}

// Decoded RGBA rows of one logo level; refuses anything but 8-bit RGBA of the
// expected size, since the upload copies exactly width x height x 4 bytes.
std::vector<unsigned char> decode_logo_level(std::span<const unsigned char> png, std::uint32_t size) {
    png_decoder decoder(png.data(), png.size());
    decoder.decode();
    if (decoder.width() != size || decoder.height() != size || decoder.format() != png_pixel_format::rgba ||
        decoder.pixels().size() != static_cast<std::size_t>(size) * size * 4)
        throw std::runtime_error(fmt::format("Built-in logo image is not {0}x{0} RGBA", size));
    return {decoder.pixels().begin(), decoder.pixels().end()};
}

}  // namespace

ui_vulkan_renderer::ui_vulkan_renderer(vulkan_device& device, presenter& frames) : device_(device) {
    const swap_chain* chain = frames.current_swap_chain();
    if (!chain) throw std::runtime_error("The interface needs a swap chain to draw into");

    // Room for the font atlas and the two logos.
    const vk::DescriptorPoolSize size{vk::DescriptorType::eCombinedImageSampler, 3};
    pool_ = device_.device.createDescriptorPool(
        vk::DescriptorPoolCreateInfo{vk::DescriptorPoolCreateFlagBits::eFreeDescriptorSet, 3, 1, &size});

    imgui_shared_queue = device_.graphics_queue.get();
    try {
        ImGui_ImplVulkan_LoadFunctions(load_vulkan_function_for_imgui, static_cast<VkInstance>(device_.instance));
        ImGui_ImplVulkan_InitInfo info{};
        info.Instance = device_.instance;
        info.PhysicalDevice = device_.physical_device;
        info.Device = device_.device;
        info.QueueFamily = device_.queue_families.graphics_family;
        info.Queue = device_.graphics_queue->handle();
        info.PipelineCache = VK_NULL_HANDLE;
        info.DescriptorPool = pool_;
        info.Subpass = 0;
        info.MinImageCount = std::max(2u, chain->image_count());
        info.ImageCount = info.MinImageCount;
        info.MSAASamples = static_cast<VkSampleCountFlagBits>(frames.sample_count());
        info.UseDynamicRendering = false;
        info.Allocator = nullptr;
        info.CheckVkResultFn = check_imgui_vulkan_result;
        (void)imgui_api_version;
        if (!ImGui_ImplVulkan_Init(&info, chain->render_pass()))
            throw std::runtime_error("Failed to set up the interface renderer");
        backend_ready_ = true;
        ImGui_ImplVulkan_CreateFontsTexture();

        upload_logo(images_[0], resource_bytes(embedded_resource::logo_first_game_512),
                    resource_bytes(embedded_resource::logo_first_game_256));
        upload_logo(images_[1], resource_bytes(embedded_resource::logo_second_game_512),
                    resource_bytes(embedded_resource::logo_second_game_256));
    } catch (...) {
        for (auto& image : images_) release_logo(image);
        if (backend_ready_) ImGui_ImplVulkan_Shutdown();
        device_.device.destroyDescriptorPool(pool_);
        imgui_shared_queue = nullptr;
        throw;
    }
}

ui_vulkan_renderer::~ui_vulkan_renderer() {
    try {
        device_.device.waitIdle();
    } catch (const std::exception& e) {
        spdlog::error("Vulkan: Waiting for the device before releasing the interface failed: {}", e.what());
    }
    // Logos first, then the back-end that their descriptor sets belong to.
    for (auto& image : images_) release_logo(image);
    if (backend_ready_) ImGui_ImplVulkan_Shutdown();
    device_.device.destroyDescriptorPool(pool_);
    imgui_shared_queue = nullptr;
}

void ui_vulkan_renderer::new_frame() { ImGui_ImplVulkan_NewFrame(); }

void ui_vulkan_renderer::render(ImDrawData* draw_data, vk::CommandBuffer command_buffer) {
    if (draw_data && command_buffer) ImGui_ImplVulkan_RenderDrawData(draw_data, command_buffer);
}

void ui_vulkan_renderer::recreate_font_texture() {
    // The old atlas texture may still be read by a frame in flight.
    device_.device.waitIdle();
    ImGui_ImplVulkan_DestroyFontsTexture();
    ImGui_ImplVulkan_CreateFontsTexture();
}

void ui_vulkan_renderer::upload_logo(ui_image_texture& texture, std::span<const unsigned char> level0_png,
                                     std::span<const unsigned char> level1_png) {
    const std::vector<unsigned char> level0 = decode_logo_level(level0_png, 512);
    const std::vector<unsigned char> level1 = decode_logo_level(level1_png, 256);

    VmaAllocator allocator = device_.allocator;
    VkBufferCreateInfo buffer_info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    buffer_info.size = level0.size() + level1.size();
    buffer_info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VmaAllocationCreateInfo staging_alloc{};
    staging_alloc.usage = VMA_MEMORY_USAGE_AUTO;
    staging_alloc.flags = VMA_ALLOCATION_CREATE_HOST_ACCESS_SEQUENTIAL_WRITE_BIT | VMA_ALLOCATION_CREATE_MAPPED_BIT;
    VkBuffer staging = VK_NULL_HANDLE;
    VmaAllocation staging_memory = VK_NULL_HANDLE;
    VmaAllocationInfo staging_info{};
    if (vmaCreateBuffer(allocator, &buffer_info, &staging_alloc, &staging, &staging_memory, &staging_info) !=
        VK_SUCCESS)
        throw std::runtime_error("Failed to create the staging buffer of an interface image");
    struct staging_guard {
        VmaAllocator allocator;
        VkBuffer buffer;
        VmaAllocation memory;
        ~staging_guard() { vmaDestroyBuffer(allocator, buffer, memory); }
    } guard{allocator, staging, staging_memory};
    std::memcpy(staging_info.pMappedData, level0.data(), level0.size());
    std::memcpy(static_cast<unsigned char*>(staging_info.pMappedData) + level0.size(), level1.data(), level1.size());
    vmaFlushAllocation(allocator, staging_memory, 0, VK_WHOLE_SIZE);

    VkImageCreateInfo image_info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    image_info.imageType = VK_IMAGE_TYPE_2D;
    image_info.format = VK_FORMAT_R8G8B8A8_UNORM;
    image_info.extent = {512, 512, 1};
    image_info.mipLevels = 2;
    image_info.arrayLayers = 1;
    image_info.samples = VK_SAMPLE_COUNT_1_BIT;
    image_info.tiling = VK_IMAGE_TILING_OPTIMAL;
    image_info.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    image_info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VmaAllocationCreateInfo image_alloc{};
    image_alloc.usage = VMA_MEMORY_USAGE_AUTO;
    VkImage image = VK_NULL_HANDLE;
    if (vmaCreateImage(allocator, &image_info, &image_alloc, &image, &texture.allocation, nullptr) != VK_SUCCESS)
        throw std::runtime_error("Failed to create an interface image");
    texture.image = image;

    const vk::ImageSubresourceRange all_levels{vk::ImageAspectFlagBits::eColor, 0, 2, 0, 1};
    vk::CommandBuffer commands = begin_single_time_commands(device_.command_pool, device_.device);
    vk::ImageMemoryBarrier to_transfer{{}, vk::AccessFlagBits::eTransferWrite, vk::ImageLayout::eUndefined,
                                       vk::ImageLayout::eTransferDstOptimal, VK_QUEUE_FAMILY_IGNORED,
                                       VK_QUEUE_FAMILY_IGNORED, texture.image, all_levels};
    commands.pipelineBarrier(vk::PipelineStageFlagBits::eTopOfPipe, vk::PipelineStageFlagBits::eTransfer, {}, {}, {},
                             to_transfer);
    const vk::BufferImageCopy regions[2] = {
        {0, 0, 0, {vk::ImageAspectFlagBits::eColor, 0, 0, 1}, {0, 0, 0}, {512, 512, 1}},
        {level0.size(), 0, 0, {vk::ImageAspectFlagBits::eColor, 1, 0, 1}, {0, 0, 0}, {256, 256, 1}},
    };
    commands.copyBufferToImage(staging, texture.image, vk::ImageLayout::eTransferDstOptimal, regions);
    vk::ImageMemoryBarrier to_shader{vk::AccessFlagBits::eTransferWrite, vk::AccessFlagBits::eShaderRead,
                                     vk::ImageLayout::eTransferDstOptimal, vk::ImageLayout::eShaderReadOnlyOptimal,
                                     VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, texture.image, all_levels};
    commands.pipelineBarrier(vk::PipelineStageFlagBits::eTransfer, vk::PipelineStageFlagBits::eFragmentShader, {}, {},
                             {}, to_shader);
    device_.end_single_time_commands(commands);

    texture.view = device_.device.createImageView(vk::ImageViewCreateInfo{
        {}, texture.image, vk::ImageViewType::e2D, vk::Format::eR8G8B8A8Unorm, {}, all_levels});
    vk::SamplerCreateInfo sampler_info{};
    sampler_info.magFilter = vk::Filter::eLinear;
    sampler_info.minFilter = vk::Filter::eLinear;
    sampler_info.mipmapMode = vk::SamplerMipmapMode::eLinear;
    sampler_info.addressModeU = sampler_info.addressModeV = sampler_info.addressModeW =
        vk::SamplerAddressMode::eClampToEdge;
    sampler_info.maxLod = 1.0f;
    texture.sampler = device_.device.createSampler(sampler_info);
    texture.handle = ImGui_ImplVulkan_AddTexture(texture.sampler, texture.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

void ui_vulkan_renderer::release_logo(ui_image_texture& texture) {
    if (texture.handle) ImGui_ImplVulkan_RemoveTexture(static_cast<VkDescriptorSet>(texture.handle));
    if (texture.sampler) device_.device.destroySampler(texture.sampler);
    if (texture.view) device_.device.destroyImageView(texture.view);
    if (texture.image) vmaDestroyImage(device_.allocator, texture.image, texture.allocation);
    texture = ui_image_texture{};
}

}  // namespace tvl
