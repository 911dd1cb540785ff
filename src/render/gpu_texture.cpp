/*
 * Turns decoded texture records, RGBA image pairs and coverage bytes into sampled 2-D images. A
 * decoded record goes through prepare_upload, which checks it, fills a staging buffer and creates
 * the image; record_upload then adds the copy to a command buffer, and belongs between the start
 * and end barriers. RGBA and coverage data share upload_texture, which picks a host copy, the
 * caller's batch or a batch of its own. On a gpu_texture the shape fields must be set before the
 * image is created; the view and sampler follow, and the descriptor info comes last because it
 * takes its handles from them.
 */
#include "render/gpu_texture.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <stdexcept>

#include <fmt/format.h>

#include "assets/decoded_texture.h"
#include "render/gpu_buffer.h"
#include "render/host_image_copy.h"
#include "render/texture_upload_batch.h"
#include "render/vulkan_device.h"

namespace tvl {

// Bytes per texel of the formats that decoded records may use. 0 marks a format as unsupported,
// and check_decoded_texture relies on that to refuse it before dividing by the size.
std::uint32_t texel_size_of(vk::Format format) {
    switch (format) {
        case vk::Format::eR8Unorm:
        case vk::Format::eR4G4UnormPack8:
        case vk::Format::eA8UnormKHR: return 1;
        case vk::Format::eR8G8Unorm:
        case vk::Format::eB4G4R4A4UnormPack16:
        case vk::Format::eR4G4B4A4UnormPack16:
        case vk::Format::eA4R4G4B4UnormPack16:
        case vk::Format::eA4B4G4R4UnormPack16:
        case vk::Format::eR5G6B5UnormPack16:
        case vk::Format::eB5G6R5UnormPack16:
        case vk::Format::eA1R5G5B5UnormPack16:
        case vk::Format::eR5G5B5A1UnormPack16:
        case vk::Format::eB5G5R5A1UnormPack16: return 2;
        case vk::Format::eR8G8B8A8Unorm:
        case vk::Format::eB8G8R8A8Unorm:
        case vk::Format::eR8G8B8A8Srgb:
        case vk::Format::eB8G8R8A8Srgb: return 4;
        default: return 0;
    }
}

// Both ends are included, so levels 2 to 4 count as three. The subtraction is unsigned and wraps
// if the last level is below the first; check_decoded_texture rules that out before it calls this.
std::uint32_t level_count_of(const decoded_texture& record) {
    return static_cast<std::uint32_t>(record.last_level) - static_cast<std::uint32_t>(record.first_level) + 1u;
}

namespace {

std::string texture_label(const decoded_texture& record) {
    return fmt::format("\"{}\" ({}, {})", record.name, record.ref.loader, record.ref.texture);
}

[[noreturn]] void refuse(const decoded_texture& record, std::string_view why) {
    throw std::runtime_error(fmt::format("Texture {} cannot be uploaded: {}", texture_label(record), why));
}

}  // namespace

// Throws on the first rule the record breaks and returns normally only when every level can be
// copied. The order matters: the texel size must be non-zero before offsets are divided by it, and
// the level range must be valid before the levels are counted and read.
void check_decoded_texture(const decoded_texture& record, const vulkan_device& device) {
    auto format = static_cast<vk::Format>(record.gpu_format);
    std::uint32_t texel = texel_size_of(format);
    if (texel == 0) refuse(record, fmt::format("unsupported format {}", record.gpu_format));
    if (record.width == 0 || record.height == 0) refuse(record, "it has no texels");
    std::uint32_t limit = device.properties.limits.maxImageDimension2D;
    // A limit of 0 is taken as unknown and skips the size test.
    if (limit != 0 && (record.width > limit || record.height > limit)) {
        refuse(record, fmt::format("{}x{} is larger than the device allows", record.width, record.height));
    }
    if (record.last_level < record.first_level) refuse(record, "its last level comes before its first");
    std::uint32_t levels = level_count_of(record);
    // The length of a full mip chain is the bit width of the longer side: 256x64 gives 9 levels,
    // from 256x64 down to 1x1. Bounding the count by max_texture_levels as well limits the index
    // into record.levels below.
    auto chain = static_cast<std::uint32_t>(std::bit_width(std::max<std::uint32_t>(record.width, record.height)));
    if (levels > max_texture_levels || levels > chain) refuse(record, fmt::format("{} levels is too many", levels));
    for (std::uint32_t i = 0; i < levels; ++i) {
        const texture_level& level = record.levels[i];
        // The copy must cover the whole mip level, or the rest of it would be
        // sampled undefined.
        std::uint32_t want_w = std::max<std::uint32_t>(1u, record.width >> i);
        // The shorter side reaches 1 first and stays there: for 256x64, level 7 is 2x1, since 64
        // >> 7 would be 0.
        std::uint32_t want_h = std::max<std::uint32_t>(1u, record.height >> i);
        if (level.width != want_w || level.height != want_h) {
            refuse(record, fmt::format("level {} is {}x{}, not {}x{}", i, level.width, level.height, want_w, want_h));
        }
        // Vulkan requires the buffer offset of a copy to be a multiple of the texel size; with a
        // 2-byte format, an offset of 3 is refused.
        if (level.offset % texel != 0) refuse(record, fmt::format("level {} starts inside a texel", i));
        // Computed in 64 bits so that large sizes cannot wrap and pass the test. A 4x4 level of
        // 4-byte texels at offset 64 ends at 64 + 64 = 128, so the record must hold at least 128
        // bytes.
        std::uint64_t end = static_cast<std::uint64_t>(level.offset) +
                            static_cast<std::uint64_t>(level.width) * level.height * texel;
        if (end > record.texels.size()) {
            refuse(record, fmt::format("level {} needs {} bytes, {} are there", i, end, record.texels.size()));
        }
    }
}

// Builds one copy region per level, with buffer offsets counted from the start of record.texels,
// which prepare_upload stages unchanged. Image levels are numbered from 0 whatever the record's
// first_level is.
std::vector<vk::BufferImageCopy> upload_regions(const decoded_texture& record, std::uint32_t layers) {
    std::vector<vk::BufferImageCopy> regions;
    std::uint32_t levels = std::min<std::uint32_t>(level_count_of(record), max_texture_levels);
    for (std::uint32_t i = 0; i < levels; ++i) {
        const texture_level& level = record.levels[i];
        // The two zeros after the offset are row length and image height; Vulkan reads them as
        // tightly packed rows, which matches the byte count that check_decoded_texture expects.
        regions.push_back(vk::BufferImageCopy(level.offset, 0, 0,
                                              vk::ImageSubresourceLayers(vk::ImageAspectFlagBits::eColor, i, 0, layers),
                                              vk::Offset3D(0, 0, 0), vk::Extent3D(level.width, level.height, 1)));
    }
    return regions;
}

// Makes the image ready to receive copies once after_stages have finished with it. The old layout
// is undefined, so earlier contents may be discarded and every level has to be written again. No
// source access is named because nothing written before needs to be kept.
vk::ImageMemoryBarrier2 upload_start_barrier(vk::Image image, std::uint32_t levels,
                                             vk::PipelineStageFlags2 after_stages) {
    return vk::ImageMemoryBarrier2(after_stages, vk::AccessFlagBits2::eNone, vk::PipelineStageFlagBits2::eTransfer,
                                   vk::AccessFlagBits2::eTransferWrite, vk::ImageLayout::eUndefined,
                                   vk::ImageLayout::eTransferDstOptimal, VK_QUEUE_FAMILY_IGNORED,
                                   VK_QUEUE_FAMILY_IGNORED, image,
                                   vk::ImageSubresourceRange(vk::ImageAspectFlagBits::eColor, 0, levels, 0, 1));
}

// Makes the copied texels visible to sampling in fragment shaders and moves the image to the
// read-only layout. Reads in other shader stages are not covered by this barrier. It expects the
// transfer layout that upload_start_barrier leaves behind.
vk::ImageMemoryBarrier2 upload_end_barrier(vk::Image image, std::uint32_t levels) {
    return vk::ImageMemoryBarrier2(vk::PipelineStageFlagBits2::eTransfer, vk::AccessFlagBits2::eTransferWrite,
                                   vk::PipelineStageFlagBits2::eFragmentShader,
                                   vk::AccessFlagBits2::eShaderSampledRead, vk::ImageLayout::eTransferDstOptimal,
                                   vk::ImageLayout::eShaderReadOnlyOptimal, VK_QUEUE_FAMILY_IGNORED,
                                   VK_QUEUE_FAMILY_IGNORED, image,
                                   vk::ImageSubresourceRange(vk::ImageAspectFlagBits::eColor, 0, levels, 0, 1));
}

// pipelineBarrier2 depends on the device's synchronization2 feature being enabled.
void record_barrier(vk::CommandBuffer command_buffer, const vk::ImageMemoryBarrier2& barrier) {
    command_buffer.pipelineBarrier2(vk::DependencyInfo({}, {}, {}, barrier));
}

gpu_texture::gpu_texture(const vulkan_device& device) : device(device) {}

gpu_texture::~gpu_texture() {
    sampler.reset();
    // The view refers to the image, so it is destroyed first. The device must have finished using
    // both by now, as nothing here waits for it.
    if (view) device.device.destroyImageView(view);
    if (image || allocation) vmaDestroyImage(device.allocator, image, allocation);
}

// Creates the image from format, extent, mip_levels, array_layers and host_transfer, so these must
// be set beforehand. Once an image exists the call does nothing, and later changes to those fields
// do not reach it.
void gpu_texture::create_image() {
    if (image) return;
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = static_cast<VkFormat>(format);
    info.extent = VkExtent3D{extent.width, extent.height, 1};
    info.mipLevels = mip_levels;
    info.arrayLayers = array_layers;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Transfer source too, so a texture can be read back (tests, captures).
    info.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    // Usage is fixed at creation, and Vulkan allows host copies only into images created with this
    // bit.
    if (host_transfer) info.usage |= VK_IMAGE_USAGE_HOST_TRANSFER_BIT_EXT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VmaAllocationCreateInfo allocation_info{};
    allocation_info.usage = VMA_MEMORY_USAGE_AUTO;
    allocation_info.requiredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    VkImage created = VK_NULL_HANDLE;
    VkResult result = vmaCreateImage(device.allocator, &info, &allocation_info, &created, &allocation, nullptr);
    // A failure throws before image is assigned, so the texture still counts as having no image.
    vk::detail::resultCheck(static_cast<vk::Result>(result), "vma::Allocator::createImage");
    image = created;
    layout = vk::ImageLayout::eUndefined;
}

// Needs the image to exist, because the view covers all of its levels and layers. A view that is
// already there is kept, so a second call with another swizzle has no effect.
void gpu_texture::create_view(const std::array<std::uint32_t, 4>& swizzle) {
    if (view) return;
    vk::ComponentMapping mapping(static_cast<vk::ComponentSwizzle>(swizzle[0]),
                                 static_cast<vk::ComponentSwizzle>(swizzle[1]),
                                 static_cast<vk::ComponentSwizzle>(swizzle[2]),
                                 static_cast<vk::ComponentSwizzle>(swizzle[3]));
    view = device.device.createImageView(vk::ImageViewCreateInfo(
        {}, image, vk::ImageViewType::e2D, format, mapping,
        vk::ImageSubresourceRange(vk::ImageAspectFlagBits::eColor, 0, mip_levels, 0, array_layers)));
}

void gpu_texture::set_sampler(sampler_cache& cache, const vk::SamplerCreateInfo& info) {
    std::uint16_t slot = 0;
    shared_sampler next = cache.get(info, &slot);
    // The sampler and its slot are replaced only after the cache has answered, so an exception
    // from it leaves the previous pair in place.
    sampler = std::move(next);
    sampler_slot = slot;
}

// Takes the sampler, view and layout as they are now. Call it again after any of them changes, or
// the descriptor info keeps the old handles. Without a sampler it holds a null one.
void gpu_texture::fill_descriptor_info() {
    descriptor_info = vk::DescriptorImageInfo(sampler ? sampler->handle() : vk::Sampler(), view, layout);
}

void gpu_texture::take_shape(const decoded_texture& record) {
    format = static_cast<vk::Format>(record.gpu_format);
    mip_levels = level_count_of(record);
    array_layers = 1;
    extent = vk::Extent3D(record.width, record.height, 1);
}

// Checks the record before anything is allocated, so a refused record leaves the texture as it
// was. The returned staging buffer must stay alive until the device has executed the copy recorded
// from it.
std::unique_ptr<gpu_buffer> gpu_texture::prepare_upload(const decoded_texture& record) {
    check_decoded_texture(record, device);
    auto staging = create_staging_buffer(device.allocator, std::as_bytes(std::span(record.texels)));
    // The image is built from these fields, so they have to be set before create_image.
    take_shape(record);
    try {
        create_image();
    } catch (...) {
        delete_gpu_buffer(staging);
        throw;
    }
    return staging;
}

// Records only the copy. The image must already be in the transfer destination layout, and it
// stays there until an end barrier moves it on.
void gpu_texture::record_upload(const decoded_texture& record, vk::CommandBuffer command_buffer,
                                const gpu_buffer& staging) const {
    std::vector<vk::BufferImageCopy> regions = upload_regions(record, array_layers);
    command_buffer.copyBufferToImage(staging.buffer, image, vk::ImageLayout::eTransferDstOptimal, regions);
}

namespace {

// Uploads `parts`, back to back, into the texture's new image, one copy region
// a level: copied from the host straight into the image where the device
// allows it (no staging, no queue work to wait for or to hold the queue),
// else into `batch` when given, else on its own and waited for. The image
// ends ready for fragment shaders.
void upload_texture(const vulkan_device& device, gpu_texture& texture,
                    std::span<const std::span<const std::uint8_t>> parts, std::span<const vk::BufferImageCopy> regions,
                    texture_upload_batch* batch) {
    // A host copy that returns false falls through to the staged path, so the upload still
    // happens.
    if (host_copy_suits(device, texture.format) && upload_texture_on_host(device, texture, parts, regions)) return;
    if (batch) {
        // The copy is only recorded here; the batch is left for the caller to submit.
        batch->record(texture, parts, regions);
        return;
    }
    // Without a batch the call blocks until the device has finished the copy.
    texture_upload_batch own(device);
    own.record(texture, parts, regions);
    own.submit();
    own.wait();
}

vk::SamplerCreateInfo interface_sampler_info(const sampler_cache& samplers) {
    vk::SamplerCreateInfo info = texture_sampler_info(0x2, samplers.anisotropy_enabled(), samplers.max_anisotropy());
    // Repeats on all three axes, replacing whatever address modes texture_sampler_info chose.
    info.addressModeU = info.addressModeV = info.addressModeW = vk::SamplerAddressMode::eRepeat;
    return info;
}

}  // namespace

// Joins the two steps that can also be called separately: the upload, which needs no sampler
// cache, and the choice of sampler. Between them the texture has an image and a view, but no
// sampler or descriptor info.
std::unique_ptr<gpu_texture> create_texture_from_rgba(const vulkan_device& device, sampler_cache& samplers,
                                                      const rgba_image& level0, const rgba_image& level1,
                                                      texture_upload_batch* batch) {
    auto texture = upload_texture_from_rgba(device, level0, level1, batch);
    use_interface_sampler(*texture, samplers);
    return texture;
}

void use_interface_sampler(gpu_texture& texture, sampler_cache& samplers) {
    texture.set_sampler(samplers, interface_sampler_info(samplers));
    texture.fill_descriptor_info();
}

std::unique_ptr<gpu_texture> upload_texture_from_rgba(const vulkan_device& device, const rgba_image& level0,
                                                      const rgba_image& level1, texture_upload_batch* batch) {
    // Requires exactly four bytes per texel, so a 16x16 image must hold 1024 bytes. The product is
    // taken in 64 bits to keep large sizes from wrapping.
    auto fits = [](const rgba_image& image) {
        return image.width > 0 && image.height > 0 &&
               image.pixels.size() == static_cast<std::uint64_t>(image.width) * image.height * 4u;
    };
    if (!fits(level0) || !fits(level1)) throw std::runtime_error("UI texture image is empty or its pixel data is cut short");
    // The second image may be at most half the first on each side, but never needs to go below 1:
    // a 256x64 image allows up to 128x32. A 1x1 image has no second level, so it is refused
    // outright.
    if (level1.width > std::max(1u, level0.width / 2) || level1.height > std::max(1u, level0.height / 2) ||
        (level0.width == 1 && level0.height == 1)) {
        throw std::runtime_error(fmt::format("UI texture's second image ({}x{}) does not fit the second level of {}x{}",
                                             level1.width, level1.height, level0.width, level0.height));
    }
    auto texture = std::make_unique<gpu_texture>(device);
    texture->format = vk::Format::eR8G8B8A8Unorm;
    texture->mip_levels = 2;
    texture->extent = vk::Extent3D(level0.width, level0.height, 1);

    // Both levels go straight into one staging buffer.
    const std::array<std::span<const std::uint8_t>, 2> levels = {level0.pixels, level1.pixels};
    // The second region starts where the first level's bytes end, matching the back-to-back order
    // of levels. For a 64x64 first level that is offset 16384.
    const std::array<vk::BufferImageCopy, 2> regions = {
        vk::BufferImageCopy(0, 0, 0, vk::ImageSubresourceLayers(vk::ImageAspectFlagBits::eColor, 0, 0, 1), {},
                            vk::Extent3D(level0.width, level0.height, 1)),
        vk::BufferImageCopy(level0.pixels.size(), 0, 0,
                            vk::ImageSubresourceLayers(vk::ImageAspectFlagBits::eColor, 1, 0, 1), {},
                            vk::Extent3D(level1.width, level1.height, 1)),
    };
    upload_texture(device, *texture, levels, regions, batch);

    // Comes after the upload because a view needs an existing image, and nothing earlier in this
    // function creates one.
    texture->create_view({VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                          VK_COMPONENT_SWIZZLE_IDENTITY});
    return texture;
}

std::unique_ptr<gpu_texture> create_coverage_texture(const vulkan_device& device, sampler_cache& samplers,
                                                     std::uint32_t width, std::uint32_t height,
                                                     std::span<const std::uint8_t> coverage,
                                                     texture_upload_batch* batch) {
    auto texture = upload_coverage_texture(device, width, height, coverage, batch);
    use_coverage_sampler(*texture, samplers);
    return texture;
}

std::unique_ptr<gpu_texture> upload_coverage_texture(const vulkan_device& device, std::uint32_t width,
                                                     std::uint32_t height, std::span<const std::uint8_t> coverage,
                                                     texture_upload_batch* batch) {
    // One byte per texel, with no row padding: 32x16 needs exactly 512 bytes, and both shorter and
    // longer data are refused.
    if (width == 0 || height == 0 || coverage.size() != static_cast<std::uint64_t>(width) * height)
        throw std::runtime_error(fmt::format("A {}x{} coverage texture cannot be made of {} bytes", width, height,
                                             coverage.size()));
    const std::uint32_t limit = device.properties.limits.maxImageDimension2D;
    if (limit != 0 && (width > limit || height > limit))
        throw std::runtime_error(
            fmt::format("A {}x{} coverage texture is larger than the device's {} texels a side", width, height, limit));
    auto texture = std::make_unique<gpu_texture>(device);
    texture->format = vk::Format::eR8Unorm;
    texture->mip_levels = 1;
    texture->extent = vk::Extent3D(width, height, 1);
    const vk::BufferImageCopy region(0, 0, 0, vk::ImageSubresourceLayers(vk::ImageAspectFlagBits::eColor, 0, 0, 1), {},
                                     vk::Extent3D(width, height, 1));
    // The single span and single region are passed as arrays of one, the form upload_texture
    // shares with the two-level RGBA upload.
    upload_texture(device, *texture, std::span(&coverage, 1), std::span(&region, 1), batch);
    // Read as white with the stored byte as alpha, as an RGBA copy would hold it.
    texture->create_view({VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_ONE, VK_COMPONENT_SWIZZLE_ONE,
                          VK_COMPONENT_SWIZZLE_R});
    return texture;
}

void use_coverage_sampler(gpu_texture& texture, sampler_cache& samplers) {
    // Not anisotropic: the interface draws its atlas at one texel a pixel,
    // and its filled shapes sample one texel at every corner, which the
    // software rasteriser's anisotropic path does not read back.
    vk::SamplerCreateInfo info = interface_sampler_info(samplers);
    info.anisotropyEnable = VK_FALSE;
    info.maxAnisotropy = 1.0f;
    // The sampler is set before the descriptor info is filled, since the info takes the sampler's
    // handle.
    texture.set_sampler(samplers, info);
    texture.fill_descriptor_info();
}

}  // namespace tvl
