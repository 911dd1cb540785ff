/*
 * Brings a Vulkan device up and tears it down. Both start-up paths create the instance, list the
 * GPUs, select one and find its queue families, then meet in build_logical_device, which fills in
 * the rest of the record. They differ in when the surface appears: create_vulkan_device makes it
 * first and hands it to the selection, while the other path selects without one and leaves the
 * presentation check to attach_window_surface. Handles go into the record as they are created, so
 * release can undo a start that threw halfway.
 */
#include "render/vulkan_device.h"

#include <SDL3/SDL_vulkan.h>

#include <algorithm>
#include <numeric>
#include <string_view>
#include <stdexcept>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "assets/texture_formats.h"
#include "render/host_image_copy.h"
#include "render/memory_allocator.h"
#include "render/physical_device_query.h"
#include "render/pipeline_cache.h"

namespace tvl {

namespace {

void create_surface(vulkan_device& record) {
    spdlog::info("SDL: Creating render surface for Vulkan...");
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (!SDL_Vulkan_CreateSurface(record.window, record.instance, nullptr, &surface)) {
        throw std::runtime_error(fmt::format("SDL: Failed to create surface for Vulkan: {}", SDL_GetError()));
    }
    spdlog::info("SDL: Successfully created render surface for Vulkan");
    record.surface = surface;
}

std::unique_ptr<device_candidate_list> list_physical_devices(vk::Instance instance) {
    auto list = std::make_unique<device_candidate_list>();
    list->instance = instance;
    for (vk::PhysicalDevice device : instance.enumeratePhysicalDevices()) {
        device_candidate candidate;
        candidate.device = device;
        candidate.properties = device.getProperties();
        list->candidates.push_back(std::move(candidate));
    }
    return list;
}

// The feature chain of the logical device; structures whose flag is clear stay out.
struct device_feature_chain {
    vk::PhysicalDeviceFeatures2 features2;
    vk::PhysicalDeviceMemoryPriorityFeaturesEXT memory_priority;
    vk::PhysicalDevicePageableDeviceLocalMemoryFeaturesEXT pageable;
    vk::PhysicalDeviceExtendedDynamicStateFeaturesEXT dynamic_state;
    vk::PhysicalDeviceVulkan12Features vulkan12;
    vk::PhysicalDeviceSynchronization2Features sync2;
    vk::PhysicalDeviceDynamicRenderingFeatures dynamic_rendering;
    vk::PhysicalDevice4444FormatsFeaturesEXT formats4444;
    vk::PhysicalDeviceMaintenance4Features maintenance4;
    vk::PhysicalDeviceMaintenance5FeaturesKHR maintenance5;
    vk::PhysicalDeviceHostImageCopyFeaturesEXT host_image_copy;

    // Sets the wanted bits in all the structures, then links only those the device offers; a
    // structure left out of the chain never reaches the driver, whatever its bits say.
    explicit device_feature_chain(const optional_device_features& flags) {
        features2.features.samplerAnisotropy = VK_TRUE;
        memory_priority.memoryPriority = VK_TRUE;
        pageable.pageableDeviceLocalMemory = VK_TRUE;
        dynamic_state.extendedDynamicState = VK_TRUE;
        vulkan12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
        vulkan12.descriptorBindingPartiallyBound = VK_TRUE;
        vulkan12.scalarBlockLayout = VK_TRUE;
        // This structure is always linked, so an optional bit inside it has to follow its flag
        // here rather than through link.
        vulkan12.bufferDeviceAddress = flags.buffer_device_address ? VK_TRUE : VK_FALSE;
        sync2.synchronization2 = VK_TRUE;
        dynamic_rendering.dynamicRendering = VK_TRUE;
        formats4444.formatA4R4G4B4 = VK_TRUE;
        maintenance4.maintenance4 = VK_TRUE;
        maintenance5.maintenance5 = VK_TRUE;
        host_image_copy.hostImageCopy = VK_TRUE;

        // Points at the pNext slot to fill next, and moves into each structure as it is linked.
        // With all flags clear the chain is features2, dynamic_state, vulkan12, sync2, and sync2's
        // pNext stays null to end it.
        void** next = &features2.pNext;
        auto link = [&next](auto& structure, bool wanted) {
            if (!wanted) return;
            *next = &structure;
            next = &structure.pNext;
        };
        link(memory_priority, flags.memory_priority);
        link(pageable, flags.pageable_device_local_memory);
        link(dynamic_state, true);
        link(vulkan12, true);
        link(sync2, true);
        link(dynamic_rendering, flags.dynamic_rendering);
        link(formats4444, flags.formats_4444);
        link(maintenance4, flags.maintenance4);
        link(maintenance5, flags.maintenance5);
        link(host_image_copy, flags.host_image_copy);
    }
    // The pNext pointers lead to members of this same object, so a copy would still point into the
    // original.
    device_feature_chain(const device_feature_chain&) = delete;
    device_feature_chain& operator=(const device_feature_chain&) = delete;
};

// Everything from the chosen device on: the logical device, its queues, the
// memory allocator and the main thread's command pool.
void build_logical_device(vulkan_device& record, const device_selection& selection,
                          const queue_family_indices& families) {
    record.physical_device = selection.device;
    record.optional_features = selection.optional_features;
    record.format_support = selection.format_support;
    record.properties = selection.properties;
    record.max_rgba8_extent = selection.max_rgba8_extent;

    // Texture decoding picks its formats by these from now on.
    publish_texture_format_support(record.format_support);
    // Taken from the limits of the chosen device, so it must follow the assignment of
    // record.properties above.
    record.uniform_alignment = uniform_alignment_for(record.properties.limits.minUniformBufferOffsetAlignment,
                                                     record.properties.limits.nonCoherentAtomSize);

    spdlog::info("Vulkan: Queue family indices to be used: {}", describe_queue_families(families));

    std::vector<queue_request> requests = plan_queue_requests(families);
    // Each queue create info keeps only a pointer to this array, and the driver reads
    // request.count floats from it. A request may therefore ask for at most two queues of a family
    // unless the array grows.
    static constexpr std::array<float, 2> priorities = {1.0f, 1.0f};
    std::vector<vk::DeviceQueueCreateInfo> queue_infos;
    for (const auto& request : requests) {
        queue_infos.push_back(vk::DeviceQueueCreateInfo({}, request.family, request.count, priorities.data()));
    }

    std::vector<const char*> extensions = selection.extensions;
    extensions.insert(extensions.end(), required_device_extensions.begin(), required_device_extensions.end());
    if (offers_host_image_copy(record.physical_device)) {
        spdlog::info("Vulkan: Host image copies enabled: textures may be copied straight into their images");
        // Must be set before the feature chain is built, which links the host copy structure by
        // this flag. The allocator is later given the same flags.
        record.optional_features.host_image_copy = 1;
        for (const char* name : host_image_copy_extensions) {
            // Compares the text, not the pointers, because the same name may be listed already
            // through a different string.
            const bool listed = std::any_of(extensions.begin(), extensions.end(),
                                            [name](const char* e) { return std::string_view(e) == name; });
            if (!listed) extensions.push_back(name);
        }
    }
    device_feature_chain chain(record.optional_features);
    // The plain features pointer stays null because features2 in the pNext chain carries the core
    // features, and Vulkan forbids giving both. The chain has to live until createDevice returns.
    vk::DeviceCreateInfo info({}, queue_infos, {}, extensions, nullptr, &chain.features2);
    record.device = record.physical_device.createDevice(info);
    // Loads the device-level functions directly from this device. The dispatcher is shared by the
    // whole process, so device calls made through it afterwards use this device's entry points.
    VULKAN_HPP_DEFAULT_DISPATCHER.init(record.device);

    record.graphics_queue = std::make_shared<locked_vulkan_queue>(record.device.getQueue(families.graphics_family, 0));
    present_queue_source present_source = choose_present_queue(families);
    // Shares the wrapper instead of making a second one around the same queue: two wrappers would
    // hold separate locks, and submissions could then overlap on one queue, which Vulkan does not
    // allow.
    if (families.shared_transfer) {
        record.transfer_queue = record.graphics_queue;
    } else {
        vk::Queue transfer = record.device.getQueue(families.transfer_family, transfer_queue_index(families));
        // Presenting from the main thread on the upload worker's queue needs the lock.
        if (present_source == present_queue_source::transfer) {
            record.transfer_queue = std::make_shared<locked_vulkan_queue>(transfer);
        } else {
            record.transfer_queue = std::make_shared<vulkan_queue>(transfer);
        }
    }
    // In each case the present queue ends up behind a lock: the graphics wrapper has one, a
    // transfer queue that also presents was given one above, and a queue of its own gets one here.
    switch (present_source) {
        case present_queue_source::graphics: record.present_queue = record.graphics_queue; break;
        case present_queue_source::transfer: record.present_queue = record.transfer_queue; break;
        case present_queue_source::own:
            record.present_queue = std::make_shared<locked_vulkan_queue>(record.device.getQueue(families.present_family, 0));
            break;
    }
    record.queue_families = families;

    // Needs the finished device and the final optional_features, including the host copy flag set
    // above.
    record.allocator =
        create_memory_allocator(record.instance, record.physical_device, record.device, record.optional_features);

    record.command_pool = record.device.createCommandPool(vk::CommandPoolCreateInfo(
        vk::CommandPoolCreateFlagBits::eTransient | vk::CommandPoolCreateFlagBits::eResetCommandBuffer,
        families.graphics_family));
}

}  // namespace

// An offset that is a multiple of the result meets both limits at once. For example, 64 and 256
// give 256, so offsets 0, 256 and 512 satisfy either one.
std::uint64_t uniform_alignment_for(std::uint64_t min_uniform_offset_alignment, std::uint64_t non_coherent_atom_size) {
    if (min_uniform_offset_alignment == 0 || non_coherent_atom_size == 0) return 0;
    return std::lcm(min_uniform_offset_alignment, non_coherent_atom_size);
}

// The surface has to exist before a device is selected, because both the selection and the queue
// family search take it as input.
void create_vulkan_device(vulkan_device& record, SDL_Window* window, const vulkan_instance_options& options) {
    record.window = window;
    create_vulkan_instance(record, options);
    create_surface(record);

    record.candidates = list_physical_devices(record.instance);
    device_selection selection = select_vulkan_device(*record.candidates, record.surface);
    build_logical_device(record, selection, find_queue_families(selection.device, record.surface));
}

// Leaves record.window and record.surface null; attach_window_surface fills them in later.
void create_vulkan_device_before_window(vulkan_device& record, std::span<const char* const> surface_extensions,
                                        const vulkan_instance_options& options,
                                        std::span<const vk::ExtensionProperties> offered) {
    create_vulkan_instance(record, surface_extensions, options, offered);
    record.candidates = list_physical_devices(record.instance);
    device_selection selection = select_vulkan_device(*record.candidates, [](const device_candidate& candidate) {
        return std::make_unique<surfaceless_device_query>(candidate.device);
    });
    // Queue families are looked up through the same kind of query the selection used, so both
    // steps judge the device without a surface.
    surfaceless_device_query query(selection.device);
    build_logical_device(record, selection, find_queue_families(query));
}

// Relies on the physical device and queue families chosen earlier and does not choose again. When
// it returns false, the record still holds the new window and surface, and release destroys the
// surface.
bool attach_window_surface(vulkan_device& record, SDL_Window* window) {
    record.window = window;
    create_surface(record);
    vk::Bool32 presents = VK_FALSE;
    vk::Result result =
        record.physical_device.getSurfaceSupportKHR(record.queue_families.present_family, record.surface, &presents);
    // This overload reports failure through its return value and does not throw, so the result is
    // turned into an exception here, before presents is trusted.
    vk::detail::resultCheck(result, "Failed to get surface support");
    swap_chain_support support = query_swap_chain_support(record.physical_device, record.surface);
    if (presents != VK_TRUE || support.formats.empty() || support.present_modes.empty()) {
        spdlog::warn("Vulkan: Queue family {:d} of the chosen device cannot present to the window's surface "
                     "({:d} formats, {:d} present modes)",
                     record.queue_families.present_family, support.formats.size(), support.present_modes.size());
        return false;
    }
    if (record.candidates) record.candidates->present_modes = support.present_modes;
    return true;
}

vulkan_device::~vulkan_device() {
    release();
}

// Tears down in dependency order: what the device made goes before the device, and the surface and
// messenger before the instance. Each handle is tested because start-up may have stopped anywhere,
// and all are cleared at the end so that a second call does nothing.
void vulkan_device::release() {
    if (device) {
        if (pipeline_cache) {
            // The cache contents can only be read while the device and the cache object both
            // exist, so saving comes first. An empty path means nothing is written.
            if (!pipeline_cache_file.empty()) save_pipeline_cache(device, pipeline_cache, pipeline_cache_file);
            device.destroyPipelineCache(pipeline_cache);
        }
        if (command_pool) device.destroyCommandPool(command_pool);
        // The allocator frees its memory blocks through the device. Buffers and images allocated
        // from it must already have been destroyed by their owners.
        if (allocator) vmaDestroyAllocator(allocator);
        device.destroy();
    }
    if (instance) {
        if (surface) instance.destroySurfaceKHR(surface);
        if (debug_messenger) instance.destroyDebugUtilsMessengerEXT(debug_messenger);
        instance.destroy();
    }
    pipeline_cache = nullptr;
    pipeline_cache_file.clear();
    command_pool = nullptr;
    allocator = VK_NULL_HANDLE;
    device = nullptr;
    surface = nullptr;
    debug_messenger = nullptr;
    instance = nullptr;
    // These may be several pointers to one wrapper, which goes away with its last holder. A holder
    // elsewhere would keep a wrapper whose queue died with the device.
    present_queue.reset();
    transfer_queue.reset();
    graphics_queue.reset();
    candidates.reset();
}

// Array order is the preference: if the first format lacks the depth attachment bit and the second
// has it, the second is returned and the third is never queried.
vk::Format find_depth_format(const vulkan_device& device, const std::array<vk::Format, 3>& candidates) {
    for (vk::Format format : candidates) {
        vk::FormatProperties properties = device.physical_device.getFormatProperties(format);
        if (properties.optimalTilingFeatures & vk::FormatFeatureFlagBits::eDepthStencilAttachment) return format;
    }
    throw std::runtime_error("Failed to find supported format");
}

}  // namespace tvl
