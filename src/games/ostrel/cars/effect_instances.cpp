/*
 * Hands out effect instances from a fixed array without allocating. Two singly linked lists, free
 * and active, share each instance's `next` field as an array index, with -1 as the end, so an
 * instance is on one list at a time. reset() must build the free list before start() can take from
 * it; run_all() then calls each active instance's callback until end() returns it.
 */
#include "games/ostrel/cars/effect_instances.h"

#include "assets/object_tree.h"

namespace tvl {

void effect_instance_pool::reset() {
    for (std::int32_t i = 0; i < capacity; ++i) {
        instances_[static_cast<std::size_t>(i)] = effect_instance{};
        instances_[static_cast<std::size_t>(i)].next = i + 1 < capacity ? i + 1 : -1;
    }
    free_head_ = 0;
    active_head_ = -1;
}

// Works from the address, so the argument must be the pool's own element and not a copy.
std::int32_t effect_instance_pool::index_of(const effect_instance& instance) const {
    const std::ptrdiff_t i = &instance - instances_.data();
    return i >= 0 && i < capacity ? static_cast<std::int32_t>(i) : -1;
}

// Returns null when the free list is empty. A new instance goes to the head of the active list, so
// the newest runs first.
effect_instance* effect_instance_pool::start(effect_callback callback, std::int64_t now_ms, std::int16_t player_slot) {
    if (free_head_ < 0) return nullptr;
    const std::int32_t i = free_head_;
    effect_instance& e = instances_[static_cast<std::size_t>(i)];
    // Read before the next line wipes `next`, or the rest of the free list would be lost.
    free_head_ = e.next;
    e = effect_instance{};
    e.time_ms = now_ms;
    e.player_slot = player_slot;
    e.callback = callback;
    e.live = 1;
    e.next = active_head_;
    active_head_ = i;
    return &e;
}

void effect_instance_pool::end(effect_instance& instance) {
    const std::int32_t i = index_of(instance);
    // A second end() must stop here; otherwise the instance would enter the free list twice and
    // two effects could share it.
    if (i < 0 || instance.live == 0) return;
    if (instance.node_index >= 0 && instance.node_index < object_tree_capacity) {
        object_tree& tree = scene_tree();
        tree.node(instance.node_index).set2_override = -1;
        tree.hide(instance.node_index, 1);
    }
    // Unlink from the active list.
    std::int32_t* link = &active_head_;
    // `link` points at the index that leads to the instance, so the head needs no special case.
    // Ending 3 in 5, 3, 1 writes 1 into the `next` of 5.
    for (std::int32_t guard = 0; *link >= 0 && guard <= capacity; ++guard) {
        if (*link == i) {
            *link = instance.next;
            break;
        }
        link = &instances_[static_cast<std::size_t>(*link)].next;
    }
    instance.callback = nullptr;
    instance.counter = 0;
    instance.node_index = -1;
    instance.object = nullptr;
    instance.live = 0;
    instance.next = free_head_;
    free_head_ = i;
}

void effect_instance_pool::run_all() {
    std::int32_t i = active_head_;
    for (std::int32_t guard = 0; i >= 0 && guard < capacity; ++guard) {
        effect_instance& e = instances_[static_cast<std::size_t>(i)];
        if (e.live == 0) break;  // a callback ended the instance after it
        // Taken before the callback, which may end this instance and so turn its `next` into a
        // free list link.
        i = e.next;
        if (e.callback != nullptr)
            e.callback(e, 1);
        else
            end(e);
    }
}

// Each end() moves the head on to the next instance, so the loop keeps taking the head.
void effect_instance_pool::end_all() {
    for (std::int32_t guard = 0; active_head_ >= 0 && guard <= capacity; ++guard)
        end(instances_[static_cast<std::size_t>(active_head_)]);
}

// The bound stops a looped list, which would then report capacity + 1.
std::int32_t effect_instance_pool::free_count() const {
    std::int32_t n = 0;
    for (std::int32_t i = free_head_; i >= 0 && n <= capacity; i = instances_[static_cast<std::size_t>(i)].next) ++n;
    return n;
}

std::int32_t effect_instance_pool::active_count() const {
    std::int32_t n = 0;
    for (std::int32_t i = active_head_; i >= 0 && n <= capacity; i = instances_[static_cast<std::size_t>(i)].next) ++n;
    return n;
}

void end_effect_instance(effect_instance& instance) { effect_instances.end(instance); }

}  // namespace tvl
