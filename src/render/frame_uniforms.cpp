/*
 * Keeps one uniform array per frame slot and routes each write and flush to the array of the named
 * slot, so filling one slot leaves the others untouched.
 */
#include "render/frame_uniforms.h"

#include <spdlog/spdlog.h>

#include "render/vulkan_device.h"

namespace tvl {

frame_uniforms::frame_uniforms(const vulkan_device& device, std::string name, std::uint64_t element_size,
                               std::uint32_t capacity)
    : name_(std::move(name)), stride_(uniform_stride(device, element_size)), capacity_(capacity) {
    for (auto& buffer : buffers_) buffer = create_uniform_array(device, element_size, capacity);
}

bool frame_uniforms::write(std::uint32_t slot, std::uint32_t index, std::span<const std::byte> bytes) {
    // A record longer than the stride would spill into the next one, so it is dropped and counted
    // like an index past the end.
    if (index >= capacity_ || bytes.size() > stride_) {
        if (dropped_++ == 0) {
            spdlog::error("Vulkan: {} hold {} records; record {} and any further are not drawn", name_, capacity_,
                          index);
        }
        return false;
    }
    return buffers_.at(slot)->write(index, bytes);
}

void frame_uniforms::flush(std::uint32_t slot) const { buffers_.at(slot)->flush(); }

}  // namespace tvl
