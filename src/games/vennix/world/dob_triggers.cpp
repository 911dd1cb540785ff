/*
 * Builds the action lists that laps, progress points and zones hold, and puts actions on the timed
 * queue. Records come from the pools in dob_world(), and an add function reports false once its
 * pool is used up. Firing a lap list copies its actions into the queue with a due time and leaves
 * the list intact for the next firing.
 */
#include "games/vennix/world/dob_triggers.h"

#include <array>

#include <spdlog/spdlog.h>

#include "games/vennix/world/dob_pools.h"
#include "games/vennix/world/dob_services.h"

namespace tvl {

namespace {

// Fills a pooled action but links it nowhere; the caller pushes it onto a list. The argument is
// copied, with null stored as 0, and the counter stays no_counter unless the caller sets one.
trigger_action* take_action(std::int64_t delay, std::int32_t kind, std::uint8_t code, std::uint16_t target,
                            const std::int32_t* argument) {
    trigger_action* a = dob_world().actions.take();
    if (a == nullptr) {
        warn_shortage(dob_shortage::actions);
        return nullptr;
    }
    a->delay = delay;
    a->kind = kind;
    a->counter = no_counter;
    a->code = code;
    a->target = target;
    a->argument = argument != nullptr ? *argument : 0;
    return a;
}

// Lists are built newest first and the queue also grows at its head, so actions added as A, B are
// listed B, A and end up queued A before B. One that finds the queue full is dropped without a
// warning.
void fire_list(const trigger_action* list) {
    for (const trigger_action* a = list; a != nullptr; a = a->next)
        queue_dob_action(a->delay, 0, a->counter, a->code, a->target, &a->argument);
}

}  // namespace

void warn_shortage(dob_shortage what) {
    // Indexed by the value of dob_shortage, so the names must keep the order of that enum.
    static constexpr std::array<const char*, 7> names{"objects (1023)",           "trigger zones (511)",
                                                      "trigger actions (767)",    "flip-book frames (1024)",
                                                      "progress triggers (24)",   "collision instances (2048)",
                                                      "sound boxes (64)"};
    const auto bit = static_cast<std::uint32_t>(what);
    // One bit for each kind of shortage: actions has value 2, so its mask is 4, and later calls
    // return while that bit is set.
    std::uint32_t& logged = dob_world().shortages_logged;
    if (logged & (1u << bit)) return;
    logged |= 1u << bit;
    spdlog::warn("Dobs: all {} are in use; the track's further ones are left out", names[bit]);
}

bool queue_dob_action_due(std::int64_t due, std::uint8_t car, std::uint16_t counter, std::uint8_t code,
                          std::uint16_t target, std::int32_t argument) {
    queued_action* q = dob_world().queue.take();
    if (q == nullptr) return false;
    q->due = due;
    q->car = car;
    q->counter = counter;
    q->code = code;
    q->target = target;
    q->argument = argument;
    return true;
}

bool queue_dob_action(std::int64_t delay, std::uint8_t car, std::uint16_t counter, std::uint8_t code,
                      std::uint16_t target, const std::int32_t* argument) {
    // Before the clock starts there is no reading to add, so the bare delay is stored. Afterwards
    // a delay of 500 at clock 12000 gives a due time of 12500.
    const std::int64_t due =
        dob_world().clock_pending != 0 ? delay : due_after(delay, current_dob_services().clock_ticks());
    return queue_dob_action_due(due, car, counter, code, target, argument != nullptr ? *argument : 0);
}

bool dob_clock_started() { return dob_world().clock_pending == 0; }

std::int64_t read_dob_clock() { return current_dob_services().clock_ticks(); }

void fire_lap_triggers(std::int32_t lap) {
    const dob_world_state& w = dob_world();
    // The lowest bit decides: lap 3 fires the odd list, laps 0 and 2 the even one.
    fire_list((lap & 1) != 0 ? w.oddlap_triggers : w.evenlap_triggers);
}

void fire_last_lap_triggers() { fire_list(dob_world().lastlap_triggers); }

void fire_finish_swap_triggers() { fire_list(dob_world().finishswap_triggers); }

bool add_lap_trigger(trigger_action*& list, std::int64_t delay, std::uint8_t code, std::uint16_t target,
                     const std::int32_t* argument) {
    trigger_action* a = take_action(delay, 1, code, target, argument);
    if (a == nullptr) return false;
    intrusive::push_front(list, *a);
    return true;
}

bool add_progress_trigger(std::int64_t delay, std::uint8_t code, std::uint16_t target, const std::int32_t* argument,
                          float progress) {
    dob_world_state& w = dob_world();
    progress_point* point = nullptr;
    progress_point* last = nullptr;
    progress_point* larger = nullptr;
    // The list is kept in ascending progress. Adding 0.3 to points 0.2 and 0.5 stops at 0.5 with
    // last at 0.2, and the new point goes between them. Only an exactly equal progress shares an
    // existing point.
    for (progress_point* p = w.progress_triggers; p != nullptr; p = p->next) {
        if (p->progress == progress) {
            point = p;
            break;
        }
        if (p->progress > progress) {
            larger = p;
            break;
        }
        last = p;
    }
    if (point == nullptr) {
        point = w.points.take();
        if (point == nullptr) {
            warn_shortage(dob_shortage::points);
            return false;
        }
        point->progress = progress;
        if (larger != nullptr)
            intrusive::insert_before(*larger, *point);
        else if (last != nullptr)
            intrusive::insert_after(*last, *point);
        else
            intrusive::push_front(w.progress_triggers, *point);
    }
    // Taken after the point is linked, so when actions run out a new point stays in the list with
    // no actions; code that walks the points must accept an empty one.
    trigger_action* a = take_action(delay, 1, code, target, argument);
    if (a == nullptr) return false;
    intrusive::push_front(point->actions, *a);
    return true;
}

bool add_zone_trigger(std::string_view zone_name, std::int64_t delay, std::int16_t count, std::int32_t kind,
                      std::uint8_t code, std::uint16_t target, const std::int32_t* argument) {
    dob_world_state& w = dob_world();
    // Converted once, so the search compares names in the same stored form that a new zone
    // receives.
    const dob_name name = make_dob_name(zone_name);
    trigger_zone* zone = nullptr;
    for (trigger_zone* z = w.trigger_zones; z != nullptr; z = z->next)
        if (z->name == name) {
            zone = z;
            break;
        }
    if (zone == nullptr) {
        zone = w.zones.take();
        if (zone == nullptr) {
            warn_shortage(dob_shortage::zones);
            return false;
        }
        zone->enabled = 1;
        zone->name = name;
        intrusive::push_front(w.trigger_zones, *zone);
    }
    trigger_action* a = take_action(delay, kind, code, target, argument);
    if (a == nullptr) return false;
    // The action's pool slot doubles as its counter number: the action in slot 12 counts in
    // trigger_counters[12]. No two live actions share a counter, and that array must cover the
    // whole action pool.
    const auto index = static_cast<std::uint16_t>(w.actions.index_of(*a));
    a->counter = index;
    w.trigger_counters[index] = count;
    intrusive::push_front(zone->actions, *a);
    return true;
}

}  // namespace tvl
