#pragma once

#include <atomic>

namespace tvl {

class vulkan_queue;

// The queue whose submissions by ImGui's Vulkan back-end must take the
// queue's own lock (the renderer's shared graphics queue), or null.
extern std::atomic<vulkan_queue*> imgui_shared_queue;

}  // namespace tvl
