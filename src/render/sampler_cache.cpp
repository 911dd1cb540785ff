/*
 * Builds sampler create infos and hands out one shared Vulkan sampler per distinct info. A caller
 * makes an info and passes it to get(), which finds the stored sampler through hash_sampler_info
 * and same_sampler_info or creates a new one. The slot table beside the map holds raw handles
 * indexed by sampler_slot_of and owns nothing. One mutex guards map and table together, while the
 * anisotropy values are settled in the constructor and only read afterwards.
 */
#include "render/sampler_cache.h"

#include <cstring>
#include <functional>
#include <string_view>

#include <spdlog/spdlog.h>

#include "render/vulkan_device.h"

namespace tvl {

// Runs when the last shared_sampler goes, which can be after the cache itself is gone, so the
// logical device must outlive every holder.
sampler_object::~sampler_object() {
    if (device_ && handle_) device_.destroySampler(handle_);
}

// Results run from 0 to 15, and infos that differ only in other members share a slot. Mode word
// 0x42 with anisotropy gives 1 + 2 + 8 = 11.
std::uint16_t sampler_slot_of(const vk::SamplerCreateInfo& info) {
    std::uint16_t slot = 0;
    if (info.minFilter == vk::Filter::eLinear) slot |= 1;
    if (info.addressModeU == vk::SamplerAddressMode::eClampToEdge) slot |= 2;
    if (info.addressModeV == vk::SamplerAddressMode::eClampToEdge) slot |= 4;
    if (info.anisotropyEnable == VK_TRUE) slot |= 8;
    return slot;
}

namespace {

void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b9 + (seed << 6) + (seed >> 2);
}

std::size_t hash_float(float value) {
    // 0.0 and -0.0 compare equal in same_sampler_info but differ in their bytes, so both must hash
    // alike or the map could miss an equal key.
    if (value == 0.0f) return 0;
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
}

template <typename E>
std::size_t as_size(E value) {
    return static_cast<std::size_t>(value);
}

}  // namespace

std::size_t hash_sampler_info(const vk::SamplerCreateInfo& info) {
    std::size_t seed = 0;
    combine(seed, as_size(info.sType));
    combine(seed, reinterpret_cast<std::size_t>(info.pNext));
    combine(seed, static_cast<std::size_t>(static_cast<VkSamplerCreateFlags>(info.flags)));
    combine(seed, as_size(info.magFilter));
    combine(seed, as_size(info.minFilter));
    combine(seed, as_size(info.mipmapMode));
    combine(seed, as_size(info.addressModeU));
    combine(seed, as_size(info.addressModeV));
    combine(seed, as_size(info.addressModeW));
    combine(seed, hash_float(info.mipLodBias));
    combine(seed, as_size(info.anisotropyEnable));
    combine(seed, hash_float(info.maxAnisotropy));
    combine(seed, as_size(info.compareEnable));
    combine(seed, as_size(info.compareOp));
    combine(seed, hash_float(info.minLod));
    combine(seed, hash_float(info.maxLod));
    combine(seed, as_size(info.borderColor));
    combine(seed, as_size(info.unnormalizedCoordinates));
    return seed;
}

// Any member hashed in hash_sampler_info must be compared here too; otherwise two infos could
// count as equal yet hash differently. pNext is compared by address, not by what the chain holds.
bool same_sampler_info(const vk::SamplerCreateInfo& a, const vk::SamplerCreateInfo& b) {
    return a.sType == b.sType && a.pNext == b.pNext && a.flags == b.flags && a.magFilter == b.magFilter &&
           a.minFilter == b.minFilter && a.mipmapMode == b.mipmapMode && a.addressModeU == b.addressModeU &&
           a.addressModeV == b.addressModeV && a.addressModeW == b.addressModeW && a.mipLodBias == b.mipLodBias &&
           a.anisotropyEnable == b.anisotropyEnable && a.maxAnisotropy == b.maxAnisotropy &&
           a.compareEnable == b.compareEnable && a.compareOp == b.compareOp && a.minLod == b.minLod &&
           a.maxLod == b.maxLod && a.borderColor == b.borderColor &&
           a.unnormalizedCoordinates == b.unnormalizedCoordinates;
}

vk::SamplerCreateInfo texture_sampler_info(std::uint32_t mode_word, bool anisotropy, float max_anisotropy) {
    vk::SamplerCreateInfo info;
    info.magFilter = vk::Filter::eLinear;
    info.minFilter = (mode_word & 0x2u) ? vk::Filter::eLinear : vk::Filter::eNearest;
    info.mipmapMode = vk::SamplerMipmapMode::eLinear;
    info.addressModeU = (mode_word & 0x40u) ? vk::SamplerAddressMode::eClampToEdge : vk::SamplerAddressMode::eRepeat;
    info.addressModeV = (mode_word & 0x80u) ? vk::SamplerAddressMode::eClampToEdge : vk::SamplerAddressMode::eRepeat;
    info.addressModeW = info.addressModeU == info.addressModeV ? info.addressModeU : vk::SamplerAddressMode::eRepeat;
    info.anisotropyEnable = anisotropy ? VK_TRUE : VK_FALSE;
    // Stays part of the cache key even with anisotropy off, so infos differing only in this value
    // get separate samplers.
    info.maxAnisotropy = max_anisotropy;
    info.compareOp = vk::CompareOp::eNever;
    info.maxLod = 1000.0f;
    info.borderColor = vk::BorderColor::eFloatTransparentBlack;
    return info;
}

vk::SamplerCreateInfo flat_pass_sampler_info() {
    vk::SamplerCreateInfo info;
    info.magFilter = vk::Filter::eLinear;
    info.minFilter = vk::Filter::eLinear;
    info.mipmapMode = vk::SamplerMipmapMode::eLinear;
    info.addressModeU = vk::SamplerAddressMode::eClampToEdge;
    info.addressModeV = vk::SamplerAddressMode::eClampToEdge;
    info.addressModeW = vk::SamplerAddressMode::eClampToEdge;
    info.mipLodBias = 0.0f;
    info.anisotropyEnable = VK_FALSE;
    info.maxAnisotropy = 0.0f;
    info.compareEnable = VK_FALSE;
    // texture_sampler_info sets eNever here, so a clamped, linear texture without anisotropy gets
    // a sampler of its own, though both infos map to slot 7.
    info.compareOp = vk::CompareOp::eAlways;
    info.minLod = 0.0f;
    info.maxLod = 1000.0f;
    info.borderColor = vk::BorderColor::eFloatTransparentBlack;
    info.unnormalizedCoordinates = VK_FALSE;
    return info;
}

sampler_cache::sampler_cache(const vulkan_device& device, float& anisotropic_filtering) : device_(device) {
    float wanted = anisotropic_filtering;
    // A setting of 16 on a device limited to 8 becomes 8 in both places, while 4 is kept as it is.
    // Anything below 1, say 0.5, turns anisotropy off and is written back as 0, with
    // max_anisotropy_ left at its initial 16.
    if (wanted >= 1.0f) {
        float limit = device.properties.limits.maxSamplerAnisotropy;
        if (limit >= wanted) {
            max_anisotropy_ = wanted;
        } else {
            max_anisotropy_ = limit;
            anisotropic_filtering = limit;
        }
        anisotropy_enable_ = 1;
    } else {
        if (wanted != 0.0f) anisotropic_filtering = 0.0f;
        anisotropy_enable_ = 0;
    }
}

sampler_cache::~sampler_cache() { clear(); }

shared_sampler sampler_cache::get(const vk::SamplerCreateInfo& info, std::uint16_t* slot) {
    // Held through creation, so two threads asking for the same new info cannot both create a
    // sampler.
    std::lock_guard lock(mutex_);
    if (auto found = samplers_.find(info); found != samplers_.end()) {
        if (slot) *slot = sampler_slot_of(info);
        return found->second;
    }
    vk::Sampler handle = device_.device.createSampler(info);
    auto sampler = std::make_shared<const sampler_object>(device_.device, handle);
    samplers_.emplace(info, sampler);
    if (slot) {
        std::uint16_t s = sampler_slot_of(info);
        // The newest sampler of a slot replaces the previous entry; a hit in the map leaves the
        // table as it was.
        slot_handles_[s] = handle;
        slot_infos_[s] = vk::DescriptorImageInfo(handle, nullptr, vk::ImageLayout::eUndefined);
        *slot = s;
    }
    return sampler;
}

void sampler_cache::clear() {
    std::lock_guard lock(mutex_);
    // The table goes first: once samplers_ is cleared, a sampler with no other holder is
    // destroyed, and its handle in the table would dangle.
    for (auto& [info, sampler] : samplers_) {
        for (std::size_t s = 0; s < slot_count; ++s) {
            if (slot_handles_[s] == sampler->handle()) {
                slot_handles_[s] = nullptr;
                slot_infos_[s] = vk::DescriptorImageInfo();
            }
        }
    }
    samplers_.clear();
}

vk::DescriptorImageInfo sampler_cache::slot_info(std::uint16_t slot) const {
    std::lock_guard lock(mutex_);
    // An index past the table and a slot that was never filled both give an empty value.
    return slot < slot_count ? slot_infos_[slot] : vk::DescriptorImageInfo();
}

vk::Sampler sampler_cache::slot_handle(std::uint16_t slot) const {
    std::lock_guard lock(mutex_);
    return slot < slot_count ? slot_handles_[slot] : vk::Sampler();
}

std::size_t sampler_cache::size() const {
    std::lock_guard lock(mutex_);
    return samplers_.size();
}

}  // namespace tvl
