/*
 * Runs the pool of fading quads as two lists threaded through one fixed node array by index. A
 * node's list tag says which head it hangs from, so unlink can find the right list and does
 * nothing for a taken node. Each step writes opacity into the quad table and moves finished nodes
 * back to the free list, which in turn lengthens the next frame's fade duration.
 */
#include "runtime/fading_quads.h"

#include <algorithm>

#include "runtime/world_quad_table.h"

namespace tvl {

void fading_quads::rebuild(std::size_t node_count) {
    node_count_ = std::min(node_count, capacity);
    nodes_.fill(node{});
    free_head_ = none;
    fading_head_ = none;
    // Pushing from the last index down leaves node 0 at the head.
    for (std::size_t i = node_count_; i-- > 0;) push_front(free_head_, static_cast<std::int32_t>(i), 1);
}

void fading_quads::push_front(std::int32_t& head, std::int32_t index, std::uint8_t list) {
    node& n = nodes_[static_cast<std::size_t>(index)];
    n.previous = none;
    n.next = head;
    n.list = list;
    if (head != none) nodes_[static_cast<std::size_t>(head)].previous = index;
    head = index;
}

void fading_quads::remove(std::int32_t& head, std::int32_t index) {
    node& n = nodes_[static_cast<std::size_t>(index)];
    if (n.previous != none) {
        nodes_[static_cast<std::size_t>(n.previous)].next = n.next;
    } else {
        head = n.next;
    }
    if (n.next != none) nodes_[static_cast<std::size_t>(n.next)].previous = n.previous;
    // Only the links and the tag are reset; quad_index stays with the node.
    n.previous = none;
    n.next = none;
    n.list = 0;
}

std::int32_t fading_quads::take() {
    const std::int32_t index = free_head_;
    if (index != none) remove(free_head_, index);
    return index;
}

void fading_quads::start_fade(std::int32_t index, std::int64_t start_ms, std::uint8_t start_alpha) {
    if (index < 0 || static_cast<std::size_t>(index) >= node_count_) return;
    // Leaving the old list first keeps a node that is already fading or free from being linked
    // twice.
    unlink(index);
    node& n = nodes_[static_cast<std::size_t>(index)];
    n.start_ms = start_ms;
    n.start_alpha = start_alpha;
    push_front(fading_head_, index, 2);
}

void fading_quads::unlink(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= node_count_) return;
    const std::uint8_t list = nodes_[static_cast<std::size_t>(index)].list;
    if (list == 2) remove(fading_head_, index);
    if (list == 1) remove(free_head_, index);
}

void fading_quads::release(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= node_count_) return;
    unlink(index);
    push_front(free_head_, index, 1);
}

std::size_t fading_quads::free_count() const {
    std::size_t n = 0;
    // The count limit ends the walk even if the links formed a loop.
    for (std::int32_t i = free_head_; i != none && n <= capacity; i = nodes_[static_cast<std::size_t>(i)].next) ++n;
    return n;
}

void fading_quads::step(std::int64_t now_ms, world_quad_table& quads) {
    if (fading_head_ == none) return;
    // Measured once, so all nodes share this frame's duration: 50 free nodes give 3000 ms.
    const double duration = static_cast<double>(free_count()) * 2000.0 / 100.0 + 2000.0;
    std::int32_t i = fading_head_;
    while (i != none) {
        node& n = nodes_[static_cast<std::size_t>(i)];
        // Saved now because remove() clears the node's links.
        const std::int32_t next = n.next;
        // With start alpha 155, 1500 ms into a 3000 ms duration, f = (127.5 + 100) / 255 = 0.892,
        // leaving opacity 0.108.
        const double f = (static_cast<double>(now_ms - n.start_ms) / duration * 255.0 + (255.0 - n.start_alpha)) / 255.0;
        world_quad* quad = n.quad_index >= 0 && static_cast<std::size_t>(n.quad_index) < quads.entries.size()
                               ? &quads.entries[static_cast<std::size_t>(n.quad_index)]
                               : nullptr;
        if (f <= 1.0) {
            if (quad) {
                quad->vertex_count = 4;
                quad->value = static_cast<float>(1.0 - f);
            }
        } else {
            if (quad) quad->vertex_count = 0;
            remove(fading_head_, i);
            push_front(free_head_, i, 1);
        }
        i = next;
    }
}

}  // namespace tvl
