#pragma once

#include <vk_mem_alloc.h>

#include <vulkan/vulkan.hpp>

#include "render/device_requirements.h"

namespace tvl {

// Allocator creation flags for what the device enabled.
VmaAllocatorCreateFlags allocator_flags_for(const optional_device_features& features);

// The memory allocator of a logical device; it loads the entry points it
// needs through the dispatcher's vkGetInstanceProcAddr and vkGetDeviceProcAddr.
// Throws Vulkan-Hpp's error of the failing result.
VmaAllocator create_memory_allocator(vk::Instance instance, vk::PhysicalDevice physical_device, vk::Device device,
                                     const optional_device_features& features);

}  // namespace tvl
