/*
 * Keeps a fixed array of records threaded on two intrusive lists, free and active. A reset clears
 * them all and chains them as free; taking one moves it to the active list that the queries walk.
 * Single records are not given back, so pointers handed out hold until the next reset, which wipes
 * what they point to.
 */
#include "runtime/road/collision_instance.h"

namespace tvl {

namespace {

void clear_fields(collision_instance& c) {
    c.active = 0;
    c.orientation = {};
    c.position = {};
    c.half_extents = {};
    c.centre_offset = {};
    c.depth_scale = {};
    c.scale = {};
    c.flags = 0;
    c.binding = 0;
    c.query = nullptr;
    c.query_data = nullptr;
    for (auto& entry : c.slot_cache) entry.store(0, std::memory_order_relaxed);
    c.response = nullptr;
    c.response_data = nullptr;
    c.surface = {};
    c.filter = nullptr;
    c.filter_data = nullptr;
}

void unlink(collision_instance& c) {
    *c.back = c.next;
    if (c.next != nullptr) c.next->back = c.back;
    c.next = nullptr;
    c.back = nullptr;
}

// The old first node's back link must move to c.next before head is overwritten, or a later unlink
// would write through the wrong pointer.
void push_front(collision_instance*& head, collision_instance& c) {
    c.next = head;
    if (head != nullptr) head->back = &c.next;
    head = &c;
    c.back = &head;
}

}  // namespace

collision_pool::collision_pool() { reset(); }

void collision_pool::reset() {
    free_ = nullptr;
    active_ = nullptr;
    // Runs from last to first because each push goes to the front, leaving record 0 first.
    for (std::size_t i = records_.size(); i-- > 0;) {
        clear_fields(records_[i]);
        push_front(free_, records_[i]);
    }
    active_count_ = 0;
    wheel_slots_given_ = 0;
}

collision_instance* collision_pool::take() {
    collision_instance* c = free_;
    if (c == nullptr) return nullptr;
    unlink(*c);
    push_front(active_, *c);
    ++active_count_;
    return c;
}

std::size_t collision_pool::free_count() const { return records_.size() - active_count_; }

std::int32_t collision_pool::next_wheel_slot() {
    if (wheel_slots_given_ >= static_cast<std::int32_t>(wheel_slot_count)) return -1;
    return wheel_slots_given_++;
}

collision_pool& collision_instances() {
    static collision_pool pool;
    return pool;
}

void reset_collision_pool() { collision_instances().reset(); }

}  // namespace tvl
