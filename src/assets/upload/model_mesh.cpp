/*
 * Creates a mesh's device-local buffers and records the copies that fill them from staging memory.
 * Nothing is submitted here: the caller records the returned barriers, submits the command buffer,
 * and keeps both the staging buffers and the mesh alive until the GPU has finished. The barriers
 * are appended to lists so that many meshes can share one barrier command. On one queue the
 * release barrier does the whole job; across queue families it is paired with an acquire barrier
 * on the drawing queue.
 */
#include "assets/upload/model_mesh.h"

#include <span>
#include <stdexcept>

#include "render/gpu_buffer.h"
#include "render/vulkan_device.h"

namespace tvl {

namespace {

std::unique_ptr<gpu_buffer> create_device_buffer(const vulkan_device& device, std::uint64_t bytes,
                                                 vk::BufferUsageFlags usage)
{
    gpu_buffer_desc desc;
    desc.element_size = bytes;
    // Transfer source too, so a mesh can be read back (tests, captures).
    desc.usage = usage | vk::BufferUsageFlagBits::eTransferDst | vk::BufferUsageFlagBits::eTransferSrc;
    desc.required_properties = vk::MemoryPropertyFlagBits::eDeviceLocal;
    desc.allocation_flags = VMA_ALLOCATION_CREATE_DEDICATED_MEMORY_BIT;
    return create_gpu_buffer(device.allocator, desc);
}

// Makes the transfer write available. On the same queue it also names the reading stage, so
// drawing waits for the copy. Across families the destination masks stay empty, because the
// acquire barrier carries that half.
vk::BufferMemoryBarrier2 release_barrier(const gpu_buffer& buffer, const upload_queues& queues,
                                         vk::PipelineStageFlags2 stage, vk::AccessFlags2 access)
{
    vk::BufferMemoryBarrier2 barrier(vk::PipelineStageFlagBits2::eTransfer, vk::AccessFlagBits2::eTransferWrite,
                                     {}, {}, queues.source_family, queues.destination_family, buffer.buffer, 0,
                                     VK_WHOLE_SIZE);
    if (queues.same_queue) {
        barrier.dstStageMask = stage;
        barrier.dstAccessMask = access;
    }
    return barrier;
}

// The source masks are empty because the release barrier already covered the write. Families and
// buffer range must be the same in both barriers for the ownership transfer to be valid.
vk::BufferMemoryBarrier2 acquire_barrier(const gpu_buffer& buffer, const upload_queues& queues,
                                         vk::PipelineStageFlags2 stage, vk::AccessFlags2 access)
{
    return vk::BufferMemoryBarrier2({}, {}, stage, access, queues.source_family, queues.destination_family,
                                    buffer.buffer, 0, VK_WHOLE_SIZE);
}

}  // namespace

model_mesh::~model_mesh()
{
    index_buffer.reset();
    vertex_buffer.reset();
}

void delete_gpu_buffer_pair(mesh_staging& staging)
{
    delete_gpu_buffer(staging.indices);
    delete_gpu_buffer(staging.vertices);
}

void upload_model_mesh(mesh_staging& staging, model_mesh& mesh, mesh_build_data& data,
                       vk::CommandBuffer commands, const upload_queues& queues,
                       std::vector<vk::BufferMemoryBarrier2>& release,
                       std::vector<vk::BufferMemoryBarrier2>& acquire)
{
    // Vulkan does not allow buffers of size zero. Testing first also leaves `mesh` and `data`
    // untouched when this throws.
    if (data.vertices.empty())
        throw std::invalid_argument("A model mesh without vertices cannot be uploaded");
    // The moves empty these lists in `data`, while its vertices and indices stay for the staging
    // copies. The build data must be rebuilt before it serves another mesh.
    mesh.parts = std::move(data.parts);
    mesh.texture_list = std::move(data.texture_list);
    mesh.sampler_list = std::move(data.sampler_list);
    mesh.has_texture_list = mesh.texture_list.empty() ? 0 : 1;
    mesh.model = data.model;
    mesh.vertex_hash = data.vertex_hash;
    mesh.index_hash = data.index_hash;

    const vulkan_device& device = *mesh.device;
    const bool indexed = !data.indices.empty();
    try {
        staging.vertices = create_staging_buffer(device.allocator, std::as_bytes(std::span(data.vertices)));
        if (indexed)
            staging.indices = create_staging_buffer(device.allocator, std::as_bytes(std::span(data.indices)));

        const std::uint64_t vertex_bytes = data.vertices.size() * sizeof(mesh_vertex);
        // Assigning destroys a buffer the mesh already had at once, so the mesh must not be in use
        // by a frame.
        mesh.vertex_buffer = create_device_buffer(device, vertex_bytes, vk::BufferUsageFlagBits::eVertexBuffer);
        const std::uint64_t index_bytes = data.indices.size() * sizeof(std::uint16_t);
        if (indexed)
            mesh.index_buffer = create_device_buffer(device, index_bytes, vk::BufferUsageFlagBits::eIndexBuffer);
        else
            mesh.index_buffer.reset();
        mesh.has_indices = indexed ? 1 : 0;

        // This only records the copy; the staging memory is read when the commands execute. Six
        // indices make a copy of 12 bytes.
        commands.copyBuffer(staging.vertices->buffer, mesh.vertex_buffer->buffer, vk::BufferCopy(0, 0, vertex_bytes));
        if (indexed)
            commands.copyBuffer(staging.indices->buffer, mesh.index_buffer->buffer, vk::BufferCopy(0, 0, index_bytes));
    } catch (...) {
        delete_gpu_buffer_pair(staging);
        throw;
    }

    constexpr auto vertex_stage = vk::PipelineStageFlagBits2::eVertexAttributeInput;
    constexpr auto vertex_access = vk::AccessFlagBits2::eVertexAttributeRead;
    constexpr auto index_stage = vk::PipelineStageFlagBits2::eIndexInput;
    constexpr auto index_access = vk::AccessFlagBits2::eIndexRead;
    // Left to the caller to record, after the copies and in the same command buffer.
    release.push_back(release_barrier(*mesh.vertex_buffer, queues, vertex_stage, vertex_access));
    if (indexed)
        release.push_back(release_barrier(*mesh.index_buffer, queues, index_stage, index_access));
    if (!queues.same_queue) {
        acquire.push_back(acquire_barrier(*mesh.vertex_buffer, queues, vertex_stage, vertex_access));
        if (indexed)
            acquire.push_back(acquire_barrier(*mesh.index_buffer, queues, index_stage, index_access));
    }
}

}  // namespace tvl
