/*
 * Loads asset folders on a worker thread and hands the finished batches back by request id. A
 * caller queues folders and polls for the batch, while the worker pops requests in order, reads
 * and decodes the folders, plans their texture groups, then uploads textures and after them
 * meshes. One set of fences, one semaphore and two command pools serve all requests, so each
 * submitted upload is waited for before the next begins. Failures travel back as batches with an
 * error text. A finished result belongs to no registry until install_asset_result gives it an
 * index.
 */
#include "assets/upload/async_asset_loader.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "assets/asset_library.h"
#include "assets/upload/mesh_build.h"
#include "assets/upload/model_mesh_table.h"
#include "assets/upload/object_upload.h"
#include "assets/upload/texture_set_plans.h"
#include "render/deletion_queue.h"
#include "render/gpu_buffer.h"
#include "render/gpu_texture.h"
#include "render/sampler_cache.h"
#include "render/texture_registry.h"
#include "render/vulkan_device.h"

namespace tvl {

namespace {

// Thrown inside a request when the worker is told to stop.
struct load_stopped : std::runtime_error {
    // Derives from std::runtime_error so that the worker's per-request handler turns a stop into a
    // failed batch carrying this text.
    load_stopped() : std::runtime_error("Loading was stopped before it finished") {}
};

// A worker command buffer: freed however the upload ends, after the fences
// it was submitted with have signalled, so the unwinding never frees what
// the GPU still reads.
class worker_commands {
public:
    worker_commands(const vulkan_device& device, vk::CommandPool pool)
        : device_(device), pool_(pool), buffer_(begin_single_time_commands(pool, device.device))
    {
    }
    ~worker_commands()
    {
        // The fence stays null until submitted_with is called, so a buffer abandoned while
        // recording is freed without waiting. An endless wait on a fence that was never submitted
        // would hang the thread.
        if (submitted_) {
            // A lost device throws here too, most likely while the same
            // failure unwinds: it must not leave a destructor.
            try {
                (void)device_.device.waitForFences(submitted_, VK_TRUE, UINT64_MAX);
            } catch (const std::exception& e) {
                spdlog::error("Vulkan: Waiting for the upload worker's commands failed: {}", e.what());
            }
        }
        device_.device.freeCommandBuffers(pool_, buffer_);
    }
    worker_commands(const worker_commands&) = delete;
    worker_commands& operator=(const worker_commands&) = delete;

    vk::CommandBuffer buffer() const { return buffer_; }
    void submitted_with(vk::Fence fence) { submitted_ = fence; }

private:
    const vulkan_device& device_;
    // Borrowed: the pool must outlive this object, which is why the pools are destroyed only after
    // the worker has been joined.
    vk::CommandPool pool_;
    vk::CommandBuffer buffer_;
    vk::Fence submitted_;
};

// Moves all mip levels of array layer 0 from transfer destination to shader-read layout. When the
// two families differ, Vulkan needs this barrier twice, as a release on one queue and an acquire
// on the other. Both halves must name the same layouts, families and range, so those come from
// here and only stages and accesses vary.
vk::ImageMemoryBarrier2 image_barrier(vk::Image image, std::uint32_t levels, vk::PipelineStageFlags2 src_stage,
                                      vk::AccessFlags2 src_access, vk::PipelineStageFlags2 dst_stage,
                                      vk::AccessFlags2 dst_access, std::uint32_t src_family,
                                      std::uint32_t dst_family)
{
    return vk::ImageMemoryBarrier2(src_stage, src_access, dst_stage, dst_access, vk::ImageLayout::eTransferDstOptimal,
                                   vk::ImageLayout::eShaderReadOnlyOptimal, src_family, dst_family, image,
                                   vk::ImageSubresourceRange(vk::ImageAspectFlagBits::eColor, 0, levels, 0, 1));
}

// Submits on the worker's transfer queue, signalling `signal` when given.
void submit_transfer(const vulkan_device& device, vk::CommandBuffer buffer, vk::Fence fence, vk::Semaphore signal)
{
    buffer.end();
    vk::CommandBufferSubmitInfo command(buffer, 0);
    vk::SemaphoreSubmitInfo signalled(signal, 0, vk::PipelineStageFlagBits2::eAllCommands, 0);
    vk::SubmitInfo2 submit({}, {}, command, {});
    // Without a semaphore the submit info keeps a count of zero. It holds pointers to the local
    // structs above, so they have to live until submit2 returns.
    if (signal) {
        submit.signalSemaphoreInfoCount = 1;
        submit.pSignalSemaphoreInfos = &signalled;
    }
    device.transfer_queue->submit2(submit, fence);
}

}  // namespace

// Written out, the order holds even if the members are rearranged. A moved-from result has only
// null pointers and empty vectors left, so clearing them again does nothing.
asset_result::~asset_result()
{
    plan = texture_group_plan{};
    textures.clear();
    meshes.clear();
    loader.reset();
}

// Keeps references to the device, samplers and registry, so all three must outlive the loader.
// Equal family numbers choose the single-queue path: graphics 0 and transfer 0 need no handoff,
// while 0 and 1 need a semaphore and an ownership transfer for each upload.
async_asset_loader::async_asset_loader(const vulkan_device& device, sampler_cache& samplers,
                                       const loader_registry& registry, request_probe probe)
    : device_(device),
      samplers_(samplers),
      registry_(registry),
      graphics_family_(device.queue_families.graphics_family),
      transfer_family_(device.queue_families.transfer_family),
      same_queue_(device.queue_families.graphics_family == device.queue_families.transfer_family),
      probe_(std::move(probe))
{
    // A constructor that throws never gets its destructor run, so the handler below has to release
    // whatever was already created.
    try {
        transfer_pool_ = device_.create_command_pool(vk::QueueFlagBits::eTransfer);
        graphics_pool_ = device_.create_command_pool(vk::QueueFlagBits::eGraphics);
        sync_.texture_transfer = device_.device.createFence(vk::FenceCreateInfo());
        sync_.texture_acquire = device_.device.createFence(vk::FenceCreateInfo());
        sync_.model_transfer = device_.device.createFence(vk::FenceCreateInfo());
        sync_.model_acquire = device_.device.createFence(vk::FenceCreateInfo());
        sync_.handoff = device_.device.createSemaphore(vk::SemaphoreCreateInfo());
        // Must be set before the thread starts, or the worker could find the flag cleared and
        // return at once.
        running_.exchange(true);
        // Started last, because the worker uses the pools, fences, semaphore and probe from its
        // first request on.
        worker_ = std::thread([this] { asset_upload_worker(); });
    } catch (...) {
        running_.store(false);
        destroy_sync_objects();
        throw;
    }
}

async_asset_loader::~async_asset_loader()
{
    // The join comes first: a worker still busy would be using the pools and fences destroyed
    // next.
    stop_thread();
    destroy_sync_objects();
    std::unique_lock results(result_lock_);
    results_.clear();
    results.unlock();
    std::unique_lock requests(request_lock_);
    requests_.clear();
}

// Null handles are skipped, so this also works after a constructor that failed halfway, and a
// second call does nothing. The worker must not be running.
void async_asset_loader::destroy_sync_objects()
{
    const vk::Device device = device_.device;
    for (vk::Fence fence : {sync_.texture_transfer, sync_.texture_acquire, sync_.model_transfer, sync_.model_acquire})
        if (fence)
            device.destroyFence(fence);
    if (sync_.handoff)
        device.destroySemaphore(sync_.handoff);
    // Cleared handles are what make a repeated call harmless.
    sync_ = {};
    if (transfer_pool_)
        device.destroyCommandPool(transfer_pool_);
    if (graphics_pool_)
        device.destroyCommandPool(graphics_pool_);
    transfer_pool_ = nullptr;
    graphics_pool_ = nullptr;
}

// The flag is cleared before the join so that a busy worker notices it at its next check. There
// are no checks inside an upload, so the join can last as long as the upload under way.
void async_asset_loader::stop_thread()
{
    stopped_.store(true);
    running_.store(false);
    {
        // Taken so the worker is either waiting (and wakes) or has not yet
        // tested the flag (and sees it cleared): the wake-up cannot be lost.
        std::lock_guard lock(worker_mutex_);
    }
    wake_.notify_all();
    // False after an earlier join, or if the thread never started, which makes repeated calls
    // harmless.
    if (worker_.joinable())
        worker_.join();
}

// Counts waiting requests only; the one being loaded has already left the queue. The number may be
// out of date once the lock is released.
std::size_t async_asset_loader::queued_requests() const
{
    std::shared_lock lock(request_lock_);
    return requests_.size();
}

std::uint32_t async_asset_loader::request(std::vector<std::string> folders, std::uint32_t flags)
{
    auto request = std::make_unique<asset_request>();
    // fetch_add returns the old value, so the first id is 1 and the worker can use 0 to mean that
    // it holds no request.
    request->id = next_id_.fetch_add(1);
    request->flags = flags;
    request->folders = std::move(folders);
    // Read on the calling thread and carried in the request, so the worker never has to ask the
    // registry.
    request->origin = registry_.origin();
    // Saved now because the request may be moved into the queue below.
    const std::uint32_t id = request->id;
    std::optional<std::string> failure;
    {
        // The failure test and the push share one lock. fail_waiting_requests sets the failure and
        // drains the queue under the same lock, so a request is either drained there or sees the
        // failure here, and cannot slip between the two.
        std::unique_lock lock(request_lock_);
        if (worker_failure_)
            failure = worker_failure_;
        else
            requests_.push_back(std::move(request));
    }
    if (failure) {
        // No worker is left to take it: answered now, or it would wait for ever.
        store_failed_batch(id, *failure);
        return id;
    }
    {
        // The worker holds this mutex only while it tests for work, never
        // while it loads, so taking it here costs the frame nothing.
        std::lock_guard lock(worker_mutex_);
    }
    wake_.notify_one();
    return id;
}

// Null covers an unfinished id as well as one already taken or never issued. A request still
// queued when stop_thread is called never gets a batch, so polling for it would not end.
std::unique_ptr<asset_result_batch> async_asset_loader::take_result(std::uint32_t id)
{
    std::unique_lock lock(result_lock_);
    auto it = results_.find(id);
    if (it == results_.end())
        return nullptr;
    auto batch = std::move(it->second);
    results_.erase(it);
    return batch;
}

void async_asset_loader::asset_upload_worker()
{
    // The request taken off the queue whose batch is not stored yet.
    std::uint32_t taken = 0;
    try {
        while (true) {
            {
                std::unique_lock lock(worker_mutex_);
                // The predicate is tested again after each wake-up, so spurious ones do no harm.
                // It takes the request lock while holding the worker mutex; request() never holds
                // both at once, so the two cannot deadlock.
                wake_.wait(lock, [this] {
                    if (!running_.load())
                        return true;
                    std::shared_lock requests(request_lock_);
                    return !requests_.empty();
                });
                // Stopping wins over queued work: with both true, the worker leaves and the queue
                // stays as it is.
                if (!running_.load())
                    return;
            }
            std::unique_ptr<asset_request> request;
            {
                std::unique_lock lock(request_lock_);
                if (requests_.empty())
                    continue;
                request = std::move(requests_.front());
                requests_.pop_front();
            }
            // The request is no longer in the queue, so from here this id is the only trace by
            // which a failure of the loop can still answer it.
            taken = request->id;
            if (probe_)
                probe_(request->id);
            std::unique_ptr<asset_result_batch> batch;
            // A failure in here costs only this request: it becomes a batch with an error and no
            // results, and the loop goes on.
            try {
                batch = process_asset_request(*request);
            } catch (const std::exception& e) {
                batch = std::make_unique<asset_result_batch>();
                batch->id = request->id;
                batch->error = e.what();
                spdlog::error("Assets: Loading {} failed: {}", fmt::join(request->folders, ", "), e.what());
            } catch (...) {
                batch = std::make_unique<asset_result_batch>();
                batch->id = request->id;
                batch->error = "Unknown failure";
                spdlog::error("Assets: Loading {} failed", fmt::join(request->folders, ", "));
            }
            std::unique_lock lock(result_lock_);
            // A batch already stored under this id stays; the new one goes.
            results_.try_emplace(request->id, std::move(batch));
            // Cleared only after the store, so that a throw from the store itself still leaves the
            // id to be answered.
            taken = 0;
        }
    } catch (const std::exception& e) {
        // An exception leaving the thread function would terminate the program, so it ends here.
        // The thread stays joinable and stop_thread still has to join it.
        fail_waiting_requests(e.what(), taken);
    } catch (...) {
        fail_waiting_requests("Unknown failure", taken);
    }
}

// The loop has ended on a failure of its own: the request it held and every
// queued one get a failed batch, and later requests are answered the same way
// by request(), so that no caller polls for a batch that never comes.
void async_asset_loader::fail_waiting_requests(const std::string& reason, std::uint32_t taken) noexcept
{
    // Makes running() report the end of the worker even though nobody called stop_thread.
    running_.store(false);
    // Formatting, logging and allocation can throw, and a throw out of a noexcept function would
    // terminate the program.
    try {
        const std::string error = fmt::format("The asset upload worker stopped: {}", reason);
        spdlog::critical("Assets: {}", error);
        // Ids are gathered under the request lock and answered after its release, so the request
        // and result locks are never held together. With 7 taken and 8 and 9 queued, all three get
        // a failed batch.
        std::vector<std::uint32_t> unanswered;
        if (taken != 0)
            unanswered.push_back(taken);
        {
            std::unique_lock lock(request_lock_);
            worker_failure_ = error;
            for (const auto& request : requests_)
                unanswered.push_back(request->id);
            requests_.clear();
        }
        for (const std::uint32_t id : unanswered)
            store_failed_batch(id, error);
    } catch (const std::exception& e) {
        spdlog::critical("Assets: The requests waiting for the asset upload worker could not be answered: {}",
                         e.what());
    } catch (...) {
        spdlog::critical("Assets: The requests waiting for the asset upload worker could not be answered");
    }
}

// Runs on the calling thread from request() and on the worker from fail_waiting_requests, hence
// the lock. The error must not be empty, since failed() tests just that. A batch already stored
// under the id is kept.
void async_asset_loader::store_failed_batch(std::uint32_t id, const std::string& error)
{
    auto batch = std::make_unique<asset_result_batch>();
    batch->id = id;
    batch->error = error;
    std::unique_lock lock(result_lock_);
    results_.try_emplace(id, std::move(batch));
}

// Called on the worker between steps; the throw unwinds the request and frees what it has built so
// far.
void async_asset_loader::throw_if_stopping() const
{
    if (!running_.load())
        throw load_stopped();
}

// Works in phases over all folders: read and decode, plan, upload, clean up. An exception in any
// phase drops the whole batch, so if the third of three folders cannot be read, the first two are
// lost with it.
std::unique_ptr<asset_result_batch> async_asset_loader::process_asset_request(const asset_request& request)
{
    auto batch = std::make_unique<asset_result_batch>();
    batch->id = request.id;
    // Sized up front so that results[i] always belongs to folders[i].
    batch->results.resize(request.folders.size());
    const std::int32_t anisotropy = samplers_.anisotropy_enabled() ? 1 : 0;

    for (std::size_t i = 0; i < request.folders.size(); ++i) {
        throw_if_stopping();
        auto loader = std::make_unique<object_loader>(-1, request.folders[i], request.origin);
        loader->read_catalog();
        if (request.flags & asset_request_flag::models)
            loader->load_all_models();
        if (request.flags & asset_request_flag::textures)
            loader->textures().decode_all();
        batch->results[i].loader = std::move(loader);
    }
    // Done for every request, even one without textures, because upload_meshes passes the plan to
    // the mesh builder.
    for (auto& result : batch->results)
        build_texture_group_plan(result.plan, anisotropy, *result.loader);

    // Owned here, outside the upload calls, because the GPU reads these buffers until the fences
    // signal. If an upload throws, its worker_commands waits during unwinding before these lists
    // are destroyed.
    std::vector<std::unique_ptr<gpu_buffer>> texture_staging;
    std::vector<mesh_staging> mesh_staging_list;
    // Only saves the lists from growing. The mesh count is an upper bound, since objects without a
    // drawable mesh get no staging entry.
    if (request.flags & asset_request_flag::reserve_staging) {
        std::size_t textures = 0, meshes = 0;
        for (const auto& result : batch->results) {
            textures += static_cast<std::size_t>(std::max(result.loader->texture_count(), 0));
            meshes += static_cast<std::size_t>(std::max(result.loader->object_count(), 0));
        }
        if (request.flags & asset_request_flag::textures)
            texture_staging.reserve(textures);
        if (request.flags & asset_request_flag::models)
            mesh_staging_list.reserve(meshes);
    }

    // Fences stay signalled after the previous request, and a submit needs them unsignalled.
    // Resetting is allowed because no earlier submission is still pending.
    device_.device.resetFences(
        {sync_.texture_transfer, sync_.texture_acquire, sync_.model_transfer, sync_.model_acquire});
    throw_if_stopping();
    if (request.flags & asset_request_flag::textures)
        upload_textures(*batch, texture_staging);
    throw_if_stopping();
    if (request.flags & asset_request_flag::models)
        upload_meshes(*batch, mesh_staging_list);
    // Both uploads have waited for their fences, so the buffers can go at once.
    destroy_gpu_buffers(texture_staging);
    for (auto& pair : mesh_staging_list)
        delete_gpu_buffer_pair(pair);

    // Comes last because the uploads read the decoded records. The flags 0xB are 1 + 2 + 8,
    // without keep_texels (4), so a full load drops its texels here.
    if (!(request.flags & asset_request_flag::keep_texels))
        for (auto& result : batch->results)
            for (std::int32_t t = 0; t < result.loader->texture_count(); ++t)
                result.loader->textures().unload_texture(t);
    return batch;
}

// Prepares all textures first, then records every copy into one command buffer, so the whole batch
// costs one transfer submit and, with separate families, one graphics submit.
void async_asset_loader::upload_textures(asset_result_batch& batch, std::vector<std::unique_ptr<gpu_buffer>>& staging)
{
    std::vector<vk::ImageMemoryBarrier2> opening, closing, acquiring;
    std::vector<std::pair<gpu_texture*, const decoded_texture*>> uploads;
    for (auto& result : batch.results) {
        texture_loader& decoded = result.loader->textures();
        const std::int32_t count = decoded.texture_count();
        result.textures.resize(static_cast<std::size_t>(count));
        for (std::int32_t t = 0; t < count; ++t) {
            const decoded_texture* record = decoded.get_texture(t);
            auto texture = std::make_unique<gpu_texture>(device_);
            staging.push_back(texture->prepare_upload(*record));
            opening.push_back(upload_start_barrier(texture->image, texture->mip_levels));
            // The raw pointer stays valid when the unique_ptr moves into the result below, because
            // the texture itself does not move.
            uploads.emplace_back(texture.get(), record);
            result.textures[static_cast<std::size_t>(t)] = std::move(texture);
        }
    }
    // With nothing submitted the fence would never signal, so the wait below must not be reached.
    if (uploads.empty())
        return;

    {
        worker_commands transfer(device_, transfer_pool_);
        transfer.buffer().pipelineBarrier2(vk::DependencyInfo({}, {}, {}, opening));
        for (std::size_t i = 0; i < uploads.size(); ++i) {
            auto [texture, record] = uploads[i];
            // This call's buffers are the last uploads.size() entries of the list. With 8 entries
            // and 5 uploads, i = 2 picks entry 5; if the list came in empty, the index is simply
            // i.
            texture->record_upload(*record, transfer.buffer(), *staging[staging.size() - uploads.size() + i]);
            if (same_queue_) {
                closing.push_back(upload_end_barrier(texture->image, texture->mip_levels));
            } else {
                // The release half names no destination stage or access, and the acquire half no
                // source: the semaphore orders the two queues.
                closing.push_back(image_barrier(texture->image, texture->mip_levels,
                                                vk::PipelineStageFlagBits2::eTransfer,
                                                vk::AccessFlagBits2::eTransferWrite, {}, {}, transfer_family_,
                                                graphics_family_));
                acquiring.push_back(image_barrier(texture->image, texture->mip_levels, {}, {},
                                                  vk::PipelineStageFlagBits2::eFragmentShader,
                                                  vk::AccessFlagBits2::eShaderSampledRead, transfer_family_,
                                                  graphics_family_));
            }
        }
        transfer.buffer().pipelineBarrier2(vk::DependencyInfo({}, {}, {}, closing));
        submit_transfer(device_, transfer.buffer(), sync_.texture_transfer, same_queue_ ? nullptr : sync_.handoff);
        // Set only after the submit succeeded. Had it thrown, the destructor would otherwise wait
        // for a fence that nothing signals.
        transfer.submitted_with(sync_.texture_transfer);

        if (!same_queue_) {
            // The inner scope waits for the acquire and frees the graphics buffer before the
            // transfer fence is checked. This wait also consumes the semaphore, leaving it
            // unsignalled for the mesh upload.
            worker_commands graphics(device_, graphics_pool_);
            graphics.buffer().pipelineBarrier2(vk::DependencyInfo({}, {}, {}, acquiring));
            device_.submit_upload_commands(graphics.buffer(), sync_.texture_acquire, sync_.handoff,
                                           vk::PipelineStageFlagBits2::eFragmentShader);
            graphics.submitted_with(sync_.texture_acquire);
            wait_for_upload(device_, sync_.texture_acquire, texture_fence_failure);
        }
        wait_for_upload(device_, sync_.texture_transfer, texture_fence_failure);
    }

    const bool anisotropic = samplers_.anisotropy_enabled();
    for (auto [texture, record] : uploads) {
        // The barriers changed the layout on the GPU only, so the texture object is told of it
        // here.
        texture->layout = vk::ImageLayout::eShaderReadOnlyOptimal;
        texture->create_view(record->swizzle);
        texture->set_sampler(samplers_, texture_sampler_info(static_cast<std::uint32_t>(record->extra_word),
                                                             anisotropic, samplers_.max_anisotropy()));
        // Filled last, once the view and the sampler exist.
        texture->fill_descriptor_info();
    }
}

// Builds and records one mesh after another into a single command buffer, collecting their
// barriers for one submit. Slots of objects without a drawable mesh stay null, so positions match
// object indices.
void async_asset_loader::upload_meshes(asset_result_batch& batch, std::vector<mesh_staging>& staging)
{
    const std::int32_t anisotropy = samplers_.anisotropy_enabled() ? 1 : 0;
    const upload_queues queues{same_queue_, transfer_family_, graphics_family_};
    std::vector<vk::BufferMemoryBarrier2> release, acquire;
    // Reused for each model, so nothing may rely on its contents once the next model is built.
    mesh_build_data data;

    // Recording begins before it is known whether any mesh exists. If none does, the buffer is
    // freed without a submit or a wait.
    worker_commands transfer(device_, transfer_pool_);
    for (auto& result : batch.results) {
        object_loader& loader = *result.loader;
        result.meshes.resize(static_cast<std::size_t>(std::max(loader.object_count(), 0)));
        for (std::int32_t i = 0; i < loader.object_count(); ++i) {
            const model_record& model = loader.get_model(i);
            if (!has_drawable_mesh(model))
                continue;
            build_model_mesh(data, loader, model, anisotropy, result.plan);
            auto mesh = std::make_unique<model_mesh>(device_);
            upload_model_mesh(staging.emplace_back(), *mesh, data, transfer.buffer(), queues, release, acquire);
            result.meshes[static_cast<std::size_t>(i)] = std::move(mesh);
        }
    }
    // No release barrier means no mesh was recorded, and the fence would never signal.
    if (release.empty())
        return;
    transfer.buffer().pipelineBarrier2(vk::DependencyInfo({}, {}, release, {}));
    submit_transfer(device_, transfer.buffer(), sync_.model_transfer, same_queue_ ? nullptr : sync_.handoff);
    transfer.submitted_with(sync_.model_transfer);
    // Same handoff as for textures, with buffer barriers and the vertex input stage waiting on the
    // semaphore.
    if (!same_queue_) {
        worker_commands graphics(device_, graphics_pool_);
        graphics.buffer().pipelineBarrier2(vk::DependencyInfo({}, {}, acquire, {}));
        device_.submit_upload_commands(graphics.buffer(), sync_.model_acquire, sync_.handoff,
                                       vk::PipelineStageFlagBits2::eVertexAttributeInput);
        graphics.submitted_with(sync_.model_acquire);
        wait_for_upload(device_, sync_.model_acquire, model_fence_failure);
    }
    // Needed on both paths: the caller deletes the staging buffers right after this returns.
    wait_for_upload(device_, sync_.model_transfer, model_fence_failure);
}

std::int32_t install_asset_result(asset_result& result, loader_registry& registry, model_mesh_table& meshes)
{
    // Installing moves the loader out, so a second call with the same result ends here.
    if (!result.loader)
        throw std::invalid_argument("An asset result without loader cannot be installed");
    // The next index is the registry's length: refuse before registering.
    require_texture_set_index(registry.size());
    // Bound before the move empties result.loader; the object stays at the same address under its
    // new owner.
    object_loader& loader = *result.loader;
    const std::int32_t index = registry.adopt(std::move(result.loader));

    texture_registry& textures = meshes.textures();
    texture_set_plans& plans = meshes.plans();
    // all_of is true for an empty list, hence the separate test. A single null texture keeps the
    // whole set from being installed.
    const bool has_textures =
        !result.textures.empty() &&
        std::all_of(result.textures.begin(), result.textures.end(), [](const auto& t) { return t != nullptr; });
    if (has_textures)
        textures.replace_set(index, std::move(result.textures));
    result.textures.clear();
    // The plan is installed even when there are no textures.
    plans.at(index).plan = std::move(result.plan);
    plans.at(index).alias = -1;
    // Must follow replace_set, since it is given the registry that now holds the textures of this
    // index.
    if (has_textures)
        plans.fill_descriptors(index, textures);

    deletion_queue& retired = textures.queues().retirement_queue();
    for (std::size_t i = 0; i < result.meshes.size(); ++i) {
        // Objects without a drawable mesh are skipped, and i still counts them, so mesh keys equal
        // object indices.
        if (!result.meshes[i])
            continue;
        // The worker built the mesh while its loader still had index -1, so the real index goes in
        // before the mesh reaches the table.
        result.meshes[i]->model.loader = index;
        meshes.install({index, static_cast<std::int32_t>(i)}, std::move(result.meshes[i]), retired);
    }
    result.meshes.clear();
    publish_finish_line_object(loader);
    return index;
}

}  // namespace tvl
