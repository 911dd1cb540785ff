/*
 * Answers device selection's questions about queue families, surfaces, features and formats,
 * either from the driver or, before a window exists, with assumed surface answers. The free
 * functions at the end build on this: the handle overload of find_queue_families() wraps its
 * arguments in a driver query and passes it to the interface overload, which works for both kinds.
 * The surface details of the driver query come from the shared query_swap_chain_support().
 */
#include "render/physical_device_query.h"

namespace tvl {

std::vector<vk::QueueFamilyProperties> vulkan_physical_device_query::queue_families() {
    return device_.getQueueFamilyProperties();
}

bool vulkan_physical_device_query::surface_support(std::uint32_t family) {
    vk::Bool32 supported = VK_FALSE;
    // The pointer form returns the result code instead of throwing, so the check below can attach
    // its own message.
    vk::Result result = device_.getSurfaceSupportKHR(family, surface_, &supported);
    vk::detail::resultCheck(result, "Failed to get surface support");
    return supported == VK_TRUE;
}

std::vector<vk::ExtensionProperties> vulkan_physical_device_query::extensions() {
    return device_.enumerateDeviceExtensionProperties();
}

swap_chain_support vulkan_physical_device_query::surface_details() {
    return query_swap_chain_support(device_, surface_);
}

reported_device_features vulkan_physical_device_query::features(const offered_device_extensions& offered) {
    vk::PhysicalDeviceFeatures2 features2;
    vk::PhysicalDeviceMemoryPriorityFeaturesEXT memory_priority;
    vk::PhysicalDevicePageableDeviceLocalMemoryFeaturesEXT pageable;
    vk::PhysicalDeviceExtendedDynamicStateFeaturesEXT dynamic_state;
    vk::PhysicalDeviceVulkan12Features vulkan12;
    vk::PhysicalDeviceSynchronization2Features sync2;
    vk::PhysicalDevice4444FormatsFeaturesEXT formats4444;
    vk::PhysicalDeviceMaintenance4Features maintenance4;
    vk::PhysicalDeviceMaintenance5FeaturesKHR maintenance5;

    // Structures of extensions the device lacks stay out of the chain: their
    // features would read as false anyway, and the validation layer objects.
    void** next = &features2.pNext;
    auto link = [&next](auto& structure, bool wanted) {
        if (!wanted) return;
        *next = &structure;
        next = &structure.pNext;
    };
    link(memory_priority, offered.memory_priority);
    link(pageable, offered.pageable_device_local_memory);
    link(dynamic_state, offered.extended_dynamic_state);
    // Core Vulkan 1.2 features belong to no extension, so no offered flag decides on them.
    link(vulkan12, true);
    link(sync2, offered.synchronization2);
    link(formats4444, offered.formats_4444);
    link(maintenance4, offered.maintenance4);
    link(maintenance5, offered.maintenance5);
    device_.getFeatures2(&features2);

    auto is_true = [](vk::Bool32 value) { return value == VK_TRUE; };
    // Structures left out of the chain still hold the false values they were constructed with, so
    // their features can be read here without asking what was offered.
    reported_device_features result;
    result.sampler_anisotropy = is_true(features2.features.samplerAnisotropy);
    result.scalar_block_layout = is_true(vulkan12.scalarBlockLayout);
    result.shader_sampled_image_array_non_uniform_indexing =
        is_true(vulkan12.shaderSampledImageArrayNonUniformIndexing);
    result.descriptor_binding_partially_bound = is_true(vulkan12.descriptorBindingPartiallyBound);
    result.extended_dynamic_state = is_true(dynamic_state.extendedDynamicState);
    result.synchronization2 = is_true(sync2.synchronization2);
    result.memory_priority = is_true(memory_priority.memoryPriority);
    result.pageable_device_local_memory = is_true(pageable.pageableDeviceLocalMemory);
    result.buffer_device_address = is_true(vulkan12.bufferDeviceAddress);
    result.format_a4r4g4b4 = is_true(formats4444.formatA4R4G4B4);
    result.maintenance4 = is_true(maintenance4.maintenance4);
    result.maintenance5 = is_true(maintenance5.maintenance5);
    return result;
}

// An unsupported format comes back as a result code, not as an exception. `out` is written only on
// success, so callers must look at the result before using it.
vk::Result vulkan_physical_device_query::image_format(vk::Format format, vk::ImageFormatProperties& out) {
    // The usage flags are asked for together: a format that can be sampled but not used as a
    // transfer source fails as a whole.
    vk::PhysicalDeviceImageFormatInfo2 info(
        format, vk::ImageType::e2D, vk::ImageTiling::eOptimal,
        vk::ImageUsageFlagBits::eTransferSrc | vk::ImageUsageFlagBits::eTransferDst | vk::ImageUsageFlagBits::eSampled);
    vk::ImageFormatProperties2 properties;
    vk::Result result = device_.getImageFormatProperties2(&info, &properties);
    if (result == vk::Result::eSuccess) out = properties.imageFormatProperties;
    return result;
}

std::vector<vk::PresentModeKHR> vulkan_physical_device_query::present_modes() {
    return device_.getSurfacePresentModesKHR(surface_);
}

// Must not be passed on to device_, which was built with a null surface. The family list is
// fetched on the first call and kept, since selection asks once per family index; an index past
// its end counts as unsupported.
bool surfaceless_device_query::surface_support(std::uint32_t family) {
    if (families_.empty()) families_ = device_.queue_families();
    return family < families_.size() && (families_[family].queueFlags & vk::QueueFlagBits::eGraphics);
}

// Capabilities stay at their default zeros, so extents and image counts must not be taken from
// this answer. One format and one present mode are enough for checks that need non-empty lists.
swap_chain_support surfaceless_device_query::surface_details() {
    swap_chain_support support;
    support.formats = {vk::SurfaceFormatKHR(vk::Format::eB8G8R8A8Unorm, vk::ColorSpaceKHR::eSrgbNonlinear)};
    support.present_modes = present_modes();
    return support;
}

// The callback holds the query by reference and asks about presentation one family at a time,
// through the virtual call, so each kind of query applies its own rule.
queue_family_indices find_queue_families(physical_device_query& query) {
    auto families = query.queue_families();
    return find_queue_families(families, [&query](std::uint32_t index) { return query.surface_support(index); });
}

queue_family_indices find_queue_families(vk::PhysicalDevice device, vk::SurfaceKHR surface) {
    vulkan_physical_device_query query(device, surface);
    return find_queue_families(query);
}

// The lists are returned as the driver gives them; either may be empty, and judging that is left
// to the caller.
swap_chain_support query_swap_chain_support(vk::PhysicalDevice device, vk::SurfaceKHR surface) {
    swap_chain_support support;
    support.capabilities = device.getSurfaceCapabilitiesKHR(surface);
    support.formats = device.getSurfaceFormatsKHR(surface);
    support.present_modes = device.getSurfacePresentModesKHR(surface);
    return support;
}

}  // namespace tvl
