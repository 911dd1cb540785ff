#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <vulkan/vulkan.hpp>

namespace tvl {

struct queue_family_indices {
    std::uint32_t graphics_family = 0;
    std::uint32_t present_family = 0;
    std::uint32_t transfer_family = 0;
    bool graphics_found = false;
    bool present_found = false;
    bool transfer_found = false;
    // Transfer work has no queue of its own and must use the graphics queue.
    bool shared_transfer = false;

    bool all_found() const { return graphics_found && present_found && transfer_found; }
};

// Picks the graphics, present and transfer families from a device's family
// list; `supports_present(index)` asks whether a family can present to the
// surface and is only called until a graphics and a present family are known.
queue_family_indices find_queue_families(std::span<const vk::QueueFamilyProperties> families,
                                         const std::function<bool(std::uint32_t)>& supports_present);

struct queue_request {
    std::uint32_t family = 0;
    std::uint32_t count = 0;

    friend bool operator==(const queue_request&, const queue_request&) = default;
};

// The queues the logical device asks for: the graphics queue, a transfer
// queue unless it is shared, and one queue of the present family when no other
// request names that family.
std::vector<queue_request> plan_queue_requests(const queue_family_indices& families);

// Index within its family of the queue the transfer work uses.
std::uint32_t transfer_queue_index(const queue_family_indices& families);

// Which queue presents. The graphics queue when its family can present;
// otherwise a queue of the present family: the transfer queue when that is the
// present family, else the family's own requested queue.
enum class present_queue_source { graphics, transfer, own };
present_queue_source choose_present_queue(const queue_family_indices& families);

// "Graphics family: {}, Present family: {}, Transfer family: {}"
std::string describe_queue_families(const queue_family_indices& families);

}  // namespace tvl
