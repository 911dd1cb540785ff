/*
 * Creates, fills and destroys single Vulkan buffers together with their VMA memory. The uniform
 * array and staging helpers only fill in a gpu_buffer_desc and pass it to create_gpu_buffer, which
 * works out the sizes, allocates and records the mapped pointer. Writes go through that pointer,
 * and the destructor releases buffer and memory together, so dropping the owner is enough.
 */
#include "render/gpu_buffer.h"

#include "render/vulkan_device.h"

namespace tvl {

std::uint64_t uniform_stride(const vulkan_device& device, std::uint64_t element_size) {
    // With an alignment of 64, a 68-byte record takes (68 + 63) / 64 * 64 = 128 bytes; a 64-byte
    // record stays at 64.
    return aligned_stride(element_size, device.uniform_alignment);
}

gpu_buffer::~gpu_buffer() {
    // VMA itself unmaps memory allocated with the mapped flag; an explicit unmap here would
    // unbalance its map count.
    if (mapped && !(allocation_flags & VMA_ALLOCATION_CREATE_MAPPED_BIT)) vmaUnmapMemory(allocator, allocation);
    mapped = nullptr;
    if (buffer || allocation) vmaDestroyBuffer(allocator, buffer, allocation);
    buffer = nullptr;
    allocation = VK_NULL_HANDLE;
}

bool gpu_buffer::write(std::uint32_t index, std::span<const std::byte> bytes) {
    if (!mapped) return false;
    std::uint64_t step = stride != 0 ? stride : element_size;
    std::uint64_t offset = static_cast<std::uint64_t>(index) * step;
    // Testing the offset first keeps size - offset from wrapping below zero. With a size of 256
    // and a step of 128, index 1 accepts up to 128 bytes and index 2 accepts only an empty span.
    if (offset > size || bytes.size() > size - offset) return false;
    std::memcpy(static_cast<std::byte*>(mapped) + offset, bytes.data(), bytes.size());
    return true;
}

void gpu_buffer::flush(vk::DeviceSize offset, vk::DeviceSize flush_size) const {
    if (!allocation) return;
    vk::detail::resultCheck(static_cast<vk::Result>(vmaFlushAllocation(allocator, allocation, offset, flush_size)),
                            "vma::Allocator::flushAllocation");
}

std::unique_ptr<gpu_buffer> create_gpu_buffer(VmaAllocator allocator, const gpu_buffer_desc& desc) {
    auto result = std::make_unique<gpu_buffer>();
    result->allocator = allocator;
    result->element_size = desc.element_size;
    result->count = desc.count;
    result->stride = desc.stride;
    // size includes the padding after each record and data_size does not: three 68-byte records at
    // a stride of 128 give 384 and 204.
    result->size = desc.stride != 0 ? desc.stride * desc.count : desc.element_size * desc.count;
    result->data_size = desc.element_size * desc.count;
    result->usage = desc.usage;
    result->required_properties = desc.required_properties;
    result->allocation_flags = desc.allocation_flags;

    VkBufferCreateInfo buffer_info{};
    buffer_info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    buffer_info.size = result->size;
    buffer_info.usage = static_cast<VkBufferUsageFlags>(desc.usage);
    buffer_info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VmaAllocationCreateInfo allocation_info{};
    allocation_info.flags = desc.allocation_flags;
    allocation_info.usage = VMA_MEMORY_USAGE_AUTO;
    allocation_info.requiredFlags = static_cast<VkMemoryPropertyFlags>(desc.required_properties);

    VkBuffer buffer = VK_NULL_HANDLE;
    VkResult status = vmaCreateBuffer(allocator, &buffer_info, &allocation_info, &buffer, &result->allocation,
                                      &result->allocation_info);
    // When this throws, result is destroyed with its buffer handle still null, because the handle
    // is stored only after the check.
    vk::detail::resultCheck(static_cast<vk::Result>(status), "vma::Allocator::createBuffer");
    result->buffer = buffer;
    // Null unless the allocation flags asked for a persistent mapping, in which case write()
    // returns false.
    result->mapped = result->allocation_info.pMappedData;
    return result;
}

std::unique_ptr<gpu_buffer> create_uniform_array(const vulkan_device& device, std::uint64_t element_size,
                                                 std::uint32_t count) {
    gpu_buffer_desc desc;
    desc.element_size = element_size;
    desc.count = count;
    desc.stride = uniform_stride(device, element_size);
    desc.usage = vk::BufferUsageFlagBits::eUniformBuffer;
    // Coherent memory is not demanded here, so writes need a flush before the device reads them.
    desc.required_properties = vk::MemoryPropertyFlagBits::eHostVisible;
    desc.allocation_flags = host_write_allocation;
    return create_gpu_buffer(device.allocator, desc);
}

std::unique_ptr<gpu_buffer> create_staging_buffer(VmaAllocator allocator, std::span<const std::byte> bytes) {
    return create_staging_buffer(allocator, std::span(&bytes, 1));
}

std::unique_ptr<gpu_buffer> create_staging_buffer(VmaAllocator allocator,
                                                  std::span<const std::span<const std::byte>> parts) {
    std::size_t size = 0;
    for (const auto& part : parts) size += part.size();
    gpu_buffer_desc desc;
    // A zero-sized buffer is invalid; an empty upload still gets one byte.
    desc.element_size = size == 0 ? 1 : size;
    desc.usage = vk::BufferUsageFlagBits::eTransferSrc;
    desc.required_properties = vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent;
    desc.allocation_flags = host_write_allocation;
    auto buffer = create_gpu_buffer(allocator, desc);
    auto* at = static_cast<std::byte*>(buffer->mapped);
    for (const auto& part : parts) {
        // An empty span may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (part.empty()) continue;
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    return buffer;
}

void delete_gpu_buffer(std::unique_ptr<gpu_buffer>& buffer) { buffer.reset(); }

void destroy_gpu_buffers(std::vector<std::unique_ptr<gpu_buffer>>& buffers) {
    for (auto& buffer : buffers) buffer.reset();
    buffers.clear();
    buffers.shrink_to_fit();
}

}  // namespace tvl
