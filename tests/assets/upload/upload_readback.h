/*
 * Copies GPU memory into a byte vector through a host-visible buffer. read_back holds the shared
 * sequence: allocate the buffer, record, submit, then memcpy. The buffer and texture readers
 * supply the byte count and a callback that records the copy, so a new kind of source needs just
 * those two.
 */
#pragma once

// Reads GPU buffers and texture levels back for the upload tests.

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/gpu_buffer.h"
#include "render/gpu_texture.h"
#include "render/vulkan_device.h"

namespace tvl::test {

inline std::unique_ptr<gpu_buffer> host_readback_buffer(const vulkan_device& device, std::uint64_t bytes)
{
    gpu_buffer_desc desc;
    desc.element_size = bytes;
    desc.usage = vk::BufferUsageFlagBits::eTransferDst;
    // Coherent memory lets read_back use memcpy without first invalidating the mapped range.
    desc.required_properties = vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent;
    // The mapped bit keeps the allocation mapped for its whole life, which is where host->mapped
    // comes from.
    desc.allocation_flags = VMA_ALLOCATION_CREATE_MAPPED_BIT | VMA_ALLOCATION_CREATE_HOST_ACCESS_RANDOM_BIT;
    return create_gpu_buffer(device.allocator, desc);
}

template <typename Record>
std::vector<std::uint8_t> read_back(const vulkan_device& device, std::uint64_t bytes, Record record)
{
    auto host = host_readback_buffer(device, bytes);
    vk::CommandBuffer commands = begin_single_time_commands(device.command_pool, device.device);
    record(commands, host->buffer);
    // The memcpy below relies on this call returning after the GPU has finished the copy.
    device.end_single_time_commands(commands);
    std::vector<std::uint8_t> out(bytes);
    std::memcpy(out.data(), host->mapped, bytes);
    return out;
}

inline std::vector<std::uint8_t> read_buffer(const vulkan_device& device, const gpu_buffer& buffer)
{
    return read_back(device, buffer.size, [&](vk::CommandBuffer c, vk::Buffer host) {
        c.copyBuffer(buffer.buffer, host, vk::BufferCopy(0, 0, buffer.size));
    });
}

// Level 0 of a texture in shader-read layout, left in that layout.
inline std::vector<std::uint8_t> read_level0(const vulkan_device& device, const gpu_texture& texture)
{
    // The cast comes first so the product is formed in 64 bits. A 256 x 128 level with 4-byte
    // texels gives 131072 bytes.
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(texture.extent.width) * texture.extent.height * texel_size_of(texture.format);
    return read_back(device, bytes, [&](vk::CommandBuffer c, vk::Buffer host) {
        const vk::ImageSubresourceRange range(vk::ImageAspectFlagBits::eColor, 0, 1, 0, 1);
        // Waits for earlier writes, such as the upload itself, before the transfer reads the
        // image.
        vk::ImageMemoryBarrier2 to_source(
            vk::PipelineStageFlagBits2::eAllCommands, vk::AccessFlagBits2::eMemoryWrite,
            vk::PipelineStageFlagBits2::eTransfer, vk::AccessFlagBits2::eTransferRead,
            vk::ImageLayout::eShaderReadOnlyOptimal, vk::ImageLayout::eTransferSrcOptimal, VK_QUEUE_FAMILY_IGNORED,
            VK_QUEUE_FAMILY_IGNORED, texture.image, range);
        c.pipelineBarrier2(vk::DependencyInfo({}, {}, {}, to_source));
        // Row length and image height of 0 mean tightly packed rows, which matches the byte count
        // above.
        c.copyImageToBuffer(texture.image, vk::ImageLayout::eTransferSrcOptimal, host,
                            vk::BufferImageCopy(0, 0, 0, {vk::ImageAspectFlagBits::eColor, 0, 0, 1}, {0, 0, 0},
                                                texture.extent));
        vk::ImageMemoryBarrier2 back(vk::PipelineStageFlagBits2::eTransfer, vk::AccessFlagBits2::eTransferRead,
                                     vk::PipelineStageFlagBits2::eFragmentShader,
                                     vk::AccessFlagBits2::eShaderSampledRead, vk::ImageLayout::eTransferSrcOptimal,
                                     vk::ImageLayout::eShaderReadOnlyOptimal, VK_QUEUE_FAMILY_IGNORED,
                                     VK_QUEUE_FAMILY_IGNORED, texture.image, range);
        c.pipelineBarrier2(vk::DependencyInfo({}, {}, {}, back));
    });
}

}  // namespace tvl::test
