/*
 * Compiles the Vulkan Memory Allocator's function bodies into this source file and creates an
 * allocator for a device. VMA_IMPLEMENTATION must be defined in one source file of the program
 * only, or the linker sees duplicate symbols.
 */
#include "render/memory_allocator.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#endif
#define VMA_IMPLEMENTATION
#include <vk_mem_alloc.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

namespace tvl {

VmaAllocatorCreateFlags allocator_flags_for(const optional_device_features& features) {
    VmaAllocatorCreateFlags flags = 0;
    // Each flag lets the allocator use an extension or feature, which is valid only if the device
    // was created with it enabled.
    if (features.memory_budget) flags |= VMA_ALLOCATOR_CREATE_EXT_MEMORY_BUDGET_BIT;
    if (features.buffer_device_address) flags |= VMA_ALLOCATOR_CREATE_BUFFER_DEVICE_ADDRESS_BIT;
    if (features.memory_priority) flags |= VMA_ALLOCATOR_CREATE_EXT_MEMORY_PRIORITY_BIT;
    if (features.maintenance4) flags |= VMA_ALLOCATOR_CREATE_KHR_MAINTENANCE4_BIT;
    if (features.maintenance5) flags |= VMA_ALLOCATOR_CREATE_KHR_MAINTENANCE5_BIT;
    return flags;
}

VmaAllocator create_memory_allocator(vk::Instance instance, vk::PhysicalDevice physical_device, vk::Device device,
                                     const optional_device_features& features) {
    VmaVulkanFunctions functions{};
    // Both pointers must already be loaded in the default dispatcher when this runs.
    functions.vkGetInstanceProcAddr = VULKAN_HPP_DEFAULT_DISPATCHER.vkGetInstanceProcAddr;
    functions.vkGetDeviceProcAddr = VULKAN_HPP_DEFAULT_DISPATCHER.vkGetDeviceProcAddr;

    VmaAllocatorCreateInfo info{};
    info.flags = allocator_flags_for(features);
    info.physicalDevice = physical_device;
    info.device = device;
    info.instance = instance;
    info.vulkanApiVersion = VK_API_VERSION_1_2;
    info.pVulkanFunctions = &functions;

    VmaAllocator allocator = VK_NULL_HANDLE;
    // Throws on failure, so a null allocator is not returned. The caller owns the result and must
    // destroy it before the device.
    vk::detail::resultCheck(static_cast<vk::Result>(vmaCreateAllocator(&info, &allocator)), "vmaCreateAllocator");
    return allocator;
}

}  // namespace tvl
