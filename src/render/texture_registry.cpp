/*
 * Uploads decoded textures to the GPU and keeps them in numbered sets of slots, beside a matching
 * table of descriptor infos from which the collect functions read. An upload fills a staging
 * buffer, records a copy between an opening and a closing barrier, then finishes the texture with
 * its view, sampler and descriptor info; only a finished texture may be installed. Batches and
 * streamed frames share one fence and wait on it before returning, so they must not overlap.
 * Textures pushed out of a slot go to a deletion queue, as frames in flight may still sample them.
 */
#include "render/texture_registry.h"

#include <atomic>
#include <stdexcept>

#include <fmt/format.h>

#include "assets/decoded_texture.h"
#include "render/deletion_queue.h"
#include "render/gpu_buffer.h"
#include "render/gpu_texture.h"
#include "render/sampler_cache.h"
#include "render/vulkan_device.h"

namespace tvl {

namespace {

// Points to the registry built last, without owning it. It is null before the first is built and
// once the one it names is destroyed.
std::atomic<texture_registry*> live_registry{nullptr};

bool same_ref(texture_ref a, texture_ref b) { return a.loader == b.loader && a.texture == b.texture; }

// Frees a one-time command buffer however the upload ends.
struct command_buffer_guard {
    const vulkan_device& device;
    vk::CommandBuffer buffer;
    ~command_buffer_guard() {
        // A null buffer means another call has taken over the freeing, so it is not freed twice.
        if (buffer) device.device.freeCommandBuffers(device.command_pool, buffer);
    }
};

}  // namespace

// Valid indices run from 0 to one below each limit. Functions that are given only a set pass slot
// 0, so that just the set is tested.
void check_texture_ref(texture_ref ref) {
    if (ref.loader < 0 || ref.loader >= texture_set_count) {
        throw std::runtime_error(fmt::format("Texture set {} is outside the {} texture sets", ref.loader,
                                             texture_set_count));
    }
    if (ref.texture < 0 || ref.texture >= max_set_textures) {
        throw std::runtime_error(fmt::format("Texture slot {} of set {} is outside the {} slots of a set",
                                             ref.texture, ref.loader, max_set_textures));
    }
}

// The acquire pairs with the release in the constructor: a thread that sees the pointer also sees
// the registry's finished members. The pointer does not keep the registry alive.
texture_registry* current_texture_registry() { return live_registry.load(std::memory_order_acquire); }

texture_registry::texture_registry(const vulkan_device& device, sampler_cache& samplers, deletion_queues& queues)
    : device_(device), samplers_(samplers), queues_(queues) {
    upload_fence_ = device_.device.createFence(vk::FenceCreateInfo());
    // Published last, so that if creating the fence throws, no other code has seen the unfinished
    // registry.
    live_registry.store(this, std::memory_order_release);
}

texture_registry::~texture_registry() {
    // Streamed textures go first: retire takes their shown images back out of the sets, which must
    // still be filled at this point.
    for (auto& streamed : streamed_textures) {
        if (streamed) streamed->retire(queues_.device_queue);
    }
    streamed_textures.clear();
    if (upload_fence_) device_.device.destroyFence(upload_fence_);
    texture_registry* self = this;
    // Clears the pointer only while it still names this registry, so one published later stays
    // reachable.
    live_registry.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    for (auto& infos : set_infos_) infos.clear();
    for (auto& set : sets_) set.clear();
}

const std::vector<std::unique_ptr<gpu_texture>>& texture_registry::textures_of(std::int32_t set) const {
    check_texture_ref({set, 0});
    return sets_[static_cast<std::size_t>(set)];
}

const std::vector<vk::DescriptorImageInfo>& texture_registry::infos_of(std::int32_t set) const {
    check_texture_ref({set, 0});
    return set_infos_[static_cast<std::size_t>(set)];
}

// Gives null, not an exception, for a ref that is out of range or a slot that is empty. Negative
// indices are turned away before the cast to size_t would make them huge.
gpu_texture* texture_registry::find(texture_ref ref) const {
    if (ref.loader < 0 || ref.loader >= texture_set_count || ref.texture < 0) return nullptr;
    const auto& set = sets_[static_cast<std::size_t>(ref.loader)];
    auto slot = static_cast<std::size_t>(ref.texture);
    return slot < set.size() ? set[slot].get() : nullptr;
}

// Takes ownership of the texture. finish_texture must have run before, because the descriptor info
// is copied here and later changes to the texture do not reach the table. Both vectors grow to
// fit: slot 5 in an empty set makes six entries, the first five blank.
void texture_registry::install(texture_ref ref, std::unique_ptr<gpu_texture> texture) {
    check_texture_ref(ref);
    auto& set = sets_[static_cast<std::size_t>(ref.loader)];
    auto& infos = set_infos_[static_cast<std::size_t>(ref.loader)];
    auto slot = static_cast<std::size_t>(ref.texture);
    if (slot >= set.size()) set.resize(slot + 1);
    if (slot >= infos.size()) infos.resize(slot + 1);
    // A frame in flight may still sample the old occupant.
    if (set[slot]) {
        queues_.retirement_queue().retire_texture(set[slot]);
        ++removal_generation_;
    }
    // Must come before the move below, which leaves `texture` null.
    infos[slot] = texture->descriptor_info;
    set[slot] = std::move(texture);
}

// Hands the texture over without retiring it, so the caller must keep it alive while a frame in
// flight may sample it. The slot stays in the vector as null and the other slots keep their
// indices. The successful find also proves that set and slot are in range for the casts.
std::unique_ptr<gpu_texture> texture_registry::take(texture_ref ref) {
    if (!find(ref)) return nullptr;
    auto slot = static_cast<std::size_t>(ref.texture);
    auto& infos = set_infos_[static_cast<std::size_t>(ref.loader)];
    if (slot < infos.size()) infos[slot] = vk::DescriptorImageInfo();
    ++removal_generation_;
    return std::move(sets_[static_cast<std::size_t>(ref.loader)][slot]);
}

// The layout is only noted here; the closing barrier makes the actual transition on the GPU. The
// descriptor info is filled last because it needs the view and sampler made just before.
void texture_registry::finish_texture(gpu_texture& texture, const decoded_texture& record) const {
    texture.layout = vk::ImageLayout::eShaderReadOnlyOptimal;
    texture.create_view(record.swizzle);
    texture.set_sampler(samplers_, texture_sampler_info(static_cast<std::uint32_t>(record.extra_word),
                                                        samplers_.anisotropy_enabled(), samplers_.max_anisotropy()));
    texture.fill_descriptor_info();
}

void texture_registry::wait_for_upload_fence() const {
    vk::Result result = device_.device.waitForFences(upload_fence_, VK_TRUE, UINT64_MAX);
    // Vulkan-Hpp throws on error codes but returns a timeout as an ordinary result, so that has to
    // be tested here.
    if (result == vk::Result::eTimeout) {
        throw vk::SystemError(vk::make_error_code(result), "Failed while waiting for texture transfer fences");
    }
}

// An occupied slot wins: its texture is returned without being compared with `record`. The
// reference holds until the slot's texture is replaced, taken or released.
gpu_texture& texture_registry::get_or_create_texture(const decoded_texture& record) {
    check_texture_ref(record.ref);
    if (gpu_texture* existing = find(record.ref)) return *existing;

    std::unique_ptr<gpu_texture> texture = upload_now(record);
    // The texture keeps its address when its owner changes, so this reference survives the move.
    gpu_texture& result = *texture;
    install(record.ref, std::move(texture));
    return result;
}

// Uploads one texture through its own command buffer and returns it finished but not installed.
// The ref is not checked here, which lets make_solid_texture pass a record that has none.
std::unique_ptr<gpu_texture> texture_registry::upload_now(const decoded_texture& record) const {
    auto texture = std::make_unique<gpu_texture>(device_);
    std::unique_ptr<gpu_buffer> staging = texture->prepare_upload(record);
    {
        command_buffer_guard guard{device_, begin_single_time_commands(device_.command_pool, device_.device)};
        record_barrier(guard.buffer, upload_start_barrier(texture->image, texture->mip_levels));
        texture->record_upload(record, guard.buffer, *staging);
        record_barrier(guard.buffer, upload_end_barrier(texture->image, texture->mip_levels));
        vk::CommandBuffer submitted = guard.buffer;
        guard.buffer = nullptr;  // freed by end_single_time_commands
        device_.end_single_time_commands(submitted);
    }
    // The recorded copy reads from this buffer, so it must outlive the call that ends the
    // commands.
    staging.reset();
    finish_texture(*texture, record);
    return texture;
}

// Describes a single texel of 4 bytes, matching the four values of `rgba`. The result takes no
// slot in any set and belongs to the caller.
std::unique_ptr<gpu_texture> texture_registry::make_solid_texture(const std::array<std::uint8_t, 4>& rgba) const {
    decoded_texture record;
    record.name = "solid";
    record.width = record.height = 1;
    record.level_count = 1;
    record.bytes_per_texel = 4;
    record.extra_word = 0xC2;  // linear, clamped
    record.gpu_format = static_cast<std::uint32_t>(VK_FORMAT_R8G8B8A8_UNORM);
    record.swizzle = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                      VK_COMPONENT_SWIZZLE_IDENTITY};
    record.levels[0] = texture_level{0, 0, 1, 1};
    record.texels.assign(rgba.begin(), rgba.end());
    return upload_now(record);
}

// Works like get_or_create_texture but leaves submission to the caller. The texture is installed
// at once, though its texels arrive only when the GPU runs `commands`. These must therefore be
// submitted ahead of work that samples it, and `staging` kept until they have finished.
gpu_texture& texture_registry::get_or_record_texture(const decoded_texture& record, vk::CommandBuffer commands,
                                                     std::vector<std::unique_ptr<gpu_buffer>>& staging) {
    check_texture_ref(record.ref);
    if (gpu_texture* existing = find(record.ref)) return *existing;

    auto texture = std::make_unique<gpu_texture>(device_);
    std::unique_ptr<gpu_buffer> buffer = texture->prepare_upload(record);
    record_barrier(commands, upload_start_barrier(texture->image, texture->mip_levels));
    texture->record_upload(record, commands, *buffer);
    record_barrier(commands, upload_end_barrier(texture->image, texture->mip_levels));
    staging.push_back(std::move(buffer));
    finish_texture(*texture, record);
    gpu_texture& result = *texture;
    install(record.ref, std::move(texture));
    return result;
}

// Uploads the records in one submission and blocks until it is done. Unlike the get_or functions
// it replaces a slot's occupant; if two records share a ref, the later one stays and the earlier
// is retired.
void texture_registry::upload_batch(std::span<const decoded_texture* const> records) {
    if (records.empty()) return;
    // Checked up front, so a bad record stops the batch before an image is made or a slot changes.
    for (const decoded_texture* record : records) {
        if (!record) throw std::invalid_argument("A texture batch holds a null record");
        check_texture_ref(record->ref);
    }
    std::vector<std::unique_ptr<gpu_texture>> textures;
    std::vector<std::unique_ptr<gpu_buffer>> staging;
    std::vector<vk::ImageMemoryBarrier2> opening;
    std::vector<vk::ImageMemoryBarrier2> closing;
    for (const decoded_texture* record : records) {
        auto texture = std::make_unique<gpu_texture>(device_);
        staging.push_back(texture->prepare_upload(*record));
        opening.push_back(upload_start_barrier(texture->image, texture->mip_levels));
        textures.push_back(std::move(texture));
    }

    // Vulkan requires an unsignalled fence at submission, and a completed upload leaves this one
    // signalled.
    device_.device.resetFences(upload_fence_);
    {
        command_buffer_guard guard{device_, begin_single_time_commands(device_.command_pool, device_.device)};
        // One barrier call covers the whole batch before the copies and one after them, so the
        // copies need not wait for each other.
        guard.buffer.pipelineBarrier2(vk::DependencyInfo({}, {}, {}, opening));
        for (std::size_t i = 0; i < records.size(); ++i) {
            textures[i]->record_upload(*records[i], guard.buffer, *staging[i]);
            closing.push_back(upload_end_barrier(textures[i]->image, textures[i]->mip_levels));
        }
        guard.buffer.pipelineBarrier2(vk::DependencyInfo({}, {}, {}, closing));
        device_.submit_upload_commands(guard.buffer, upload_fence_, nullptr, {});
        wait_for_upload_fence();
    }
    // The fence has signalled, so the copies no longer read these buffers.
    destroy_gpu_buffers(staging);
    for (std::size_t i = 0; i < records.size(); ++i) {
        finish_texture(*textures[i], *records[i]);
        install(records[i]->ref, std::move(textures[i]));
    }
}

// The textures must already be finished, as their descriptor infos are copied. The null check
// comes before release_set, so a refused call leaves the old set as it was.
void texture_registry::replace_set(std::int32_t set, std::vector<std::unique_ptr<gpu_texture>> textures) {
    check_texture_ref({set, 0});
    for (const auto& texture : textures) {
        if (!texture) throw std::invalid_argument(fmt::format("Texture set {} handed over with an empty slot", set));
    }
    release_set(set);
    auto& infos = set_infos_[static_cast<std::size_t>(set)];
    infos.resize(textures.size());
    for (std::size_t i = 0; i < textures.size(); ++i) infos[i] = textures[i]->descriptor_info;
    sets_[static_cast<std::size_t>(set)] = std::move(textures);
}

// The generation rises once for the whole set, not once per texture, and stays the same if the set
// was already empty.
void texture_registry::release_set(std::int32_t set) {
    check_texture_ref({set, 0});
    deletion_queue& queue = queues_.retirement_queue();
    if (!sets_[static_cast<std::size_t>(set)].empty()) ++removal_generation_;
    for (auto& texture : sets_[static_cast<std::size_t>(set)]) queue.retire_texture(texture);
    sets_[static_cast<std::size_t>(set)].clear();
    set_infos_[static_cast<std::size_t>(set)].clear();
}

std::vector<vk::DescriptorImageInfo> texture_registry::collect_sampler_infos(
    std::span<const std::uint16_t> slots) const {
    std::vector<vk::DescriptorImageInfo> infos;
    infos.reserve(slots.size());
    for (std::uint16_t slot : slots) {
        if (slot >= sampler_cache::slot_count) throw std::runtime_error(fmt::format("Sampler slot {} does not exist", slot));
        infos.push_back(samplers_.slot_info(slot));
    }
    return infos;
}

// Results follow the order of `slots`, repeats included: 3, 1, 3 gives three infos. A blank view
// marks a slot that was never filled or whose texture was taken.
std::vector<vk::DescriptorImageInfo> texture_registry::collect_texture_infos(
    std::int32_t set, std::span<const std::uint16_t> slots) const {
    const auto& table = infos_of(set);
    std::vector<vk::DescriptorImageInfo> infos;
    infos.reserve(slots.size());
    for (std::uint16_t slot : slots) {
        if (slot >= table.size() || !table[slot].imageView) {
            throw std::runtime_error("Texture was not prepared prior to use");
        }
        infos.push_back(table[slot]);
    }
    return infos;
}

// A slot that is unfilled or past the table gives a blank info, so result positions still match
// `slots`. A set out of range still throws.
std::vector<vk::DescriptorImageInfo> texture_registry::collect_texture_infos_or_empty(
    std::int32_t set, std::span<const std::uint16_t> slots) const {
    const auto& table = infos_of(set);
    std::vector<vk::DescriptorImageInfo> infos;
    infos.reserve(slots.size());
    for (std::uint16_t slot : slots) infos.push_back(slot < table.size() ? table[slot] : vk::DescriptorImageInfo());
    return infos;
}

// Alternates between two halves, each with its own image and its own part of the staging buffer,
// so the previous frame keeps its image while the next is written. Of frames A, B and C, A uses
// half 0 and B half 1; C then takes A's image back out of the registry, which empties A's slot,
// and installs it under its own ref. A ref that is already shown returns without an upload.
void texture_registry::upload_streamed_frame(const decoded_texture& record, streamed_texture& streamed) {
    if (same_ref(record.ref, streamed.shown[0]) || same_ref(record.ref, streamed.shown[1])) return;
    check_texture_ref(record.ref);
    check_decoded_texture(record, device_);
    std::uint64_t frame_bytes = record.texels.size();
    // The first frame fixes the size of both halves, so later frames must have exactly as many
    // bytes.
    if (!streamed.staging) {
        gpu_buffer_desc desc;
        desc.element_size = frame_bytes;
        desc.count = 2;
        desc.stride = frame_bytes;
        desc.usage = vk::BufferUsageFlagBits::eTransferSrc;
        desc.required_properties =
            vk::MemoryPropertyFlagBits::eHostVisible | vk::MemoryPropertyFlagBits::eHostCoherent;
        desc.allocation_flags = host_write_allocation;
        streamed.staging = create_gpu_buffer(device_.allocator, desc);
    } else if (streamed.staging->element_size != frame_bytes) {
        throw std::runtime_error(fmt::format("Movie frame \"{}\" has {} bytes, the movie's frames have {}",
                                             record.name, frame_bytes, streamed.staging->element_size));
    }

    const auto h = static_cast<std::size_t>(streamed.current_half & 1);
    auto& half = streamed.textures[h];
    // The frame is checked against the image it would reuse while that image
    // still sits in the registry: a refused frame leaves the shown one in place.
    const gpu_texture* reused = half ? half.get() : find(streamed.shown[h]);
    if (reused && reused->image &&
        (reused->format != static_cast<vk::Format>(record.gpu_format) ||
         reused->extent != vk::Extent3D(record.width, record.height, 1) ||
         reused->mip_levels != level_count_of(record))) {
        throw std::runtime_error(fmt::format("Movie frame \"{}\" differs in size or format from the movie's frames",
                                             record.name));
    }
    // Usually null, since install moved the last texture out. It is set when an earlier call threw
    // after taking the texture, which is then used again.
    if (!half) {
        half = take(streamed.shown[h]);
        if (!half) half = std::make_unique<gpu_texture>(device_);
    }
    device_.device.resetFences(upload_fence_);
    streamed.shown[h] = record.ref;
    // The previous upload waited for its fence before returning, so the GPU is not reading this
    // half now.
    streamed.staging->write(static_cast<std::uint32_t>(h), std::as_bytes(std::span(record.texels)));
    half->take_shape(record);
    half->create_image();

    {
        command_buffer_guard guard{device_, begin_single_time_commands(device_.command_pool, device_.device)};
        // The image may be the one a frame still in flight samples: the copy
        // waits for earlier fragment shading on the queue.
        record_barrier(guard.buffer,
                       upload_start_barrier(half->image, half->mip_levels, vk::PipelineStageFlagBits2::eFragmentShader));
        // Every level is copied: levels left out would be sampled undefined.
        std::vector<vk::BufferImageCopy> regions = upload_regions(record);
        // Region offsets count from the start of a frame, and half 1 begins one stride in. With a
        // stride of 1000, a level at offset 200 is read from 1200.
        for (auto& region : regions) region.bufferOffset += h * streamed.staging->stride;
        guard.buffer.copyBufferToImage(streamed.staging->buffer, half->image, vk::ImageLayout::eTransferDstOptimal,
                                       regions);
        record_barrier(guard.buffer, upload_end_barrier(half->image, half->mip_levels));
        device_.submit_upload_commands(guard.buffer, upload_fence_, nullptr, {});
        wait_for_upload_fence();
    }
    finish_texture(*half, record);
    // Leaves `half` null; shown[h] is now how the next use of this half finds the texture.
    install(record.ref, std::move(half));
    streamed.current_half = 1 - static_cast<std::int32_t>(h);
}

streamed_texture::streamed_texture(const vulkan_device& device, texture_registry& registry)
    : device(device), registry(registry) {}

// Destroys at once what is still held here. Installed images belong to the registry and are not
// touched; retire is the route while frames in flight may use them.
streamed_texture::~streamed_texture() {
    textures[0].reset();
    textures[1].reset();
    staging.reset();
}

// A half's texture sits either in `textures` or, once installed, in the registry under its `shown`
// ref, so both places are emptied. The registry's sets must still exist.
void streamed_texture::retire(deletion_queue& queue) {
    queue.retire_buffer(staging);
    queue.retire_texture(textures[0]);
    queue.retire_texture(textures[1]);
    for (texture_ref& ref : shown) {
        if (ref.valid()) {
            auto texture = registry.take(ref);
            queue.retire_texture(texture);
        }
    }
}

}  // namespace tvl
