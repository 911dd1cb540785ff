#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "render/gpu_buffer.h"
#include "render/swap_chain.h"

namespace tvl {

class vulkan_device;

// A uniform array per frame slot: `capacity` records of one kind at an
// aligned stride, host-visible and persistently mapped. Writes past the
// capacity are dropped (logged once) instead of running past the buffer.
class frame_uniforms {
public:
    frame_uniforms(const vulkan_device& device, std::string name, std::uint64_t element_size, std::uint32_t capacity);

    // False (and nothing written) when `index` is not below the capacity.
    bool write(std::uint32_t slot, std::uint32_t index, std::span<const std::byte> bytes);
    template <typename T>
    bool write_record(std::uint32_t slot, std::uint32_t index, const T& record) {
        return write(slot, index, std::as_bytes(std::span<const T, 1>(&record, 1)));
    }
    // Makes the slot's writes visible to the device.
    void flush(std::uint32_t slot) const;

    gpu_buffer& buffer(std::uint32_t slot) const { return *buffers_.at(slot); }
    std::uint64_t stride() const { return stride_; }
    std::uint32_t capacity() const { return capacity_; }
    std::uint64_t dropped() const { return dropped_; }

private:
    std::string name_;
    std::uint64_t stride_;
    std::uint32_t capacity_;
    std::uint64_t dropped_ = 0;
    std::array<std::unique_ptr<gpu_buffer>, frames_in_flight> buffers_;
};

}  // namespace tvl
