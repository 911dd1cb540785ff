/*
 * Keeps one plan record per texture set and turns the plan that applies to a set into descriptor
 * lists stored in that set's own record. A set with a usable alias borrows both the plan and the
 * textures of the other set. The lists are a snapshot of the registry at the time of the call, so
 * they need filling again after its textures change.
 */
#include "assets/upload/texture_set_plans.h"

#include "render/texture_registry.h"

namespace tvl {

texture_set_plans::entry& texture_set_plans::at(std::int32_t set)
{
    require_texture_set_index(set);
    return sets_[static_cast<std::size_t>(set)];
}

const texture_set_plans::entry& texture_set_plans::at(std::int32_t set) const
{
    require_texture_set_index(set);
    return sets_[static_cast<std::size_t>(set)];
}

const texture_group_plan& texture_set_plans::effective_plan(std::int32_t set) const
{
    const entry& own = at(set);
    // One step only: an alias of an alias is not followed, so no chain can loop.
    if (own.alias >= 0 && own.alias < texture_set_count && own.alias != set)
        return sets_[static_cast<std::size_t>(own.alias)].plan;
    return own.plan;
}

void texture_set_plans::fill_descriptors(std::int32_t set, const texture_registry& textures)
{
    entry& target = at(set);
    // Textures are collected from the set the plan comes from: if set 5 aliases set 2, plan and
    // textures are those of 2, while the result is stored under 5.
    const std::int32_t source = target.alias >= 0 && target.alias < texture_set_count ? target.alias : set;
    const texture_group_plan& plan = effective_plan(set);
    texture_set_descriptors descriptors;
    switch (plan.mode) {
    case texture_plan_mode::groups:
        for (std::size_t g = 0; g < plan.texture_lists.size() && g < plan.sampler_lists.size(); ++g)
            descriptors.groups.push_back({textures.collect_sampler_infos(plan.sampler_lists[g]),
                                          textures.collect_texture_infos_or_empty(source, plan.texture_lists[g])});
        break;
    case texture_plan_mode::shared_samplers:
        if (!plan.sampler_lists.empty())
            descriptors.groups.push_back({textures.collect_sampler_infos(plan.sampler_lists.front()), {}});
        break;
    default:
        break;
    }
    // Built aside and moved in last, so an exception while collecting leaves the old lists in
    // place; a mode without a case above stores empty lists.
    target.descriptors = std::move(descriptors);
}

}  // namespace tvl
