#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/asset_refs.h"
#include "assets/texture_sets.h"
#include "assets/upload/model_mesh.h"

namespace tvl {

class deletion_queue;
class texture_registry;
class texture_set_plans;
class vulkan_device;

// The GPU meshes of every uploadable loader, by loader index and object
// index (null where an object has no mesh), with the fence of synchronous
// model uploads. Built by the application context after the texture registry:
//     model_mesh_table meshes(device, textures, plans);
// It is reachable process-wide through current_model_mesh_table() while it
// lives. Main thread only.
class model_mesh_table {
public:
    model_mesh_table(const vulkan_device& device, texture_registry& textures, texture_set_plans& plans);
    ~model_mesh_table();
    model_mesh_table(const model_mesh_table&) = delete;
    model_mesh_table& operator=(const model_mesh_table&) = delete;

    // Throws unless the loader index has a texture set.
    std::vector<std::unique_ptr<model_mesh>>& meshes_of(std::int32_t loader);
    // Null for a reference outside the table or an object without mesh.
    model_mesh* find(model_ref ref) const;

    // Puts `mesh` at `ref`, growing the loader's list; a mesh already there
    // is retired into `queue`, since a frame in flight may still draw it.
    void install(model_ref ref, std::unique_ptr<model_mesh> mesh, deletion_queue& queue);
    // Retires the buffers of every mesh of the loader into `queue` (vertex
    // buffer, then index buffer, mesh by mesh) and empties its list.
    void release_loader(std::int32_t loader, deletion_queue& queue);

    vk::Fence fence() const { return fence_; }
    const vulkan_device& device() const { return device_; }
    texture_registry& textures() const { return textures_; }
    texture_set_plans& plans() const { return plans_; }

private:
    const vulkan_device& device_;
    texture_registry& textures_;
    texture_set_plans& plans_;
    vk::Fence fence_;
    std::array<std::vector<std::unique_ptr<model_mesh>>, texture_set_count> meshes_;
};

// The live table, or null.
model_mesh_table* current_model_mesh_table();

}  // namespace tvl
