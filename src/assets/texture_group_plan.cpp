/*
 * Spreads a loader's textures and sampler keys over descriptor sets of limited size, and finds the
 * set that holds a given pair. The folder decides whether a plan is made at all. A catalogue that
 * fits in one set only needs a list of sampler keys; a larger one gets groups, built by greedily
 * joining the id sets of its objects. Id lists are kept ascending and free of duplicates, because
 * the union count, the merge and the binary searches depend on it.
 */
#include "assets/texture_group_plan.h"

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "assets/asset_errors.h"
#include "assets/object_loader.h"

namespace tvl {

namespace {

// by_objects places only textures that faces of loaded, drawable models use; all_textures then
// also finds a group for each texture left over.
enum class grouping { none, by_objects, all_textures };

grouping grouping_of(const object_loader& loader)
{
    const std::string& folder = loader.folder();
    // These two are prefix tests and hold for either game; the folders below must match exactly
    // and belong to one game.
    if (folder.starts_with("TRACKS") || folder.starts_with("CARS"))
        return grouping::by_objects;
    if (loader.game() == 2 && folder == "STATIC")
        return grouping::all_textures;
    if (loader.game() == 1 && folder == "LANG/LANG7")
        return grouping::by_objects;
    if (loader.game() == 1 && (folder == "HISCORE" || folder == "HUD"))
        return grouping::all_textures;
    return grouping::none;
}

using id_list = std::vector<std::uint16_t>;

void sort_unique(id_list& list)
{
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

// Size of the union of two sorted lists, counting no further than limit + 1.
std::size_t union_size(const id_list& a, const id_list& b, std::size_t limit)
{
    std::size_t n = 0, i = 0, j = 0;
    // Equal ids advance both lists and count once: {1, 3} and {3, 5} give 3. Stopping at limit + 1
    // is enough for a caller that only asks whether the limit is passed.
    while ((i < a.size() || j < b.size()) && n <= limit) {
        if (j == b.size() || (i < a.size() && a[i] < b[j]))
            ++i;
        else if (i == a.size() || b[j] < a[i])
            ++j;
        else
            ++i, ++j;
        ++n;
    }
    return n;
}

void merge_into(id_list& into, const id_list& from)
{
    // std::set_union may not write over its inputs, so the result is built apart and moved in.
    id_list merged;
    merged.reserve(into.size() + from.size());
    std::set_union(into.begin(), into.end(), from.begin(), from.end(), std::back_inserter(merged));
    into = std::move(merged);
}

// One part with fewer than three vertices rules out the whole model; a model without parts passes.
bool all_parts_drawable(const model_record& model)
{
    return std::all_of(model.parts.begin(), model.parts.end(),
                       [](const model_part& p) { return p.vertices.size() >= 3; });
}

struct id_sets {
    id_list textures;
    id_list keys;
};

// Ids common to both sides cost nothing: 30 and 25 textures with 12 in common make 43, which fits
// in 45.
bool fits(const id_sets& a, const id_sets& b)
{
    return union_size(a.textures, b.textures, max_group_textures) <= max_group_textures &&
           union_size(a.keys, b.keys, max_group_sampler_keys) <= max_group_sampler_keys;
}

void join(id_sets& group, const id_sets& object)
{
    merge_into(group.textures, object.textures);
    merge_into(group.keys, object.keys);
}

}  // namespace

// Example: extra word 0xC2 has bits 1, 6 and 7 set and gives 7, or 15 in anisotropy mode 1. The
// mode is the same for a whole plan, so at most eight distinct keys occur in one.
std::uint16_t sampler_key_of(std::int32_t extra_word, std::int32_t anisotropy_mode)
{
    const auto e = static_cast<std::uint32_t>(extra_word);
    return static_cast<std::uint16_t>(((e >> 1) & 1) | (((e >> 6) & 1) << 1) | (((e >> 7) & 1) << 2) |
                                      (anisotropy_mode == 1 ? 8 : 0));
}

void build_texture_group_plan(texture_group_plan& plan, std::int32_t anisotropy_mode, const object_loader& loader)
{
    // The plan is filled only after grouping has succeeded, so the error for an oversized object
    // leaves it empty with mode none.
    plan = texture_group_plan{};
    const grouping kind = grouping_of(loader);
    if (kind == grouping::none)
        return;

    const auto& records = loader.textures().records();
    const std::size_t texture_count = records.size();
    id_list keys(texture_count);
    for (std::size_t t = 0; t < texture_count; ++t)
        keys[t] = sampler_key_of(records[t].extra_word, anisotropy_mode);
    // Faces may name a texture outside the catalogue (a finish line without its
    // texture); such faces take no part in the plan.
    auto for_each_texture = [&](const model_record& model, auto&& use) {
        for (const auto& part : model.parts)
            for (const auto& face : part.faces)
                if (face.texture < texture_count)
                    use(face.texture);
    };

    const auto& models = loader.models();
    // All textures fit in one set, so no grouping is needed, only the distinct keys that drawable
    // models use. The list is added even when it is empty.
    if (texture_count <= max_group_textures) {
        id_list shared;
        for (std::size_t i = 0; i < models.size(); ++i)
            if (loader.model_loaded(static_cast<std::int32_t>(i)) && all_parts_drawable(models[i]))
                for_each_texture(models[i], [&](std::uint16_t t) { shared.push_back(keys[t]); });
        sort_unique(shared);
        plan.sampler_lists.push_back(std::move(shared));
        plan.mode = texture_plan_mode::shared_samplers;
        return;
    }

    const std::size_t object_count = loader.objects().size();
    std::vector<id_sets> lists(object_count);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < object_count && i < models.size(); ++i) {
        if (!loader.model_loaded(static_cast<std::int32_t>(i)))
            continue;
        order.push_back(i);
        // Such an object stays in the order with empty lists, so it can still join a group without
        // using any of its room.
        if (!all_parts_drawable(models[i]))
            continue;
        for_each_texture(models[i], [&](std::uint16_t t) {
            lists[i].textures.push_back(t);
            lists[i].keys.push_back(keys[t]);
        });
        sort_unique(lists[i].textures);
        sort_unique(lists[i].keys);
    }
    // Objects with many textures are the hardest to place, so they go first. The stable sort keeps
    // object order among equals, which makes the plan repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return lists[a].textures.size() > lists[b].textures.size();
    });

    std::vector<id_sets> groups;
    std::vector<std::int64_t> group_of(object_count, -1);
    // Visits each pair once. Two ungrouped objects that fit start a group, and an ungrouped one
    // may join its partner's group; two existing groups are not merged. With disjoint sets of 30,
    // 20 and 10 textures, the first and third form a group of 40, and the second is left for the
    // loop below.
    for (std::size_t x = 0; x < order.size(); ++x) {
        const std::size_t a = order[x];
        for (std::size_t y = x + 1; y < order.size(); ++y) {
            const std::size_t b = order[y];
            // Read again for each b, since an earlier step of this inner loop may have put a into
            // a group.
            const std::int64_t ga = group_of[a], gb = group_of[b];
            if (ga < 0 && gb < 0) {
                if (fits(lists[a], lists[b])) {
                    id_sets group = lists[a];
                    join(group, lists[b]);
                    groups.push_back(std::move(group));
                    group_of[a] = group_of[b] = static_cast<std::int64_t>(groups.size() - 1);
                }
            } else if (ga < 0) {
                if (fits(lists[a], groups[static_cast<std::size_t>(gb)])) {
                    join(groups[static_cast<std::size_t>(gb)], lists[a]);
                    group_of[a] = gb;
                }
            } else if (gb < 0) {
                if (fits(lists[b], groups[static_cast<std::size_t>(ga)])) {
                    join(groups[static_cast<std::size_t>(ga)], lists[b]);
                    group_of[b] = ga;
                }
            }
        }
    }

    for (std::size_t i : order) {
        if (group_of[i] >= 0 || lists[i].textures.empty() || lists[i].keys.empty())
            continue;
        // An object over a limit can only end up here: a union is at least as large as either
        // side, so fits turned down each pairing.
        if (lists[i].textures.size() > max_group_textures || lists[i].keys.size() > max_group_sampler_keys)
            throw asset_format_error(loader.objects_file(),
                                     fmt::format("object \"{}\" uses {} textures and {} sampler kinds; a texture "
                                                 "set holds {} and {}",
                                                 models[i].name, lists[i].textures.size(), lists[i].keys.size(),
                                                 max_group_textures, max_group_sampler_keys));
        groups.push_back(lists[i]);
        group_of[i] = static_cast<std::int64_t>(groups.size() - 1);
    }

    if (kind == grouping::all_textures) {
        std::vector<bool> listed(texture_count, false);
        for (const auto& group : groups)
            for (std::uint16_t t : group.textures)
                listed[t] = true;
        for (std::size_t t = 0; t < texture_count; ++t) {
            if (listed[t])
                continue;
            const std::uint16_t key = keys[t];
            // Takes the first group with room for the texture that already has its key or has room
            // for that too.
            auto home = std::find_if(groups.begin(), groups.end(), [&](const id_sets& g) {
                return g.textures.size() < max_group_textures &&
                       (std::binary_search(g.keys.begin(), g.keys.end(), key) ||
                        g.keys.size() < max_group_sampler_keys);
            });
            if (home == groups.end()) {
                groups.push_back({});
                // push_back may move the groups in memory, so the iterator is taken afresh.
                home = groups.end() - 1;
            }
            merge_into(home->textures, {static_cast<std::uint16_t>(t)});
            merge_into(home->keys, {key});
        }
    }

    // Group order is kept, so one index selects the texture list, the sampler list and the value
    // in group_of.
    for (auto& group : groups) {
        plan.texture_lists.push_back(std::move(group.textures));
        plan.sampler_lists.push_back(std::move(group.keys));
    }
    // Entries default to valid 0, which is what an object without a group keeps.
    plan.object_groups.resize(object_count);
    for (std::size_t i = 0; i < object_count; ++i)
        if (group_of[i] >= 0)
            plan.object_groups[i] = {group_of[i], 1};
    plan.mode = texture_plan_mode::groups;
}

// Returns the first group that holds both ids, with their positions in its sorted lists: texture 9
// in {4, 9, 12} is at position 1. Without a match, found stays 0, as it does in mode
// shared_samplers, where there are no texture lists.
void find_id_pair_group(id_pair_group& result, const texture_group_plan& plan, std::uint16_t texture,
                        std::uint16_t sampler_key)
{
    result = {};
    for (std::size_t g = 0; g < plan.texture_lists.size() && g < plan.sampler_lists.size(); ++g) {
        const auto& textures = plan.texture_lists[g];
        auto t = std::lower_bound(textures.begin(), textures.end(), texture);
        // A texture can be in several groups, so a miss on either id moves on to the next group
        // instead of ending the search.
        if (t == textures.end() || *t != texture)
            continue;
        const auto& keys = plan.sampler_lists[g];
        auto k = std::lower_bound(keys.begin(), keys.end(), sampler_key);
        if (k == keys.end() || *k != sampler_key)
            continue;
        result = {static_cast<std::int64_t>(g), static_cast<std::int32_t>(t - textures.begin()),
                  static_cast<std::int32_t>(k - keys.begin()), 1};
        return;
    }
}

}  // namespace tvl
