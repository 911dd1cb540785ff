#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/asset_refs.h"
#include "assets/upload/mesh_build.h"
#include "render/gpu_buffer.h"

namespace tvl {

class vulkan_device;

// One model's mesh on the GPU: device-local vertex and index buffers with the
// part ranges and slot lists the model pass draws it by.
class model_mesh {
public:
    explicit model_mesh(const vulkan_device& device) : device(&device) {}
    // Destroys the index buffer, then the vertex buffer, at once: retire them
    // into a deletion queue first while a frame may still draw them.
    ~model_mesh();
    model_mesh(const model_mesh&) = delete;
    model_mesh& operator=(const model_mesh&) = delete;

    const vulkan_device* device;
    std::unique_ptr<gpu_buffer> vertex_buffer;
    std::unique_ptr<gpu_buffer> index_buffer;  // absent when the model has no indices
    model_ref model;
    std::uint8_t has_indices = 0;
    std::uint8_t has_texture_list = 0;
    std::vector<part_range> parts;
    std::vector<std::uint16_t> texture_list;
    std::vector<std::uint16_t> sampler_list;
    std::uint64_t vertex_hash = 0;
    std::uint64_t index_hash = 0;
};

// The staging buffers of one mesh upload; the caller destroys them once the
// copies have completed.
struct mesh_staging {
    std::unique_ptr<gpu_buffer> vertices;
    std::unique_ptr<gpu_buffer> indices;
};

// Destroys the index staging buffer, then the vertex one.
void delete_gpu_buffer_pair(mesh_staging& staging);

// Queue families of an upload: both VK_QUEUE_FAMILY_IGNORED for an upload on
// the queue that also draws.
struct upload_queues {
    bool same_queue = true;
    std::uint32_t source_family = VK_QUEUE_FAMILY_IGNORED;
    std::uint32_t destination_family = VK_QUEUE_FAMILY_IGNORED;
};

// Moves the build data's lists into `mesh`, creates its device-local buffers
// (replacing earlier ones) and records the copies from new staging buffers
// into `commands`. Appends the release barriers (and, for an upload on
// another queue, the acquire barriers the drawing queue must record). On an
// exception the staging buffers made so far are destroyed.
void upload_model_mesh(mesh_staging& staging, model_mesh& mesh, mesh_build_data& data,
                       vk::CommandBuffer commands, const upload_queues& queues,
                       std::vector<vk::BufferMemoryBarrier2>& release,
                       std::vector<vk::BufferMemoryBarrier2>& acquire);

}  // namespace tvl
