/*
 * Loads an object loader and brings its textures and models to the GPU in one blocking call.
 * Textures go first, because that step builds the plan by which the meshes choose their slots. All
 * meshes are then recorded into one command buffer, submitted once and waited for, and only
 * afterwards put into the mesh table. A failure before that point leaves the table's existing
 * meshes in place. Releasing textures is separate and does not touch the meshes.
 */
#include "assets/upload/object_upload.h"

#include <stdexcept>
#include <vector>

#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "assets/object_loader.h"
#include "assets/upload/mesh_build.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/texture_set_plans.h"
#include "render/deletion_queue.h"
#include "render/gpu_buffer.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"
#include "render/vulkan_device.h"

namespace tvl {

namespace {

// Frees a one-time command buffer however the upload ends; waits for the
// fence first when the buffer was submitted, so nothing the GPU still reads
// is destroyed by the unwinding.
struct upload_command_buffer {
    const vulkan_device& device;
    vk::CommandPool pool;
    vk::CommandBuffer buffer;
    vk::Fence submitted_with;

    ~upload_command_buffer()
    {
        // Set only between a successful submission and the end of its wait, so a buffer that was
        // never submitted is freed without waiting on a fence that nothing would signal.
        if (submitted_with) {
            // Reached while a failed wait unwinds: a lost device throws the
            // same error again, which must not leave a destructor.
            try {
                (void)device.device.waitForFences(submitted_with, VK_TRUE, UINT64_MAX);
            } catch (const std::exception& e) {
                spdlog::error("Vulkan: Waiting for a model upload's commands failed: {}", e.what());
            }
        }
        if (buffer)
            device.device.freeCommandBuffers(pool, buffer);
    }
};

}  // namespace

std::int32_t anisotropy_mode_of(const texture_registry& textures)
{
    return textures.samplers().anisotropy_enabled() ? 1 : 0;
}

void wait_for_upload(const vulkan_device& device, vk::Fence fence, const char* what)
{
    const vk::Result result = device.device.waitForFences(fence, VK_TRUE, UINT64_MAX);
    // waitForFences throws on errors such as a lost device but returns a timeout as a plain
    // result, so that is turned into an exception here.
    if (result == vk::Result::eTimeout)
        throw vk::SystemError(vk::make_error_code(result), what);
}

void upload_textures(object_loader& loader, texture_registry& textures, texture_set_plans& plans)
{
    const std::int32_t set = loader.index();
    require_texture_set_index(set);
    auto& plan_entry = plans.at(set);
    build_texture_group_plan(plan_entry.plan, anisotropy_mode_of(textures), loader);
    plan_entry.alias = -1;

    texture_loader& decoded = loader.textures();
    const std::int32_t count = decoded.texture_count();
    // These pointers refer to the loader's decoded textures, so unloading has to wait until
    // upload_batch has returned.
    std::vector<const decoded_texture*> records;
    records.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        records.push_back(decoded.get_texture(i));
    // One command buffer, one submission and one fence wait for all of them.
    textures.upload_batch(records);

    for (std::int32_t i = 0; i < count; ++i)
        decoded.unload_texture(i);
    plans.fill_descriptors(set, textures);
}

std::int32_t load_object_loader(loader_registry& registry, model_mesh_table& meshes, std::string_view folder,
                                bool full)
{
    std::shared_ptr<object_loader> loader = registry.acquire(folder);
    // A full load always reads the catalogue again; otherwise it is read only when the header,
    // objects or texture records are absent.
    if (full || !loader->header_read() || loader->objects().empty() || loader->textures().records().empty())
        loader->read_catalog();
    if (!full)
        return loader->index();

    const std::int32_t index = loader->index();
    require_texture_set_index(index);
    const vulkan_device& device = meshes.device();
    texture_registry& textures = meshes.textures();

    // Models and textures must be in memory before upload_textures, and the plan it builds must
    // exist before the first build_model_mesh.
    loader->load_all_models();
    loader->textures().decode_all();
    upload_textures(*loader, textures, meshes.plans());

    auto& list = meshes.meshes_of(index);
    if (list.size() < static_cast<std::size_t>(loader->object_count()))
        list.resize(static_cast<std::size_t>(loader->object_count()));

    const texture_group_plan& plan = meshes.plans().effective_plan(index);
    const std::int32_t anisotropy = anisotropy_mode_of(textures);
    // Declared outside the block that holds `commands`, so that during unwinding its destructor
    // waits for the GPU before these buffers are destroyed.
    std::vector<mesh_staging> staging;
    std::vector<std::unique_ptr<model_mesh>> built;
    std::vector<vk::BufferMemoryBarrier2> release, acquire;
    mesh_build_data data;
    {
        upload_command_buffer commands{device, device.command_pool, {}, {}};
        for (std::int32_t i = 0; i < loader->object_count(); ++i) {
            const model_record& model = loader->get_model(i);
            if (!has_drawable_mesh(model))
                continue;
            // Begun at the first drawable model, so a loader without one submits nothing.
            if (!commands.buffer)
                commands.buffer = begin_single_time_commands(device.command_pool, device.device);
            build_model_mesh(data, *loader, model, anisotropy, plan);
            auto mesh = std::make_unique<model_mesh>(device);
            // Default queues mean the upload and drawing share a queue, so `acquire` stays empty.
            upload_model_mesh(staging.emplace_back(), *mesh, data, commands.buffer, upload_queues{}, release, acquire);
            built.push_back(std::move(mesh));
        }
        if (commands.buffer) {
            commands.buffer.pipelineBarrier2(vk::DependencyInfo({}, {}, release, {}));
            // A fence must be unsignalled when submitted, and this one is still signalled from the
            // previous upload.
            device.device.resetFences(meshes.fence());
            device.submit_upload_commands(commands.buffer, meshes.fence(), nullptr, {});
            commands.submitted_with = meshes.fence();
            wait_for_upload(device, meshes.fence(), model_fence_failure);
            // The wait has succeeded, so the destructor only has to free the command buffer. Had
            // it thrown, the fence would still be set and the destructor would wait again.
            commands.submitted_with = nullptr;
        }
    }
    for (auto& pair : staging)
        delete_gpu_buffer_pair(pair);

    // Meshes being replaced may still be drawn by a frame in flight, so they are retired through
    // this queue. The new ones are already complete on the GPU.
    deletion_queue& retired = textures.queues().retirement_queue();
    for (auto& mesh : built) {
        const model_ref ref{index, mesh->model.object};
        meshes.install(ref, std::move(mesh), retired);
    }
    publish_finish_line_object(*loader);
    return index;
}

std::int32_t load_object_loader(std::string_view folder, bool full)
{
    model_mesh_table* meshes = current_model_mesh_table();
    if (!meshes)
        throw std::runtime_error("Object loaders cannot be loaded before the renderer exists");
    return load_object_loader(asset_registry(), *meshes, folder, full);
}

void release_loader_textures(texture_registry* textures, texture_set_plans* plans, std::int32_t set)
{
    // Without a texture registry the plan is not reset either.
    if (!textures)
        return;
    textures->release_set(set);
    if (plans)
        plans->reset(set);
}

void release_loader_textures(std::int32_t set)
{
    model_mesh_table* meshes = current_model_mesh_table();
    // Either global may be absent: without a mesh table the textures are still released and only
    // the plan reset is skipped.
    release_loader_textures(current_texture_registry(), meshes ? &meshes->plans() : nullptr, set);
}

}  // namespace tvl
