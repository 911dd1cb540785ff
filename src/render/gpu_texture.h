#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <vk_mem_alloc.h>

#include <vulkan/vulkan.hpp>

#include "render/sampler_cache.h"

namespace tvl {

struct decoded_texture;
class gpu_buffer;
class texture_upload_batch;
class vulkan_device;

// Bytes of one texel of the formats textures are uploaded in; 0 for others.
std::uint32_t texel_size_of(vk::Format format);

// Refuses a decoded texture whose sizes, level table, format or texel bytes
// the upload could not use safely: std::runtime_error naming the texture.
void check_decoded_texture(const decoded_texture& record, const vulkan_device& device);

// Levels of a record: last level - first level + 1.
std::uint32_t level_count_of(const decoded_texture& record);

// One copy region per level, from the level's byte offset.
std::vector<vk::BufferImageCopy> upload_regions(const decoded_texture& record, std::uint32_t layers = 1);

// UNDEFINED -> TRANSFER_DST_OPTIMAL over all levels, after `after_stages`
// (none for a new image; the fragment shader for an image a frame in flight
// may still be sampling).
vk::ImageMemoryBarrier2 upload_start_barrier(vk::Image image, std::uint32_t levels,
                                             vk::PipelineStageFlags2 after_stages = vk::PipelineStageFlagBits2::eNone);
// TRANSFER_DST_OPTIMAL -> READ_ONLY_OPTIMAL, visible to fragment shaders.
vk::ImageMemoryBarrier2 upload_end_barrier(vk::Image image, std::uint32_t levels);
void record_barrier(vk::CommandBuffer command_buffer, const vk::ImageMemoryBarrier2& barrier);

// One texture on the GPU: image, view and shared sampler, with the
// descriptor info the passes write. Always owned through one unique_ptr;
// retired into a deletion_queue while a frame may still sample it.
class gpu_texture {
public:
    explicit gpu_texture(const vulkan_device& device);
    ~gpu_texture();
    gpu_texture(const gpu_texture&) = delete;
    gpu_texture& operator=(const gpu_texture&) = delete;

    // A 2-D device-local image of `format`, `extent`, `mip_levels`, unless one exists.
    void create_image();
    // A view over all levels with the given swizzle (VkComponentSwizzle r, g, b, a), unless one exists.
    void create_view(const std::array<std::uint32_t, 4>& swizzle);
    void set_sampler(sampler_cache& cache, const vk::SamplerCreateInfo& info);
    // {sampler, view, layout} for descriptor writes.
    void fill_descriptor_info();

    // Batched uploads: a staging buffer holding the record's texel bytes;
    // sets format, levels and extent and makes the image. Checks the record first.
    std::unique_ptr<gpu_buffer> prepare_upload(const decoded_texture& record);
    // Copies every level from `staging` into the image (in TRANSFER_DST_OPTIMAL).
    void record_upload(const decoded_texture& record, vk::CommandBuffer command_buffer,
                       const gpu_buffer& staging) const;
    // Format, level count and extent from the record.
    void take_shape(const decoded_texture& record);

    const vulkan_device& device;
    vk::DescriptorImageInfo descriptor_info;
    vk::Image image;
    VmaAllocation allocation = VK_NULL_HANDLE;
    vk::ImageView view;
    shared_sampler sampler;
    std::uint16_t sampler_slot = 0;
    vk::Format format = vk::Format::eUndefined;
    vk::ImageLayout layout = vk::ImageLayout::eUndefined;
    std::uint32_t mip_levels = 1;
    std::uint32_t array_layers = 1;
    vk::Extent3D extent{0, 0, 1};
    // The image may be filled by host copies (set before create_image).
    bool host_transfer = false;
};

// One decoded 8-bit RGBA image (4 bytes per pixel, rows packed).
struct rgba_image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// A two-level RGBA texture: `level0` and its half-size `level1`, sampled with
// linear filtering and repeat addressing. Blocks until uploaded, unless the
// upload goes into `batch`. Throws std::runtime_error when the images do not
// fit the two levels.
std::unique_ptr<gpu_texture> create_texture_from_rgba(const vulkan_device& device, sampler_cache& samplers,
                                                      const rgba_image& level0, const rgba_image& level1,
                                                      texture_upload_batch* batch = nullptr);
// The same in two steps, the first needing no sampler cache (so it may run on
// another thread, with a batch of its own): the upload and the view, then
// the sampler and the descriptor info, before the texture is drawn.
std::unique_ptr<gpu_texture> upload_texture_from_rgba(const vulkan_device& device, const rgba_image& level0,
                                                      const rgba_image& level1, texture_upload_batch* batch = nullptr);
void use_interface_sampler(gpu_texture& texture, sampler_cache& samplers);

// A one-level texture of 8-bit coverage (one byte a texel, rows packed) that
// samples as white with the coverage as alpha: a font atlas in a quarter of
// the bytes of its RGBA form. Linear filtering, repeat addressing, through
// the sampler cache. Blocks until uploaded, unless the upload goes into
// `batch`. Throws std::runtime_error when the bytes do not fill the size or
// the device cannot hold it.
std::unique_ptr<gpu_texture> create_coverage_texture(const vulkan_device& device, sampler_cache& samplers,
                                                     std::uint32_t width, std::uint32_t height,
                                                     std::span<const std::uint8_t> coverage,
                                                     texture_upload_batch* batch = nullptr);
// The same in two steps, as for the RGBA textures above.
std::unique_ptr<gpu_texture> upload_coverage_texture(const vulkan_device& device, std::uint32_t width,
                                                     std::uint32_t height, std::span<const std::uint8_t> coverage,
                                                     texture_upload_batch* batch = nullptr);
void use_coverage_sampler(gpu_texture& texture, sampler_cache& samplers);

}  // namespace tvl
