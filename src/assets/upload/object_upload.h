#pragma once

#include <cstdint>
#include <string_view>

#include <vulkan/vulkan.hpp>

namespace tvl {

class loader_registry;
class model_mesh_table;
class object_loader;
class texture_registry;
class texture_set_plans;
class vulkan_device;

// Loads a data folder on the main thread and returns its loader index. A
// folder already known returns at once unless `full`; with `full` its
// catalogue, every model and every texture are read, the textures and meshes
// put on the GPU (waiting for the copies) and the decoded texels dropped.
// Throws for a loader index without texture set and for file, decode and
// Vulkan failures (the loader may then be partly loaded).
std::int32_t load_object_loader(loader_registry& registry, model_mesh_table& meshes, std::string_view folder,
                                bool full);
// The same with the process-wide registry and mesh table.
std::int32_t load_object_loader(std::string_view folder, bool full);

// Uploads every decoded texture of `loader` into its texture set, builds the
// set's texture plan and descriptor lists, and drops the decoded texels.
void upload_textures(object_loader& loader, texture_registry& textures, texture_set_plans& plans);

// Retires the GPU textures of one set and forgets its plan; nothing when
// there is no registry.
void release_loader_textures(texture_registry* textures, texture_set_plans* plans, std::int32_t set);
// The same with the process-wide registry and plans.
void release_loader_textures(std::int32_t set);

// The anisotropy mode the sampler keys are built with: 1 when anisotropic
// filtering is on.
std::int32_t anisotropy_mode_of(const texture_registry& textures);

// Waits for `fence` without limit; VK_TIMEOUT is raised as a vk::SystemError
// carrying `what`.
void wait_for_upload(const vulkan_device& device, vk::Fence fence, const char* what);

inline constexpr const char* model_fence_failure = "Failed while waiting for object model transfer fences";
inline constexpr const char* texture_fence_failure = "Failed while waiting for texture transfer fences";

}  // namespace tvl
