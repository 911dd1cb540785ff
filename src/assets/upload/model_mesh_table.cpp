/*
 * Keeps uploaded meshes in one list per loader, indexed by object, and publishes the table through
 * an atomic pointer. Meshes that are replaced or released hand their buffers to a deletion queue,
 * whereas the table's destructor destroys them directly, so the GPU must be done with them by
 * then.
 */
#include "assets/upload/model_mesh_table.h"

#include <atomic>

#include "render/deletion_queue.h"
#include "render/gpu_buffer.h"
#include "render/vulkan_device.h"

namespace tvl {

namespace {

std::atomic<model_mesh_table*> live_table{nullptr};

// The buffers go to the queue before the reset, because ~model_mesh would destroy them while a
// frame may still read them.
void retire_mesh(std::unique_ptr<model_mesh>& mesh, deletion_queue& queue)
{
    if (!mesh)
        return;
    queue.retire_buffer(mesh->vertex_buffer);
    queue.retire_buffer(mesh->index_buffer);
    mesh.reset();
}

}  // namespace

model_mesh_table* current_model_mesh_table() { return live_table.load(std::memory_order_acquire); }

model_mesh_table::model_mesh_table(const vulkan_device& device, texture_registry& textures, texture_set_plans& plans)
    : device_(device), textures_(textures), plans_(plans)
{
    fence_ = device_.device.createFence(vk::FenceCreateInfo());
    live_table.store(this, std::memory_order_release);
}

model_mesh_table::~model_mesh_table()
{
    if (fence_)
        device_.device.destroyFence(fence_);
    // The pointer is cleared only if it still names this table, so a table constructed later stays
    // reachable.
    model_mesh_table* self = this;
    live_table.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    for (std::size_t i = meshes_.size(); i-- > 0;)
        meshes_[i].clear();
}

std::vector<std::unique_ptr<model_mesh>>& model_mesh_table::meshes_of(std::int32_t loader)
{
    require_texture_set_index(loader);
    return meshes_[static_cast<std::size_t>(loader)];
}

model_mesh* model_mesh_table::find(model_ref ref) const
{
    if (ref.loader < 0 || ref.loader >= texture_set_count || ref.object < 0)
        return nullptr;
    const auto& list = meshes_[static_cast<std::size_t>(ref.loader)];
    const auto object = static_cast<std::size_t>(ref.object);
    return object < list.size() ? list[object].get() : nullptr;
}

void model_mesh_table::install(model_ref ref, std::unique_ptr<model_mesh> mesh, deletion_queue& queue)
{
    auto& list = meshes_of(ref.loader);
    if (ref.object < 0)
        throw std::out_of_range("A mesh needs an object index");
    const auto object = static_cast<std::size_t>(ref.object);
    // Installing object 5 into a list of 3 grows it to 6; the new slots in between are null, which
    // find reports as no mesh.
    if (object >= list.size())
        list.resize(object + 1);
    retire_mesh(list[object], queue);
    list[object] = std::move(mesh);
}

void model_mesh_table::release_loader(std::int32_t loader, deletion_queue& queue)
{
    auto& list = meshes_of(loader);
    for (auto& mesh : list)
        retire_mesh(mesh, queue);
    list.clear();
}

}  // namespace tvl
