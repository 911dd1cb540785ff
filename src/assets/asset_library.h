#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assets/asset_refs.h"
#include "assets/catalog_records.h"
#include "assets/object_loader.h"
#include "assets/texture_sets.h"

namespace tvl {

// Most loaders registered at once (only the lowest texture_set_count of them
// can be uploaded).
inline constexpr int max_registered_loaders = 192;

using scene_attach_callback = void (*)(model_ref model, std::int32_t node, const attachment_record* attachment,
                                       std::uint16_t callback);

// What dropping loaders does to the rest of the program: the scene tree and
// screen element list, the loaders' meshes and GPU textures, the descriptor
// allocators. Implemented by the application context.
class scene_services {
public:
    virtual ~scene_services() = default;
    virtual void reset_scene() = 0;
    // Retires the meshes and GPU textures of one loader index.
    virtual void release_loader_gpu_data(std::int32_t loader_index) = 0;
    virtual void request_descriptor_reset(int frames) = 0;
};

// The process-wide table of object loaders, one per data folder, by index and
// by folder name. Main thread only.
class loader_registry {
public:
    // The data folder and running variant that loaders made by acquire() read from.
    void set_origin(loader_origin origin) { origin_ = std::move(origin); }
    // A session's origin: when it differs from the one in use, every loader
    // made for the old one (another game's folders) is dropped with its GPU
    // data, so none of them is drawn or found by name under the new one.
    void change_origin(scene_services& services, loader_origin origin);
    const loader_origin& origin() const { return origin_; }

    std::shared_ptr<object_loader> acquire(std::string_view folder);
    std::shared_ptr<object_loader> at(std::int32_t index) const;
    std::int32_t adopt(std::unique_ptr<object_loader> loader);
    void clear(scene_services& services);
    void begin_scene(scene_services& services, const scene_attach_callback* callbacks, std::size_t count);

    bool is_registered(std::int32_t index) const;
    std::int32_t size() const { return static_cast<std::int32_t>(loaders_.size()); }
    // The entry at an index, empty when nothing is registered there.
    const std::shared_ptr<object_loader>& entry(std::int32_t index) const;
    std::int32_t index_of(std::string_view folder) const;

    std::int32_t persistent_count() const { return persistent_count_; }
    void mark_persistent() { persistent_count_ = size(); }

    const std::vector<scene_attach_callback>& attach_callbacks() const { return callbacks_; }

private:
    std::int32_t next_index() const;
    // Drops the loaders from index `mark` up with their GPU data.
    void release_from(scene_services& services, std::int32_t mark);

    std::vector<std::shared_ptr<object_loader>> loaders_;
    std::unordered_map<std::string, std::int32_t, catalog_name_hash, std::equal_to<>> names_;
    std::bitset<max_registered_loaders> valid_;
    std::int32_t persistent_count_ = 0;
    std::vector<scene_attach_callback> callbacks_;
    loader_origin origin_;
};

// The registry every game and renderer call reaches.
loader_registry& asset_registry();

namespace asset_library {

std::shared_ptr<object_loader> acquire_loader(std::string_view folder);
std::shared_ptr<object_loader> loader_at(std::int32_t index);
std::int32_t register_loader(std::unique_ptr<object_loader> loader);

}  // namespace asset_library

void clear_asset_library(scene_services& services);
void begin_scene(scene_services& services, const scene_attach_callback* callbacks, std::size_t count);

}  // namespace tvl
