#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/asset_refs.h"
#include "render/kept_image_sets.h"
#include "render/swap_chain.h"

namespace tvl {

class descriptor_set_layout;
class vulkan_device;

// Kept descriptor sets of one sampled image each, found by the texture they
// show: the world-quad batches name textures, not slots. Each frame slot has
// `capacity` sets; a texture new to a slot takes a set no texture has used,
// or else the one used longest ago, as long as it was not used in the
// current frame (the slot's previous frame has completed by then). Main
// thread only.
class kept_texture_sets {
public:
    kept_texture_sets(const vulkan_device& device, const descriptor_set_layout& image_layout, std::uint32_t capacity);

    // Starts a frame: sets used from here on stay with their texture until
    // the next call.
    void begin_frame() { ++frame_; }

    // The set showing `image` for `texture` in `frame_slot`; null when every
    // set of the slot is already in use in this frame.
    vk::DescriptorSet get(std::uint32_t frame_slot, texture_ref texture, const vk::DescriptorImageInfo& image,
                          std::uint64_t removal_generation);

    std::uint32_t capacity() const { return sets.capacity(); }

    kept_image_sets sets;

private:
    struct ref_hash {
        std::size_t operator()(const texture_ref& r) const noexcept {
            return std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(static_cast<std::uint32_t>(r.loader)) << 32) |
                                              static_cast<std::uint32_t>(r.texture));
        }
    };
    struct holder {
        texture_ref texture;
        std::uint64_t last_used = 0;
    };
    struct slot_keys {
        std::vector<holder> holders;  // by set index
        std::unordered_map<texture_ref, std::uint32_t, ref_hash> index_of;
    };

    std::array<slot_keys, frames_in_flight> slots_;
    std::uint64_t frame_ = 1;
};

}  // namespace tvl
