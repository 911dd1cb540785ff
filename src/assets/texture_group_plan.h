#pragma once

#include <cstdint>
#include <vector>

namespace tvl {

class object_loader;

// Textures and sampler keys one descriptor set of the model pass holds.
inline constexpr std::size_t max_group_textures = 45;
inline constexpr std::size_t max_group_sampler_keys = 8;

// 4-bit sampler key of a texture: bit 0 linear filtering (extra word bit 1),
// bits 1 and 2 clamp in u and v (extra word bits 6 and 7), bit 3 anisotropic
// filtering (the sampler cache's anisotropy mode 1).
std::uint16_t sampler_key_of(std::int32_t extra_word, std::int32_t anisotropy_mode);

enum class texture_plan_mode : std::uint8_t { none = 0, shared_samplers = 1, groups = 2 };

// How a loader's textures and sampler keys are spread over descriptor sets.
struct texture_group_plan {
    struct object_group {
        std::int64_t group = 0;
        std::uint8_t valid = 0;
    };
    // Mode groups: per group, its sampler keys ascending. Mode shared_samplers:
    // a single list of the distinct keys.
    std::vector<std::vector<std::uint16_t>> sampler_lists;
    // Mode groups: per group, its texture indices ascending.
    std::vector<std::vector<std::uint16_t>> texture_lists;
    // Mode groups: one entry per object of the loader.
    std::vector<object_group> object_groups;
    texture_plan_mode mode = texture_plan_mode::none;
};

// Needs the loader's models read. Throws when one object alone uses more
// textures than a set holds.
void build_texture_group_plan(texture_group_plan& plan, std::int32_t anisotropy_mode, const object_loader& loader);

struct id_pair_group {
    std::int64_t group = 0;
    std::int32_t texture_position = 0;
    std::int32_t sampler_position = 0;
    std::uint8_t found = 0;
};

void find_id_pair_group(id_pair_group& result, const texture_group_plan& plan, std::uint16_t texture,
                        std::uint16_t sampler_key);

}  // namespace tvl
