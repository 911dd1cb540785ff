/*
 * Maps a texture to a set index within a frame slot, then lets the wrapped image sets supply the
 * descriptor set at that index. Each frame slot has its own map and use stamps, so one index can
 * stand for different textures in different slots. begin_frame has to run before a frame's first
 * get, because the stamps are compared with its counter.
 */
#include "render/kept_texture_sets.h"

namespace tvl {

kept_texture_sets::kept_texture_sets(const vulkan_device& device, const descriptor_set_layout& image_layout,
                                     std::uint32_t capacity)
    : sets(device, image_layout, capacity) {}

vk::DescriptorSet kept_texture_sets::get(std::uint32_t frame_slot, texture_ref texture,
                                         const vk::DescriptorImageInfo& image, std::uint64_t removal_generation) {
    const std::uint32_t slot = frame_slot % frames_in_flight;
    slot_keys& keys = slots_[slot];
    std::uint32_t index = 0;
    if (auto found = keys.index_of.find(texture); found != keys.index_of.end()) {
        index = found->second;
    } else if (keys.holders.size() < sets.capacity()) {
        index = static_cast<std::uint32_t>(keys.holders.size());
        keys.holders.push_back({texture, 0});
        keys.index_of.emplace(texture, index);
    } else {
        // The holder used longest ago, if it was not used in this frame.
        std::uint32_t oldest = 0;
        for (std::uint32_t i = 1; i < keys.holders.size(); ++i) {
            if (keys.holders[i].last_used < keys.holders[oldest].last_used) oldest = i;
        }
        // With stamps 7, 5 and 6 in frame 7 the scan picks index 1, which is free to change hands;
        // if even the lowest stamp is 7, the whole slot is in use.
        if (keys.holders[oldest].last_used == frame_) return nullptr;
        keys.index_of.erase(keys.holders[oldest].texture);
        keys.holders[oldest].texture = texture;
        keys.index_of.emplace(texture, oldest);
        index = oldest;
    }
    keys.holders[index].last_used = frame_;
    return sets.get(slot, index, image, removal_generation);
}

}  // namespace tvl
