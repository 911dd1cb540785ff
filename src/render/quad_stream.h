#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

class deletion_queue;
class gpu_buffer;
class vulkan_device;

// The GPU side of a per-frame list of quads: two host-visible staging
// buffers and two device-local vertex buffers (one pair per upload toggle),
// and one static index buffer holding the list's index pattern for every quad.
// Vertices reach the vertex buffer only through a copy recorded into the
// frame's command buffer, on the graphics queue.
class quad_stream_buffers {
public:
    // `quad_indices` is the pattern of one quad, relative to its first vertex;
    // it is repeated for `quad_capacity` quads of four vertices and uploaded
    // at once (one-time commands, waited for). `retire` (may be null) is
    // where the destructor hands the buffers; without it they are destroyed at once.
    quad_stream_buffers(const vulkan_device& device, deletion_queue* retire, std::uint32_t vertex_size,
                        std::uint32_t quad_capacity, std::span<const std::uint16_t> quad_indices);
    ~quad_stream_buffers();
    quad_stream_buffers(const quad_stream_buffers&) = delete;
    quad_stream_buffers& operator=(const quad_stream_buffers&) = delete;

    // Copies `bytes` into staging buffer `toggle` and records the copy into
    // vertex buffer `toggle`, followed by a barrier that makes it visible to
    // vertex input. Returns false, recording nothing, for more bytes than a
    // vertex buffer holds or an empty span.
    bool record_upload(std::uint32_t toggle, std::span<const std::byte> bytes, vk::CommandBuffer commands);

    vk::Buffer vertex_buffer(std::uint32_t toggle) const;
    vk::Buffer index_buffer() const;
    std::uint64_t vertex_capacity_bytes() const { return vertex_bytes_; }
    std::uint32_t quad_capacity() const { return quad_capacity_; }
    std::uint32_t indices_per_quad() const { return indices_per_quad_; }

private:
    std::uint64_t vertex_bytes_;
    std::uint32_t quad_capacity_;
    std::uint32_t indices_per_quad_;
    deletion_queue* retire_;
    std::array<std::unique_ptr<gpu_buffer>, 2> staging_;
    std::array<std::unique_ptr<gpu_buffer>, 2> vertices_;
    std::unique_ptr<gpu_buffer> indices_;
};

// Index patterns of one quad of four vertices.
// World quads: triangles (0, 1, 2) and (0, 2, 3), each in both windings.
inline constexpr std::array<std::uint16_t, 12> world_quad_indices = {0, 1, 2, 2, 1, 0, 0, 2, 3, 3, 2, 0};
// Overlay quads: (0, 1, 2) and (3, 2, 1).
inline constexpr std::array<std::uint16_t, 6> overlay_quad_indices = {0, 1, 2, 3, 2, 1};

// The pattern repeated for `quads` quads; throws std::invalid_argument when
// an index would not fit 16 bits.
std::vector<std::uint16_t> repeat_quad_indices(std::span<const std::uint16_t> pattern, std::uint32_t quads);

}  // namespace tvl
