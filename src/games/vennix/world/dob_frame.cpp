/*
 * Steps the dobs once per race frame. The leading car's progress and the local player's zones only
 * queue actions; the due ones then run under the game mutex, before the motions and the node
 * poses, so a change made by an action shows in the same frame. The clock start comes first
 * because due times are compared with clock values. Dobs on the locked list are only posed here,
 * since the collision step moves them.
 */
#include "games/vennix/world/dob_frame.h"

#include <cmath>

#include "assets/object_tree.h"
#include "games/vennix/world/dob_actions.h"
#include "games/vennix/world/dob_motion.h"
#include "games/vennix/world/dob_pools.h"
#include "games/vennix/world/dob_services.h"
#include "games/vennix/world/dob_triggers.h"
#include "runtime/player_race_state.h"
#include "runtime/vector_ops.h"

namespace tvl {

namespace {

// Zone actions wait at least this long (ticks), unless their target is a
// coin or progress target; a struck target's quick action fires at once.
constexpr std::int64_t zone_action_delay = 10000;
// Half-extents of the player's car for point shapes (drawing axes: across,
// up, along).
constexpr vector3 car_box{3.0f, 3.0f, 6.05f};

void start_dob_clock(dob_world_state& w) {
    // Actions queued before the clock started have their due times moved onto it once. Clearing
    // the flag keeps later frames from shifting them again.
    if (w.clock_pending == 0) return;
    const std::int64_t clock = current_dob_services().clock_ticks();
    for (queued_action* q = w.queue.active(); q != nullptr; q = q->next) q->due = due_after(q->due, clock);
    w.clock_pending = 0;
}

void fire_progress_points(dob_world_state& w, std::span<const float> progress) {
    if (progress.empty()) return;
    std::size_t leader = 0;
    // On a tie the lower car index leads: progress {3, 5, 5} makes car 1 the leader.
    for (std::size_t car = 1; car < progress.size(); ++car)
        if (progress[car] > progress[leader]) leader = car;
    const float best = progress[leader];
    // Only the head of the list is tested, so the points must be in rising order of progress. A
    // point exactly level with the leader waits.
    while (progress_point* p = w.progress_triggers) {
        if (!(p->progress < best)) break;
        for (const trigger_action* a = p->actions; a != nullptr; a = a->next)
            queue_dob_action(a->delay, static_cast<std::uint8_t>(leader), a->counter, a->code, a->target,
                             &a->argument);
        // Taking the point out lets the loop reach the next one and makes it fire only once.
        intrusive::unlink(*p);
    }
}

// An index outside the counters gives -1. As only zero counts as used up, such an action has no
// limit.
std::int16_t counter_of(const dob_world_state& w, const trigger_action& a) {
    return a.counter < w.trigger_counters.size() ? w.trigger_counters[a.counter] : std::int16_t{-1};
}

void test_zones(dob_world_state& w) {
    const player_race_state& player = player_race_states[0];
    dob_services& services = current_dob_services();
    for (trigger_zone* zone = w.trigger_zones; zone != nullptr; zone = zone->next) {
        if (zone->enabled == 0) continue;
        // A zone is switched off once all its actions are used up, or when it has none, which
        // spares later frames the shape test.
        bool live = false;
        for (const trigger_action* a = zone->actions; a != nullptr && !live; a = a->next)
            live = counter_of(w, *a) != 0;
        if (!live) {
            zone->enabled = 0;
            continue;
        }
        // State 1 is the frame of entry, 2 staying inside, -1 the frame of leaving and 0 outside.
        // A car that is out, in, in, out, out gives 0, 1, 2, -1, 0, so entry and exit actions
        // match for one frame each.
        if (zone->state == -1) zone->state = 0;
        const bool in = zone->target != nullptr && player_inside_dob(*zone->target, player);
        if (in)
            zone->state = zone->state == 0 ? 1 : 2;
        else if (zone->state > 0)
            zone->state = -1;

        for (const trigger_action* a = zone->actions; a != nullptr; a = a->next) {
            if (a->kind != zone->state || counter_of(w, *a) == 0) continue;
            const dob* target = taken_dob(a->target);
            const std::int32_t response = target != nullptr ? target->response : dob_response::normal;
            // With an own delay of 2500, a normal target waits 10000, a no_delay target 2500 and a
            // struck target 10000 - 10000 = 0. An own delay of 15000 stays 15000 for all three.
            std::int64_t delay = a->delay;
            if (delay < zone_action_delay && response != dob_response::no_delay) delay = zone_action_delay;
            if (response == dob_response::struck && a->delay < zone_action_delay) delay -= zone_action_delay;
            // When the queue refuses an action, the zone's remaining ones are dropped for this
            // frame.
            if (!queue_dob_action(delay, 0, a->counter, a->code, a->target, &a->argument)) break;
            if (response != dob_response::no_delay)
                services.report_zone_action(w.queue.active()->due, a->code, a->counter, a->target);
        }
    }
}

void run_due_actions(dob_world_state& w) {
    const std::int64_t clock = current_dob_services().clock_ticks();
    for (queued_action* q = w.queue.active(); q != nullptr;) {
        // The next entry is read before release, which may relink this one.
        queued_action* next = q->next;
        if (q->due < clock) {
            run_dob_action(q->code, q->target, q->car, &q->argument);
            // The counter falls when the action runs, not when it is queued, and zero or negative
            // counters are left alone.
            if (q->counter < w.trigger_counters.size() && w.trigger_counters[q->counter] > 0)
                --w.trigger_counters[q->counter];
            w.queue.release(*q);
        }
        q = next;
    }
}

}  // namespace

bool player_inside_dob(const dob& d, const player_race_state& player) {
    if (player.pose_published == 0) return false;
    const dob_transform& t = d.transform;
    const vector3 to_car{player.position[0] - t.position[0], player.position[1] - t.position[1],
                         player.position[2] - t.position[2]};
    // Written as a negated comparison so that a distance that is not a number counts as outside.
    if (!(dot(to_car, to_car) < d.reach_squared)) return false;
    switch (d.shape) {
    case dob_shape::sphere: return true;
    case dob_shape::box:
        // One wheel inside the box is enough.
        for (const vector3& wheel : player.wheel_position) {
            vector3 p{wheel[0] - t.position[0], wheel[1] - t.position[1], wheel[2] - t.position[2]};
            if (!t.identity()) p = out_of_frame(t.rotation, p);  // onto the dob's rows
            bool within = true;
            for (std::size_t k = 0; k < 3 && within; ++k) {
                // The centre offset is in unscaled units, so the scale comes off first. With a
                // half-extent of 2 and an offset of 1, a wheel at -0.5 is 1.5 from the centre and
                // inside; one at 3.5 is 2.5 away and outside.
                const float local = (t.scaled() ? p[k] * t.inverse_scale[k] : p[k]) - t.centre_offset[k];
                within = std::fabs(local) <= t.half_extents[k];
            }
            if (within) return true;
        }
        return false;
    case dob_shape::point: {
        const vector3 offset = into_frame(t.rotation, t.centre_offset);  // along the dob's rows
        const vector3 point{t.position[0] + offset[0] - player.position[0], t.position[1] + offset[1] - player.position[1],
                            t.position[2] + offset[2] - player.position[2]};
        // The test runs in the car's axes, with the car's box widened by the dob's half-extents:
        // 3.0 across and 0.5 for the dob reach 3.5.
        const vector3 local = into_frame(player.orientation, point);
        for (std::size_t k = 0; k < 3; ++k)
            if (!(std::fabs(local[k]) <= car_box[k] + t.half_extents[k])) return false;
        return true;
    }
    }
    return false;
}

void pose_dob_node(dob& d, object_tree& tree) {
    if (d.node < 0 || d.node >= object_tree_capacity) return;
    object_tree_node& n = tree.node(d.node);
    for (std::size_t r = 0; r < 3; ++r) n.transform[r] = {d.transform.rotation[3 * r], d.transform.rotation[3 * r + 1],
                                                          d.transform.rotation[3 * r + 2], 0.0f};
    n.transform[3] = {d.transform.position[0], d.transform.position[1], d.transform.position[2], 1.0f};
    flipbook_state& b = d.flipbook;
    // The tree is touched only when the frame changes; hiding the old frame first keeps the two
    // from showing together.
    if (b.current != b.shown) {
        if (b.shown != nullptr) tree.hide(b.shown->node, 1);
        if (b.current != nullptr) tree.show(b.current->node, 0);
        b.shown = b.current;
    }
    if (d.fading != 0) {
        n.opacity = d.opacity;
        n.flags |= node_flag::uses_opacity;
        // The hidden flag follows once the fade is over, and nothing here clears it again.
        if (d.faded_out != 0) n.flags |= node_flag::hidden;
    }
}

void dob_frame_step(std::span<const float> car_progress) {
    dob_world_state& w = dob_world();
    if (!w.pools_ready) return;
    start_dob_clock(w);
    fire_progress_points(w, car_progress);
    test_zones(w);

    const auto lock = current_dob_services().lock_game();
    // Actions run before the motions, so a dob launched now takes its first flight step in this
    // frame.
    run_due_actions(w);
    object_tree& tree = dob_scene();
    for (dob* d = w.frame_dobs; d != nullptr; d = d->next) {
        if (d->active != 0 && d->motion != dob_motion::none) run_dob_motion(*d);
        pose_dob_node(*d, tree);
    }
    for (dob* d = w.locked_dobs; d != nullptr; d = d->next) pose_dob_node(*d, tree);
}

}  // namespace tvl
