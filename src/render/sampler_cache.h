#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

class vulkan_device;

// One Vulkan sampler. Destroyed when its last reference goes, so a texture
// still waiting in a deletion queue never holds a destroyed sampler.
class sampler_object {
public:
    sampler_object(vk::Device device, vk::Sampler handle) : device_(device), handle_(handle) {}
    ~sampler_object();
    sampler_object(const sampler_object&) = delete;
    sampler_object& operator=(const sampler_object&) = delete;
    vk::Sampler handle() const { return handle_; }

private:
    vk::Device device_;
    vk::Sampler handle_;
};

using shared_sampler = std::shared_ptr<const sampler_object>;

// 4-bit sampler slot of a create info: bit 0 linear minification, bit 1 clamp
// U, bit 2 clamp V, bit 3 anisotropic.
std::uint16_t sampler_slot_of(const vk::SamplerCreateInfo& info);

// Hash-combine of every member in declaration order (floats hash 0 at zero).
std::size_t hash_sampler_info(const vk::SamplerCreateInfo& info);
bool same_sampler_info(const vk::SamplerCreateInfo& a, const vk::SamplerCreateInfo& b);

// The create info of a scene texture with the given texture-mode word (bit 1
// linear minification, bit 6 clamp U, bit 7 clamp V).
vk::SamplerCreateInfo texture_sampler_info(std::uint32_t mode_word, bool anisotropy, float max_anisotropy);
// The one sampler the sprite and overlay passes share.
vk::SamplerCreateInfo flat_pass_sampler_info();

// Every sampler of the renderer, shared among equal create infos, with the
// table of the sixteen scene-texture sampler slots. Built by the application
// context after the device and before the texture registry:
//     sampler_cache samplers(device, settings.anisotropic_filtering);
// Construction corrects the anisotropic-filtering setting it is given to what
// the device allows. get() and the slot table may be used from the main
// thread and the asset upload worker.
class sampler_cache {
public:
    static constexpr std::size_t slot_count = 128;

    sampler_cache(const vulkan_device& device, float& anisotropic_filtering);
    ~sampler_cache();
    sampler_cache(const sampler_cache&) = delete;
    sampler_cache& operator=(const sampler_cache&) = delete;

    // The cached sampler for `info`, created on first use. With `slot`, the
    // info's sampler slot is written there, and a newly made sampler enters
    // the slot table. Throws Vulkan-Hpp's error naming "vk::Device::createSampler".
    shared_sampler get(const vk::SamplerCreateInfo& info, std::uint16_t* slot = nullptr);
    // Drops the cache's references and empties the slot entries they held;
    // each sampler is destroyed once no texture or pass holds it.
    void clear();

    vk::DescriptorImageInfo slot_info(std::uint16_t slot) const;
    vk::Sampler slot_handle(std::uint16_t slot) const;
    std::size_t size() const;

    bool anisotropy_enabled() const { return anisotropy_enable_ != 0; }
    float max_anisotropy() const { return max_anisotropy_; }

private:
    struct info_hash {
        std::size_t operator()(const vk::SamplerCreateInfo& info) const { return hash_sampler_info(info); }
    };
    struct info_equal {
        bool operator()(const vk::SamplerCreateInfo& a, const vk::SamplerCreateInfo& b) const {
            return same_sampler_info(a, b);
        }
    };

    const vulkan_device& device_;
    std::uint32_t anisotropy_enable_ = 0;
    float max_anisotropy_ = 16.0f;
    mutable std::mutex mutex_;
    std::unordered_map<vk::SamplerCreateInfo, shared_sampler, info_hash, info_equal> samplers_;
    std::array<vk::Sampler, slot_count> slot_handles_{};
    std::array<vk::DescriptorImageInfo, slot_count> slot_infos_{};
};

}  // namespace tvl
