/*
 * Streams quad vertices to the GPU through two pairs of buffers, one staging and one device-local,
 * chosen by the lowest bit of a toggle. The index buffer is filled once at construction, because
 * each quad repeats the same pattern over its own four vertices. Per frame, record_upload copies
 * the vertices and orders the transfer before vertex input; drawing must then use vertex_buffer
 * with the same toggle.
 */
#include "render/quad_stream.h"

#include <cstring>
#include <stdexcept>

#include "render/deletion_queue.h"
#include "render/gpu_buffer.h"
#include "render/vulkan_device.h"

namespace tvl {

namespace {

// Coherent memory lets the plain memcpy calls through the mapped pointer reach the device without
// an explicit flush.
std::unique_ptr<gpu_buffer> host_staging(const vulkan_device& device, std::uint64_t bytes) {
    gpu_buffer_desc desc;
    desc.element_size = bytes;
    desc.usage = vk::BufferUsageFlagBits::eTransferSrc;
    desc.required_properties = vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent;
    desc.allocation_flags = host_write_allocation;
    return create_gpu_buffer(device.allocator, desc);
}

std::unique_ptr<gpu_buffer> device_local(const vulkan_device& device, std::uint64_t bytes, vk::BufferUsageFlags usage) {
    gpu_buffer_desc desc;
    desc.element_size = bytes;
    desc.usage = usage | vk::BufferUsageFlagBits::eTransferDst;
    desc.required_properties = vk::MemoryPropertyFlagBits::eDeviceLocal;
    desc.allocation_flags = VMA_ALLOCATION_CREATE_DEDICATED_MEMORY_BIT;
    return create_gpu_buffer(device.allocator, desc);
}

// Frees a one-time command buffer however the upload ends.
struct one_time_commands {
    // A non-null buffer is still owned by this guard; setting it to null hands it over.
    const vulkan_device& device;
    vk::CommandBuffer buffer;
    ~one_time_commands() {
        if (buffer) device.device.freeCommandBuffers(device.command_pool, buffer);
    }
};

}  // namespace

// With the pattern 0 1 2 2 3 0, two quads give 0 1 2 2 3 0 4 5 6 6 7 4. Pattern entries are
// expected to be 0 to 3; the range check counts on that and does not look at them.
std::vector<std::uint16_t> repeat_quad_indices(std::span<const std::uint16_t> pattern, std::uint32_t quads) {
    // The highest index is quads * 4 - 1: 16384 quads reach 65535 and pass, 16385 reach 65539 and
    // throw. Testing for zero first keeps the subtraction from wrapping around.
    if (quads > 0 && static_cast<std::uint64_t>(quads) * 4 - 1 > 0xFFFF) {
        throw std::invalid_argument("Quad indices beyond 16 bits");
    }
    std::vector<std::uint16_t> indices;
    indices.reserve(pattern.size() * quads);
    for (std::uint32_t q = 0; q < quads; ++q) {
        for (std::uint16_t i : pattern) indices.push_back(static_cast<std::uint16_t>(q * 4 + i));
    }
    return indices;
}

quad_stream_buffers::quad_stream_buffers(const vulkan_device& device, deletion_queue* retire,
                                         std::uint32_t vertex_size, std::uint32_t quad_capacity,
                                         std::span<const std::uint16_t> quad_indices)
    : vertex_bytes_(std::uint64_t{vertex_size} * 4 * quad_capacity),
      quad_capacity_(quad_capacity),
      indices_per_quad_(static_cast<std::uint32_t>(quad_indices.size())),
      retire_(retire) {
    const std::vector<std::uint16_t> indices = repeat_quad_indices(quad_indices, quad_capacity);
    const std::uint64_t index_bytes = indices.size() * sizeof(std::uint16_t);
    for (std::size_t t = 0; t < 2; ++t) {
        // The index pattern passes through staging buffer 0 first.
        staging_[t] = host_staging(device, t == 0 ? std::max(vertex_bytes_, index_bytes) : vertex_bytes_);
        vertices_[t] = device_local(device, vertex_bytes_, vk::BufferUsageFlagBits::eVertexBuffer);
    }
    indices_ = device_local(device, index_bytes, vk::BufferUsageFlagBits::eIndexBuffer);
    std::memcpy(staging_[0]->mapped, indices.data(), index_bytes);

    one_time_commands commands{device, begin_single_time_commands(device.command_pool, device.device)};
    commands.buffer.copyBuffer(staging_[0]->buffer, indices_->buffer, vk::BufferCopy(0, 0, index_bytes));
    // Makes the copied indices visible to later index reads. The ignored queue families mean that
    // no ownership transfer takes place.
    vk::BufferMemoryBarrier2 barrier(vk::PipelineStageFlagBits2::eTransfer, vk::AccessFlagBits2::eTransferWrite,
                                     vk::PipelineStageFlagBits2::eIndexInput, vk::AccessFlagBits2::eIndexRead,
                                     VK_QUEUE_FAMILY_IGNORED, VK_QUEUE_FAMILY_IGNORED, indices_->buffer, 0,
                                     index_bytes);
    commands.buffer.pipelineBarrier2(vk::DependencyInfo({}, {}, barrier, {}));
    // The guard is emptied before the call, not after it, so it cannot free the buffer a second
    // time even if the call throws.
    vk::CommandBuffer submitted = commands.buffer;
    commands.buffer = nullptr;  // freed by end_single_time_commands
    device.end_single_time_commands(submitted);
}

// With a queue, the buffers are handed over because submitted frames may still read them, and the
// queue must outlive this object. Without one, the caller must make sure the GPU has finished
// first.
quad_stream_buffers::~quad_stream_buffers() {
    if (!retire_) return;  // members destroy themselves
    for (auto& buffer : staging_) retire_->retire_buffer(buffer);
    for (auto& buffer : vertices_) retire_->retire_buffer(buffer);
    retire_->retire_buffer(indices_);
}

// The memcpy happens now but the GPU copy only when the commands run, so the caller must not reuse
// a toggle until the earlier frame with it has finished. Record this outside a render pass, where
// buffer copies are not allowed. On false nothing was written or recorded, and the vertex buffer
// keeps its old contents.
bool quad_stream_buffers::record_upload(std::uint32_t toggle, std::span<const std::byte> bytes,
                                        vk::CommandBuffer commands) {
    if (bytes.empty() || bytes.size() > vertex_bytes_) return false;
    // Any running counter works as a toggle: 4 selects pair 0, 5 selects pair 1.
    const std::size_t t = toggle & 1u;
    std::memcpy(staging_[t]->mapped, bytes.data(), bytes.size());
    commands.copyBuffer(staging_[t]->buffer, vertices_[t]->buffer, vk::BufferCopy(0, 0, bytes.size()));
    vk::BufferMemoryBarrier2 barrier(vk::PipelineStageFlagBits2::eTransfer, vk::AccessFlagBits2::eTransferWrite,
                                     vk::PipelineStageFlagBits2::eVertexInput,
                                     vk::AccessFlagBits2::eVertexAttributeRead, VK_QUEUE_FAMILY_IGNORED,
                                     VK_QUEUE_FAMILY_IGNORED, vertices_[t]->buffer, 0, bytes.size());
    commands.pipelineBarrier2(vk::DependencyInfo({}, {}, barrier, {}));
    return true;
}

vk::Buffer quad_stream_buffers::vertex_buffer(std::uint32_t toggle) const { return vertices_[toggle & 1u]->buffer; }

vk::Buffer quad_stream_buffers::index_buffer() const { return indices_->buffer; }

}  // namespace tvl
