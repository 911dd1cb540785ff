#pragma once

#include <array>
#include <cstdint>

namespace tvl {

struct world_quad_table;

// World quads that fade out once the effect that drew them has ended (the
// games' skid marks): a pool of nodes in two intrusive doubly linked lists,
// a free one and an active (fading) one. A node taken from the free list
// belongs to its effect, in neither list, until the effect hands it to
// start_fade. Each frame every fading quad loses opacity over a duration that
// shrinks as the free list runs low, so that marks make room for new ones
// faster when the pool is busy. Main thread only.
class fading_quads {
public:
    static constexpr std::size_t capacity = 100;
    static constexpr std::int32_t none = -1;

    struct node {
        std::int32_t previous = none;
        std::int32_t next = none;
        std::int64_t start_ms = 0;
        std::int32_t quad_index = -1;  // into the world-quad table
        std::uint8_t start_alpha = 0;   // opacity the fade starts from, 255 opaque
        std::uint8_t list = 0;          // 0 taken (in no list), 1 free, 2 fading
    };

    // Empty lists; rebuild() makes the nodes.
    fading_quads() = default;
    explicit fading_quads(std::size_t node_count) { rebuild(node_count); }

    // `node_count` nodes (at most the capacity) in index order on the free
    // list, none fading; nodes keep no quad.
    void rebuild(std::size_t node_count);

    // The first free node, taken off the free list, or `none`.
    std::int32_t take();
    // Puts a taken node at the front of the fading list, fading from
    // `start_alpha` at `start_ms`.
    void start_fade(std::int32_t index, std::int64_t start_ms, std::uint8_t start_alpha);
    // Takes a node off whichever list holds it (a fading node an effect wants back).
    void unlink(std::int32_t index);
    // Gives a taken node back to the front of the free list.
    void release(std::int32_t index);

    // One frame: every fading node's quad is drawn (4 vertices) with opacity
    // 1 - f, f = ((now - start) / duration x 255 + (255 - start alpha)) / 255
    // and duration = 2000 ms + 20 ms per free node; once f passes 1 the quad
    // is hidden (vertex count 0) and its node goes to the front of the free list.
    void step(std::int64_t now_ms, world_quad_table& quads);

    std::size_t node_count() const { return node_count_; }
    std::size_t free_count() const;
    std::int32_t free_head() const { return free_head_; }
    std::int32_t fading_head() const { return fading_head_; }
    const node& at(std::int32_t index) const { return nodes_.at(static_cast<std::size_t>(index)); }
    node& at(std::int32_t index) { return nodes_.at(static_cast<std::size_t>(index)); }

private:
    void push_front(std::int32_t& head, std::int32_t index, std::uint8_t list);
    void remove(std::int32_t& head, std::int32_t index);

    std::array<node, capacity> nodes_{};
    std::size_t node_count_ = 0;
    std::int32_t free_head_ = none;
    std::int32_t fading_head_ = none;
};

}  // namespace tvl
