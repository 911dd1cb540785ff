/*
 * Holds the one dob world and prepares it for each race. Timed actions move between a free and an
 * active list inside a fixed array, while the reset empties the pools and drops the list heads
 * that pointed into them.
 */
#include "games/vennix/world/dob_pools.h"

#include "assets/object_tree.h"
#include "games/vennix/world/dob_services.h"

namespace tvl {

void action_queue::reset() {
    free_ = nullptr;
    active_ = nullptr;
    // Going backwards leaves entry 0 at the head, so entries are first taken in index order.
    for (std::size_t k = entries_.size(); k-- > 0;) {
        entries_[k] = queued_action{};
        intrusive::push_front(free_, entries_[k]);
    }
}

queued_action* action_queue::take() {
    queued_action* entry = free_;
    if (entry == nullptr) return nullptr;
    intrusive::unlink(*entry);
    intrusive::push_front(active_, *entry);
    return entry;
}

// The entry must be on a list. Relinking changes its next pointer, so a walk over the active list
// reads that first.
void action_queue::release(queued_action& entry) {
    intrusive::unlink(entry);
    entry.due = 0;
    entry.car = 0;
    entry.counter = 0;
    entry.code = 0;
    entry.target = 0;
    entry.argument = 0;
    intrusive::push_front(free_, entry);
}

dob_world_state& dob_world() {
    static dob_world_state world;
    return world;
}

void reset_dob_pools() {
    const auto lock = current_dob_services().lock_game();
    dob_world_state& w = dob_world();
    w.dobs.reset();
    w.zones.reset();
    w.actions.reset();
    w.frames.reset();
    w.points.reset();
    w.queue.reset();
    // These heads would otherwise point at records the pools hand out again.
    w.finishswap_triggers = nullptr;
    w.lastlap_triggers = nullptr;
    w.oddlap_triggers = nullptr;
    w.evenlap_triggers = nullptr;
    w.progress_triggers = nullptr;
    w.trigger_zones = nullptr;
    w.frame_dobs = nullptr;
    w.locked_dobs = nullptr;
    w.clock_pending = 1;
    w.random.reset();
    w.car_view_dobs = {};
    w.car_body_dobs = {};
    w.car_flame_dob = {};
    w.sound_box_count = 0;
    w.sound_boxes = {};
    w.shortages_logged = 0;
    w.pools_ready = true;
}

dob* taken_dob(std::size_t index) { return dob_world().dobs.taken_at(index); }

object_tree& dob_scene() {
    object_tree* tree = dob_world().tree;
    return tree != nullptr ? *tree : scene_tree();
}

// Indices stay below 1023, so 16 bits hold them.
std::uint16_t index_of(const dob& d) { return static_cast<std::uint16_t>(dob_world().dobs.index_of(d)); }

}  // namespace tvl
