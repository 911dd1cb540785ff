/*
 * Decides which Vulkan queue families serve graphics, presenting and transfers, and which queues
 * to request from them. find_queue_families reduces a device's family list to one
 * queue_family_indices value, and the other functions only read that value, so their answers fit
 * together as long as they are all given the same one. The shared_transfer flag set here steers
 * both the queue requests and the choice of presenting queue.
 */
#include "render/queue_families.h"

#include <algorithm>

#include <fmt/format.h>

namespace tvl {

queue_family_indices find_queue_families(std::span<const vk::QueueFamilyProperties> families,
                                         const std::function<bool(std::uint32_t)>& supports_present) {
    queue_family_indices result;
    if (families.empty()) {
        result.shared_transfer = true;
        return result;
    }

    // A later match overwrites an earlier one until both roles are known. With family 0 graphics
    // only and family 1 doing both, graphics moves to 1 and the two roles share a family.
    for (std::uint32_t i = 0; i < families.size(); ++i) {
        const auto& family = families[i];
        if (family.queueCount != 0 && (family.queueFlags & vk::QueueFlagBits::eGraphics)) {
            result.graphics_family = i;
            result.graphics_found = true;
        }
        if (supports_present(i) && family.queueCount != 0) {
            result.present_family = i;
            result.present_found = true;
        }
        if (result.graphics_found && result.present_found) break;
    }

    for (std::uint32_t i = 0; i < families.size(); ++i) {
        const auto& family = families[i];
        if (family.queueCount == 0 || !(family.queueFlags & vk::QueueFlagBits::eTransfer)) continue;
        // Without a graphics family the index is still 0, so graphics_found keeps family 0 from
        // being skipped.
        if (result.graphics_found && i == result.graphics_family) continue;
        result.transfer_family = i;
        result.transfer_found = true;
        return result;
    }

    // No family of its own: transfers go to the graphics family, on a second
    // queue when it has one.
    result.transfer_family = result.graphics_family;
    result.transfer_found = result.graphics_found;
    bool second_graphics_queue =
        result.graphics_found && families[result.graphics_family].queueCount >= 2;
    result.shared_transfer = !second_graphics_queue;
    return result;
}

std::vector<queue_request> plan_queue_requests(const queue_family_indices& families) {
    std::vector<queue_request> requests;
    if (families.shared_transfer) {
        requests.push_back({families.graphics_family, 1});
    } else if (families.transfer_family != families.graphics_family) {
        requests.push_back({families.graphics_family, 1});
        requests.push_back({families.transfer_family, 1});
    } else {
        requests.push_back({families.graphics_family, 2});
    }
    // Vulkan lets these requests name a family only once, so the present family is added only if
    // it is not there yet: graphics 0 with transfer and present both 1 gives {0, 1} and {1, 1}.
    bool present_requested = std::any_of(requests.begin(), requests.end(), [&](const queue_request& r) {
        return r.family == families.present_family;
    });
    if (!present_requested) requests.push_back({families.present_family, 1});
    return requests;
}

std::uint32_t transfer_queue_index(const queue_family_indices& families) {
    return families.transfer_family == families.graphics_family ? 1 : 0;
}

present_queue_source choose_present_queue(const queue_family_indices& families) {
    if (families.present_family == families.graphics_family) return present_queue_source::graphics;
    if (!families.shared_transfer && families.present_family == families.transfer_family) {
        return present_queue_source::transfer;
    }
    // Reached in just the cases where plan_queue_requests appends a request for the present
    // family.
    return present_queue_source::own;
}

std::string describe_queue_families(const queue_family_indices& families) {
    return fmt::format("Graphics family: {:d}, Present family: {:d}, Transfer family: {:d}",
                       families.graphics_family, families.present_family, families.transfer_family);
}

}  // namespace tvl
