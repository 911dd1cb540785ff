/*
 * Keeps object loaders in numbered slots and finds them by index or folder name, making one on
 * demand. loaders_, valid_ and names_ describe the same slots and have to change together.
 * Persistent loaders hold the lowest indices: begin_scene drops those above them, while clear and
 * a changed origin drop them all, after resetting the scene. The free functions at the end forward
 * to the one registry.
 */
#include "assets/asset_library.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace tvl {

loader_registry& asset_registry()
{
    static loader_registry registry;
    return registry;
}

std::int32_t loader_registry::next_index() const
{
    // The next slot is the end of the vector, so with a limit of 192 the last index given out is
    // 191.
    const auto index = static_cast<std::int32_t>(loaders_.size());
    if (index >= max_registered_loaders)
        throw std::runtime_error(
            fmt::format("Unable to register more than {:d} object loaders", max_registered_loaders));
    return index;
}

bool loader_registry::is_registered(std::int32_t index) const
{
    // The range tests come first: a negative index would turn into a huge position, and
    // bitset::test throws for one outside the set.
    return index >= 0 && index < max_registered_loaders && valid_.test(static_cast<std::size_t>(index)) &&
           static_cast<std::size_t>(index) < loaders_.size() && loaders_[static_cast<std::size_t>(index)];
}

const std::shared_ptr<object_loader>& loader_registry::entry(std::int32_t index) const
{
    // A miss needs something that outlives the call to refer to. A reference to a real slot is
    // good only until the table changes, as adding a loader may move the vector's storage.
    static const std::shared_ptr<object_loader> none;
    return is_registered(index) ? loaders_[static_cast<std::size_t>(index)] : none;
}

std::int32_t loader_registry::index_of(std::string_view folder) const
{
    auto it = names_.find(folder);
    return it == names_.end() ? -1 : it->second;
}

std::shared_ptr<object_loader> loader_registry::acquire(std::string_view folder)
{
    auto it = names_.find(folder);
    if (it != names_.end() && is_registered(it->second))
        return loaders_[static_cast<std::size_t>(it->second)];
    // Throws when the table is full, before anything has been changed.
    const std::int32_t index = next_index();
    auto loader = std::make_shared<object_loader>(index, std::string(folder), origin_);
    loaders_.push_back(loader);
    names_.insert_or_assign(std::string(folder), index);
    valid_.set(static_cast<std::size_t>(index));
    return loader;
}

std::shared_ptr<object_loader> loader_registry::at(std::int32_t index) const
{
    if (!is_registered(index))
        throw std::runtime_error(fmt::format("Unable to determine object loader by index {:d}", index));
    return loaders_[static_cast<std::size_t>(index)];
}

std::int32_t loader_registry::adopt(std::unique_ptr<object_loader> loader)
{
    if (!loader)
        throw std::invalid_argument("No object loader to register");
    const std::int32_t index = next_index();
    // The loader must know its slot, because release_from passes its index on when freeing GPU
    // data.
    loader->set_index(index);
    // An earlier registration of the same folder keeps the name.
    names_.try_emplace(loader->folder(), index);
    loaders_.push_back(std::shared_ptr<object_loader>(std::move(loader)));
    valid_.set(static_cast<std::size_t>(index));
    return index;
}

// Drops persistent loaders too but keeps origin_, so loaders acquired afterwards read from the
// same place.
void loader_registry::clear(scene_services& services)
{
    services.reset_scene();
    loaders_.clear();
    valid_.reset();
    names_.clear();
    persistent_count_ = 0;
    services.request_descriptor_reset(2);
    callbacks_.clear();
}

void loader_registry::begin_scene(scene_services& services, const scene_attach_callback* callbacks,
                                  std::size_t count)
{
    services.reset_scene();
    callbacks_.assign(callbacks, callbacks + count);
    // With a persistent count of 3, slots 0 to 2 stay and the rest are released.
    release_from(services, std::max(persistent_count_, 0));
}

void loader_registry::change_origin(scene_services& services, loader_origin origin)
{
    // Compared before the move below overwrites origin_.
    const bool same = origin.data_folder == origin_.data_folder && origin.running_variant == origin_.running_variant;
    origin_ = std::move(origin);
    // An unchanged origin leaves scene and loaders alone; with no loaders there is nothing to
    // drop.
    if (same || loaders_.empty())
        return;
    services.reset_scene();
    release_from(services, 0);
    names_.clear();
    valid_.reset();
    persistent_count_ = 0;
    callbacks_.clear();
}

// Runs from the top down: with 5 loaders and a mark of 2 it releases 4, 3 and 2. The mark must lie
// between 0 and size(), or the resize at the end would not simply cut the released slots off.
void loader_registry::release_from(scene_services& services, std::int32_t mark)
{
    for (std::int32_t j = size() - 1; j >= mark; --j) {
        auto& slot = loaders_[static_cast<std::size_t>(j)];
        if (j < max_registered_loaders)
            valid_.reset(static_cast<std::size_t>(j));
        if (!slot)
            continue;
        // Only a name that still names this loader goes: a later registration
        // of a persistent folder must not unname the persistent loader.
        auto it = names_.find(slot->folder());
        if (it != names_.end() && it->second == j)
            names_.erase(it);
        services.release_loader_gpu_data(slot->index());
        // Gives up the registry's share only; a loader still held elsewhere lives on, though its
        // GPU data has been released.
        slot.reset();
    }
    loaders_.resize(static_cast<std::size_t>(mark));
    services.request_descriptor_reset(2);
}

namespace asset_library {

std::shared_ptr<object_loader> acquire_loader(std::string_view folder) { return asset_registry().acquire(folder); }

std::shared_ptr<object_loader> loader_at(std::int32_t index) { return asset_registry().at(index); }

std::int32_t register_loader(std::unique_ptr<object_loader> loader)
{
    return asset_registry().adopt(std::move(loader));
}

}  // namespace asset_library

void clear_asset_library(scene_services& services) { asset_registry().clear(services); }

void begin_scene(scene_services& services, const scene_attach_callback* callbacks, std::size_t count)
{
    asset_registry().begin_scene(services, callbacks, count);
}

}  // namespace tvl
