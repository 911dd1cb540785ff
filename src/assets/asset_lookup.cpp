/*
 * Resolves object and texture names by asking the registered loaders in index order and stopping
 * at the first whose catalogue knows the name. A found object is fetched through its loader before
 * its ref is returned, while a found texture comes back as a pointer. What a miss does depends on
 * the function and on the policy passed in. The overloads without a registry forward to the others
 * with asset_registry(), so both forms follow the same rules.
 */
#include "assets/asset_lookup.h"

#include <stdexcept>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/current_game.h"
#include "assets/asset_library.h"

namespace tvl {

namespace {

// The first registered loader, lowest index first, whose catalogue knows the name.
template <typename Find>
std::pair<object_loader*, std::int32_t> first_holder(loader_registry& registry, Find find)
{
    for (std::int32_t i = 0; i < registry.size(); ++i) {
        const auto& loader = registry.entry(i);
        // An index may hold no loader; it is skipped so that the loaders after it are still
        // searched.
        if (!loader)
            continue;
        std::int32_t index = find(*loader);
        if (index >= 0)
            return {loader.get(), index};
    }
    return {nullptr, -1};
}

// Goes through get_model instead of pairing the two indices by hand, so the model is fetched as
// part of the lookup.
model_ref read_found(object_loader& loader, std::int32_t object) { return loader.get_model(object).ref; }

}  // namespace

model_ref find_object(loader_registry& registry, std::string_view name)
{
    // Just an empty name is turned into the placeholder; an unknown non-empty name still gives
    // {-1, -1}.
    if (name.empty())
        name = null_object_name;
    auto [loader, index] = first_holder(registry, [&](const object_loader& l) { return l.find_object_index(name); });
    return loader ? read_found(*loader, index) : model_ref{};
}

model_ref find_object_in_loaders(loader_registry& registry, std::string_view name, std::int32_t first,
                                 std::int32_t last, std::int32_t policy)
{
    // Read once, so the range handling and the miss handling agree on the game even if the value
    // changes during the search.
    const bool second_game = current_game.load() == game_vennix;
    if (second_game) {
        if (first < 0)
            first = 0;
        // With 3 loaders, a range of -1 to -1 becomes 0 to 2, and a last of 7 also becomes 2. An
        // empty registry gives last = -1, so the loop doesn't run. In the first game the range is
        // used as passed.
        if (last < 0 || last >= registry.size())
            last = registry.size() - 1;
    }
    for (std::int32_t i = first; i <= last; ++i) {
        auto loader = registry.at(i);
        std::int32_t index = loader->find_object_index(name);
        if (index >= 0)
            return read_found(*loader, index);
    }
    if (policy == object_miss_empty)
        return {};
    if (policy == object_miss_throw)
        throw std::runtime_error(fmt::format("Unable to find object \"{}\" in any loaded object loader", name));
    if (!second_game)
        throw std::runtime_error("TODO");
    // The fallback searches the whole registry, not just first to last: a miss in loaders 2 to 3
    // can return the placeholder of loader 0.
    auto [loader, index] =
        first_holder(registry, [](const object_loader& l) { return l.find_object_index(null_object_name); });
    if (!loader)
        throw std::runtime_error(fmt::format(
            "After full search, unable to find object \"{}\" in any loaded object loader", null_object_name));
    return read_found(*loader, index);
}

decoded_texture* find_texture(loader_registry& registry, std::string_view name, std::int32_t policy)
{
    auto [loader, index] =
        first_holder(registry, [&](const object_loader& l) { return l.textures().find_texture_index(name); });
    if (loader)
        return loader->textures().get_texture(index);
    if (policy == texture_miss_warn)
        spdlog::warn("Was unable to find texture \"{}\" in any loaded texture loader", name);
    else if (policy == texture_miss_throw)
        throw std::runtime_error(fmt::format("Unable to find texture \"{}\" in any loaded texture loader", name));
    // Reached after the warning, and without any message for the silent policy or a value outside
    // the enum.
    return nullptr;
}

// Uses the indices as they stand, with no name search and no miss policy, so the caller must pass
// a ref that names a real texture.
decoded_texture* get_texture_by_ref(loader_registry& registry, texture_ref ref)
{
    return registry.at(ref.loader)->textures().get_texture(ref.texture);
}

model_ref find_object(std::string_view name) { return find_object(asset_registry(), name); }

model_ref find_object_in_loaders(std::string_view name, std::int32_t first, std::int32_t last, std::int32_t policy)
{
    return find_object_in_loaders(asset_registry(), name, first, last, policy);
}

decoded_texture* find_texture(std::string_view name, std::int32_t policy)
{
    return find_texture(asset_registry(), name, policy);
}

decoded_texture* get_texture_by_ref(texture_ref ref) { return get_texture_by_ref(asset_registry(), ref); }

}  // namespace tvl
