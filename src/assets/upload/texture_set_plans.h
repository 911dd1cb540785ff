#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/texture_group_plan.h"
#include "assets/texture_sets.h"

namespace tvl {

class texture_registry;

// The descriptor infos one texture set binds: in group mode one entry per
// group (its samplers, then its textures, in the group's list order); in
// shared-sampler mode one entry holding only the shared samplers.
struct texture_set_descriptors {
    struct group {
        std::vector<vk::DescriptorImageInfo> samplers;
        std::vector<vk::DescriptorImageInfo> textures;
    };
    std::vector<group> groups;
};

// Per texture set (one per uploadable loader index): its texture plan, or the
// index of the set it aliases, and the descriptor lists the model pass binds.
// Main thread only.
class texture_set_plans {
public:
    struct entry {
        texture_group_plan plan;
        std::int32_t alias = -1;  // another set whose plan applies, or -1
        texture_set_descriptors descriptors;
    };

    entry& at(std::int32_t set);
    const entry& at(std::int32_t set) const;
    // The set's own plan, or the plan of the set it aliases.
    const texture_group_plan& effective_plan(std::int32_t set) const;
    void reset(std::int32_t set) { at(set) = entry{}; }

    // Fills the set's descriptor lists from its plan and the registry's
    // uploaded textures; a texture that is not uploaded leaves its element
    // empty (unwritten in the partially bound set).
    void fill_descriptors(std::int32_t set, const texture_registry& textures);

private:
    std::array<entry, texture_set_count> sets_;
};

}  // namespace tvl
