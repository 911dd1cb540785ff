// The one storage of Vulkan-Hpp's default dynamic dispatcher.
#include <vulkan/vulkan.hpp>

VULKAN_HPP_DEFAULT_DISPATCH_LOADER_DYNAMIC_STORAGE
