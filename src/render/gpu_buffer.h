#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include <vk_mem_alloc.h>

#include <vulkan/vulkan.hpp>

namespace tvl {

class vulkan_device;

// Allocation flags used by every host-written buffer: persistently mapped,
// written sequentially by the CPU.
inline constexpr VmaAllocationCreateFlags host_write_allocation =
    VMA_ALLOCATION_CREATE_MAPPED_BIT | VMA_ALLOCATION_CREATE_HOST_ACCESS_SEQUENTIAL_WRITE_BIT;

// `element_size` rounded up to a multiple of `alignment` (unchanged when 0).
constexpr std::uint64_t aligned_stride(std::uint64_t element_size, std::uint64_t alignment) {
    if (alignment == 0) return element_size;
    return (element_size + alignment - 1) / alignment * alignment;
}

// A record of `element_size` bytes laid out at the device's uniform alignment.
std::uint64_t uniform_stride(const vulkan_device& device, std::uint64_t element_size);

// What one buffer is created with. `stride` 0 means a plain byte buffer of
// element_size x count bytes.
struct gpu_buffer_desc {
    std::uint64_t element_size = 0;
    std::uint32_t count = 1;
    std::uint64_t stride = 0;
    vk::BufferUsageFlags usage;
    vk::MemoryPropertyFlags required_properties;
    VmaAllocationCreateFlags allocation_flags = 0;
};

// One Vulkan buffer with its memory. Always owned through a single
// std::unique_ptr; retired into a deletion_queue while a frame may use it.
class gpu_buffer {
public:
    gpu_buffer() = default;
    ~gpu_buffer();
    gpu_buffer(const gpu_buffer&) = delete;
    gpu_buffer& operator=(const gpu_buffer&) = delete;

    // Copies `bytes` to element `index` (byte offset index x stride). Returns
    // false, writing nothing, when the buffer is not mapped or the bytes would
    // run past its end.
    bool write(std::uint32_t index, std::span<const std::byte> bytes);
    template <typename T>
    bool write_element(std::uint32_t index, const T& value) {
        return write(index, std::as_bytes(std::span<const T, 1>(&value, 1)));
    }
    // Makes host writes visible to the device (needed for memory that is not
    // host-coherent). `size` VK_WHOLE_SIZE flushes the whole allocation.
    void flush(vk::DeviceSize offset = 0, vk::DeviceSize size = VK_WHOLE_SIZE) const;

    VmaAllocator allocator = VK_NULL_HANDLE;
    void* mapped = nullptr;
    vk::Buffer buffer;
    VmaAllocation allocation = VK_NULL_HANDLE;
    std::uint64_t size = 0;
    std::uint64_t data_size = 0;
    std::uint64_t element_size = 0;
    std::uint64_t stride = 0;
    std::uint32_t count = 0;
    vk::BufferUsageFlags usage;
    vk::MemoryPropertyFlags required_properties;
    VmaAllocationCreateFlags allocation_flags = 0;
    VmaAllocationInfo allocation_info{};
};

// Creates and allocates a buffer; throws vk::SystemError naming
// "vma::Allocator::createBuffer" when the allocator refuses.
std::unique_ptr<gpu_buffer> create_gpu_buffer(VmaAllocator allocator, const gpu_buffer_desc& desc);

// An array of `count` uniform records of `element_size` bytes, each at a
// stride aligned to the device's uniform alignment; host-visible and
// persistently mapped.
std::unique_ptr<gpu_buffer> create_uniform_array(const vulkan_device& device, std::uint64_t element_size,
                                                 std::uint32_t count);

// A host-visible, coherent transfer source of `bytes` bytes, filled with them.
std::unique_ptr<gpu_buffer> create_staging_buffer(VmaAllocator allocator, std::span<const std::byte> bytes);
// The same filled with `parts` back to back, with no copy of them joined first.
std::unique_ptr<gpu_buffer> create_staging_buffer(VmaAllocator allocator,
                                                  std::span<const std::span<const std::byte>> parts);

// Destroys an owned buffer at once and leaves the owner empty.
void delete_gpu_buffer(std::unique_ptr<gpu_buffer>& buffer);
// Destroys every buffer of the vector and empties it.
void destroy_gpu_buffers(std::vector<std::unique_ptr<gpu_buffer>>& buffers);

}  // namespace tvl
