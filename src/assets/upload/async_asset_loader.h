#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <vulkan/vulkan.hpp>

#include "assets/object_loader.h"
#include "assets/texture_group_plan.h"
#include "assets/upload/model_mesh.h"

namespace tvl {

class gpu_texture;
class loader_registry;
class model_mesh_table;
class sampler_cache;
class texture_registry;
class texture_set_plans;
class vulkan_device;

// What a request asks for.
namespace asset_request_flag {
inline constexpr std::uint32_t textures = 1;         // decode the textures and upload them
inline constexpr std::uint32_t models = 2;           // read every model, build and upload its mesh
inline constexpr std::uint32_t keep_texels = 4;      // keep the decoded texels after the upload
inline constexpr std::uint32_t reserve_staging = 8;  // size the staging list in advance
// What game code asks for: everything, or the textures alone.
inline constexpr std::uint32_t full_load = 0xB;
inline constexpr std::uint32_t textures_only = 0x9;
}  // namespace asset_request_flag

struct asset_request {
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    std::vector<std::string> folders;
    loader_origin origin;  // where the folders lie, as the registry said when asked
};

// One requested folder, read, decoded and on the GPU, not yet registered:
// its loader carries index -1 until install_asset_result.
struct asset_result {
    asset_result() = default;
    asset_result(asset_result&&) = default;
    asset_result& operator=(asset_result&&) = default;
    // Destroys the plan, the textures, the meshes, then the loader.
    ~asset_result();

    std::unique_ptr<object_loader> loader;
    std::vector<std::unique_ptr<model_mesh>> meshes;     // by object index; null without mesh
    std::vector<std::unique_ptr<gpu_texture>> textures;  // by texture index
    texture_group_plan plan;
};

// The answer to one request: one result per folder in request order, or,
// when the load failed or was stopped, no results and the reason.
struct asset_result_batch {
    std::uint32_t id = 0;
    std::vector<asset_result> results;
    std::string error;

    bool failed() const { return !error.empty(); }
};

// Loads lists of data folders on its own thread (the asset upload worker),
// uploading their textures and meshes on the transfer queue, while the main
// thread goes on drawing frames. Built by the application context after the
// sampler cache:
//     async_asset_loader uploads(device, samplers, registry);
// request() and take_result() are for the main thread; the worker never
// touches the registry, the texture registry or the mesh table.
class async_asset_loader {
public:
    // Runs on the worker for each request it takes, before loading it and
    // outside the request's own error handling: what it throws ends the
    // worker as any failure of its loop would (how tests make the loop fail).
    using request_probe = std::function<void(std::uint32_t id)>;

    // Starts the worker. The loader's pools, fences and semaphore are made
    // here, so a failure throws here and not on the worker.
    async_asset_loader(const vulkan_device& device, sampler_cache& samplers, const loader_registry& registry,
                       request_probe probe = {});
    // Stops the worker, then destroys queued requests and untaken batches.
    ~async_asset_loader();
    async_asset_loader(const async_asset_loader&) = delete;
    async_asset_loader& operator=(const async_asset_loader&) = delete;

    // Queues the folders; ids start at 1 and are never reused. Once the
    // worker has ended on a failure, the request is answered at once with a
    // failed batch naming it.
    std::uint32_t request(std::vector<std::string> folders, std::uint32_t flags);
    // The finished batch of `id` (once), or null while it is not finished.
    std::unique_ptr<asset_result_batch> take_result(std::uint32_t id);

    // Clears the running flag, wakes and joins the worker. A request being
    // processed ends at its next step with a failed batch; queued ones stay
    // unprocessed. Safe to call more than once. (A worker whose loop fails
    // instead answers the one it holds and every queued one with the failure.)
    void stop_thread();

    bool running() const { return running_.load(); }
    std::size_t queued_requests() const;

private:
    struct upload_sync {
        vk::Fence texture_transfer, texture_acquire, model_transfer, model_acquire;
        vk::Semaphore handoff;
    };

    void asset_upload_worker();
    std::unique_ptr<asset_result_batch> process_asset_request(const asset_request& request);
    void upload_textures(asset_result_batch& batch, std::vector<std::unique_ptr<gpu_buffer>>& staging);
    void upload_meshes(asset_result_batch& batch, std::vector<mesh_staging>& staging);
    void throw_if_stopping() const;
    void fail_waiting_requests(const std::string& reason, std::uint32_t taken) noexcept;
    void store_failed_batch(std::uint32_t id, const std::string& error);
    void destroy_sync_objects();

    const vulkan_device& device_;
    sampler_cache& samplers_;
    const loader_registry& registry_;
    std::uint32_t graphics_family_ = 0;
    std::uint32_t transfer_family_ = 0;
    bool same_queue_ = true;

    std::atomic<bool> running_{false};
    std::atomic<bool> stopped_{false};
    std::atomic<std::uint32_t> next_id_{1};

    mutable std::shared_mutex request_lock_;
    std::deque<std::unique_ptr<asset_request>> requests_;
    // Set, under the request lock, once the worker's loop has failed: every
    // later request is answered with it.
    std::optional<std::string> worker_failure_;
    mutable std::shared_mutex result_lock_;
    std::unordered_map<std::uint32_t, std::unique_ptr<asset_result_batch>> results_;

    // The worker's own Vulkan objects; only the worker uses them while it runs.
    vk::CommandPool transfer_pool_;
    vk::CommandPool graphics_pool_;
    upload_sync sync_{};

    std::mutex worker_mutex_;
    std::condition_variable wake_;
    request_probe probe_;
    std::thread worker_;
};

// Registers the result's loader and installs its textures, texture plan and
// meshes at the new loader index (main thread). Throws, registering nothing,
// when the next index has no texture set. Returns the index.
std::int32_t install_asset_result(asset_result& result, loader_registry& registry, model_mesh_table& meshes);

}  // namespace tvl
