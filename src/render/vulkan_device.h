#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include <vk_mem_alloc.h>

#include <vulkan/vulkan.hpp>

#include "render/device_requirements.h"
#include "render/device_selection.h"
#include "render/queue_families.h"
#include "render/vulkan_instance.h"
#include "render/vulkan_queue.h"

struct SDL_Window;

namespace tvl {

// The renderer's device context: instance, window surface, chosen GPU and
// what it supports, logical device, queues, memory allocator and the command
// pool of the main thread. Built once by create_vulkan_device; unchanged
// afterwards, so other threads read it without locks.
class vulkan_device {
public:
    vulkan_device() = default;
    ~vulkan_device();
    vulkan_device(const vulkan_device&) = delete;
    vulkan_device& operator=(const vulkan_device&) = delete;

    vk::Instance instance;
    vk::PhysicalDevice physical_device;
    VmaAllocator allocator = VK_NULL_HANDLE;
    SDL_Window* window = nullptr;  // not owned
    vk::CommandPool command_pool;
    vk::Device device;
    vk::SurfaceKHR surface;
    std::unique_ptr<device_candidate_list> candidates;
    queue_family_indices queue_families;
    std::shared_ptr<vulkan_queue> graphics_queue;  // a locked_vulkan_queue
    std::shared_ptr<vulkan_queue> transfer_queue;  // may be graphics_queue itself
    // Locked; graphics_queue itself unless the graphics family cannot present.
    std::shared_ptr<vulkan_queue> present_queue;
    vk::PhysicalDeviceProperties properties;
    std::uint64_t uniform_alignment = 0;
    optional_device_features optional_features;
    format_support_bytes format_support{};
    vk::Extent3D max_rgba8_extent;
    vk::DebugUtilsMessengerEXT debug_messenger;  // tests only
    // Null until open_pipeline_cache; written back to the file on release.
    vk::PipelineCache pipeline_cache;
    std::filesystem::path pipeline_cache_file;

    // A new pool for the graphics family when `queue_flags` has the graphics
    // bit, else for the transfer family when it has the transfer bit; the
    // caller owns it. Throws std::invalid_argument for any other flags.
    vk::CommandPool create_command_pool(vk::QueueFlags queue_flags) const;
    // Ends, submits on the graphics queue, waits until that queue is idle and
    // frees the command buffer, which must come from `command_pool`; it is
    // freed when any of these steps throws too. Main thread.
    void end_single_time_commands(vk::CommandBuffer command_buffer) const;
    // Ends and submits on the graphics queue with `fence`, waiting on
    // `wait_semaphore` (when not null) at `wait_stages`; returns at once.
    void submit_upload_commands(vk::CommandBuffer command_buffer, vk::Fence fence, vk::Semaphore wait_semaphore,
                                vk::PipelineStageFlags2 wait_stages) const;

private:
    void release();
};

// Builds `record` for the window's surface. Throws on any failure; what was
// created so far is released by the record's destructor.
void create_vulkan_device(vulkan_device& record, SDL_Window* window, const vulkan_instance_options& options = {});

// Start-up in two halves, so the device comes up while the window does. The
// first builds everything up to the logical device without a surface, on any
// thread, with `surface_extensions` asked of SDL beforehand; the family that
// draws is taken to present. The second, on the main thread once the window
// exists, makes the surface and checks that the chosen present family can
// present to it in some format and mode; false (with a warning) when it
// cannot, and the caller then builds the device again with create_vulkan_device.
// `offered`: as for create_vulkan_instance.
void create_vulkan_device_before_window(vulkan_device& record, std::span<const char* const> surface_extensions,
                                        const vulkan_instance_options& options = {},
                                        std::span<const vk::ExtensionProperties> offered = {});
bool attach_window_surface(vulkan_device& record, SDL_Window* window);

// The first of the candidates usable as an optimal-tiling depth attachment.
// Throws std::runtime_error "Failed to find supported format".
vk::Format find_depth_format(const vulkan_device& device, const std::array<vk::Format, 3>& candidates);

inline constexpr std::array<vk::Format, 3> depth_format_candidates = {
    vk::Format::eD32Sfloat, vk::Format::eD32SfloatS8Uint, vk::Format::eD24UnormS8Uint};

// A primary command buffer from `pool`, begun for one submission; freed
// again when beginning fails.
vk::CommandBuffer begin_single_time_commands(vk::CommandPool pool, vk::Device device);

// Least common multiple of the two limits, 0 when either is 0.
std::uint64_t uniform_alignment_for(std::uint64_t min_uniform_offset_alignment, std::uint64_t non_coherent_atom_size);

}  // namespace tvl
