/*
 * Decides each race frame which positional sounds are heard, and hands the few voices to the best
 * ranked. One walk over the active emitters refreshes distance, zone and audibility while noting
 * who was heard before; then the candidates are sorted and cut to the limit. Voices of emitters
 * that fell silent are given back before the kept ones are updated. The audible flag carries the
 * result from one frame to the next.
 */
#include "games/vennix/flow/emitter_pass.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "audio/vennix/positional_sounds.h"
#include "audio/vennix/sound_call_pool.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "runtime/road/collision_instance.h"
#include "runtime/road/collision_queries.h"

namespace tvl {

namespace {

constexpr std::size_t pass_list_size = 64;
// The listener's depth reaches full level at 10 units inside the zone.
constexpr float zone_depth_scale = 0.1f;
// Emitters of these kinds end when they fall silent; the others belong to
// their sources.
constexpr std::uint32_t first_ending_kind = 2;
constexpr std::uint32_t last_ending_kind = 4;
constexpr std::uint32_t always_heard_kind = 3;
constexpr std::uint32_t engine_kind = 0;

float squared_distance(const std::array<float, 3>& p, const sound_listener& l) {
    const float dx = p[0] - l.x;
    const float dy = p[1] - l.y;
    const float dz = p[2] - l.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

const collision_instance* sound_zone_at(std::span<const collision_instance* const> zones, const vector3& point,
                                        float* depth) {
    for (const collision_instance* zone : zones) {
        if (zone == nullptr) continue;
        vector3 local{};
        if (!test_box_contact(*zone, point, 0.0f, local, nullptr, nullptr)) continue;
        if (depth) {
            // On each axis the half extent less the offset from the centre is the distance to the
            // nearer face, and the smallest of the three wins. Half extents 10, 5, 20 with offsets
            // 4, 3, 0 give 6, 2, 20, so the depth is 2.
            float nearest = zone->half_extents[0] - std::fabs(local[0] - zone->centre_offset[0]);
            for (std::size_t i = 1; i < 3; ++i)
                nearest = std::min(nearest, zone->half_extents[i] - std::fabs(local[i] - zone->centre_offset[i]));
            *depth = nearest;
        }
        return zone;
    }
    return nullptr;
}

void run_emitter_pass(positional_sounds& emitters, sound_call_pool& calls, vennix_sound_calls& race_calls,
                      std::span<const collision_instance* const> zones, std::int64_t now) {
    const sound_listener& listener = emitters.listener;
    // Stays 0 when no zone holds the listener, as sound_zone_at writes the depth only on a hit.
    float listener_depth = 0.0f;
    const collision_instance* listener_zone =
        sound_zone_at(zones, {listener.x, listener.y, listener.z}, &listener_depth);
    const float listener_factor = std::clamp(listener_depth * zone_depth_scale, 0.0f, 1.0f);

    std::array<positional_sound*, pass_list_size> heard_before{};
    std::size_t heard_before_count = 0;
    std::array<positional_sound*, pass_list_size> candidates{};
    std::size_t candidate_count = 0;

    for (const std::uint8_t index : emitters.active_indices()) {
        positional_sound& e = emitters.at(index);
        // Must read the flag before this frame's result overwrites it below, or the release loop
        // would miss emitters that fall silent now.
        if (e.audible && heard_before_count < pass_list_size) heard_before[heard_before_count++] = &e;
        // An always-heard emitter skips the position_of call; one without that callback counts as
        // present.
        bool audible = e.kind == always_heard_kind || !e.position_of || e.position_of(e.position);
        e.previous_distance_squared = e.distance_squared;
        e.distance_squared = squared_distance(e.position, listener);
        e.elapsed_ms = now - e.last_update_ms;
        e.last_update_ms = now;
        if (audible && e.distance_squared > e.far_squared) audible = false;
        if (audible) {
            // The zone is looked up once, the first time the emitter is within range, and kept
            // while zone_cached stays set, even if the emitter moves.
            if (!e.zone_cached) {
                e.zone = sound_zone_at(zones, e.position, nullptr);
                e.zone_cached = true;
            }
            e.level_factor = 1.0f;
            // An emitter outside all zones keeps the full factor wherever the listener stands.
            if (e.zone != nullptr) {
                if (e.zone == listener_zone) {
                    e.level_factor = listener_factor;
                } else {
                    audible = false;
                }
            }
        }
        e.audible = audible;
        if (audible && candidate_count < pass_list_size) candidates[candidate_count++] = &e;
    }

    const std::span<positional_sound*> ranked(candidates.data(), candidate_count);
    // Ranking needs the distances written in the walk above, so it cannot run earlier.
    sort_emitters_by_priority(ranked);
    for (std::size_t i = audible_emitter_limit; i < candidate_count; ++i) candidates[i]->audible = false;

    for (std::size_t i = 0; i < heard_before_count; ++i) {
        positional_sound& e = *heard_before[i];
        if (e.kind == engine_kind) {
            if (!e.audible) race_calls.stop_sound_slot(e.cue);
            continue;
        }
        sound_call* call = calls.find(e.handle);
        if (call) calls.touch(*call);
        if (e.audible) continue;
        if (call) calls.release(*call, true);
        e.handle = 0;
        e.audible = false;
        // Ended emitters leave only now, after the walk over active_indices is done, so the list
        // does not change under that loop.
        if (e.kind >= first_ending_kind && e.kind <= last_ending_kind) emitters.release(e);
    }

    const std::size_t kept = std::min(candidate_count, audible_emitter_limit);
    for (std::size_t rank = 0; rank < kept; ++rank) {
        positional_sound& e = *candidates[rank];
        if (!e.audible) continue;
        // The low four bits hold the rank and the upper bits are kept. With 8 kept emitters the
        // first gets 7 and the last 0; with 3 they get 2, 1 and 0.
        e.priority = (e.priority & ~0xFu) | static_cast<std::uint32_t>(kept - 1 - rank);
        emitters.update(e);
    }
}

}  // namespace tvl
