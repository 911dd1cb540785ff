/*
 * Keeps a fixed pool of sound emitters and derives level, pan and pitch for each from its place
 * relative to the listener. add claims a slot and measures the distance; update refreshes the
 * position, has mix_of compute the mix, and passes it to the engine services for kind 0 or to a
 * pooled sound call for the rest. Each slot index sits in either free_ or active_, and release
 * moves it back. The listener must be current before add or update, since distances are taken from
 * it.
 */
#include "audio/vennix/positional_sounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/vennix/cue_tables.h"
#include "audio/vennix/engine_sound_services.h"
#include "audio/vennix/sound_call_pool.h"
#include "runtime/game_clock.h"

namespace tvl {

namespace {

constexpr float centred_squared = 225.0f;   // within 15 units: no spread
constexpr float spread_squared = 4000.0f;   // full spread from here
constexpr float doppler_speed_limit = 200.0f;
constexpr float sound_speed = 1130.0f;

// A larger weight sorts later: an engine at squared distance 100 counts as 300 and falls behind a
// kind 2 emitter at 250.
float weighted_distance(const positional_sound& e) {
    const float weight = e.kind == 0 ? 3.0f : e.kind == 1 ? 2.0f : 1.0f;
    return e.distance_squared * weight;
}

}  // namespace

void sort_emitters_by_priority(std::span<positional_sound*> emitters) {
    // Stable, so emitters at equal weighted distance keep the order the caller gave them.
    std::stable_sort(emitters.begin(), emitters.end(),
                     [](const positional_sound* a, const positional_sound* b) { return weighted_distance(*a) < weighted_distance(*b); });
}

positional_sounds::positional_sounds(sound_call_pool& calls, game_clock& clock) : calls_(calls), clock_(clock) {
    free_.reserve(positional_sound_count);
    active_.reserve(positional_sound_count);
    reset();
}

// Forgets the handles without stopping their calls, so calls that should end must be stopped
// beforehand.
void positional_sounds::reset() {
    free_.clear();
    active_.clear();
    for (std::size_t i = 0; i < positional_sound_count; ++i) {
        emitters_[i] = positional_sound{};
        free_.push_back(static_cast<std::uint8_t>(i));
    }
}

// The index comes from pointer arithmetic, so the emitter must be an element of emitters_. Its
// entry leaves active_, which shifts the indices a caller may be walking through active_indices;
// the list from active() is a copy and stays intact. The freed slot is the next one reused.
void positional_sounds::release(positional_sound& emitter) {
    const auto index = static_cast<std::uint8_t>(&emitter - emitters_.data());
    std::erase(active_, index);
    emitter = positional_sound{};
    free_.insert(free_.begin(), index);
}

std::vector<positional_sound*> positional_sounds::active() {
    std::vector<positional_sound*> out;
    for (std::uint8_t i : active_) out.push_back(&emitters_[i]);
    return out;
}

void positional_sounds::refresh_position(positional_sound& e) {
    e.active = true;
    // Without a callback the source never ends and stays at the position it was given.
    if (e.position_of) e.active = e.position_of(e.position);
    const float dx = e.position[0] - listener.x;
    const float dy = e.position[1] - listener.y;
    const float dz = e.position[2] - listener.z;
    e.distance_squared = dx * dx + dy * dy + dz * dz;
}

std::uint32_t positional_sounds::add(std::uint32_t kind, std::int32_t cue, std::uint32_t priority,
                                     emitter_position position_of, std::array<float, 3> start, float doppler_scale,
                                     float volume_scale, float near_radius, float far_radius) {
    if (accepts_emitters && !accepts_emitters()) return 0;
    if (free_.empty()) return 0;
    const std::uint8_t index = free_.front();
    free_.erase(free_.begin());
    active_.insert(active_.begin(), index);
    positional_sound& e = emitters_[index];
    e = positional_sound{};
    e.in_use = true;
    e.kind = kind;
    e.doppler_scale = doppler_scale;
    e.volume_scale = volume_scale;
    e.cue = cue;
    e.priority = priority;
    e.near_squared = near_radius * near_radius;
    e.far_squared = far_radius * far_radius;
    e.position_of = std::move(position_of);
    e.position = start;
    e.engine = kind == 0;
    refresh_position(e);
    // Starting the previous distance at the current one keeps a new emitter from showing a false
    // jump in speed.
    e.previous_distance_squared = e.distance_squared;
    e.previous_distance = std::sqrt(e.distance_squared);
    e.last_update_ms = clock_.now_ms.load();
    e.elapsed_ms = 1;

    // The slot is already claimed at this point, so a rejected emitter has to go back through
    // release. Kinds 0 and 1 are kept even when out of range.
    if (kind >= 2 && kind <= 4 && (!e.active || e.distance_squared > e.far_squared)) {
        release(e);
        return 0;
    }
    const bool looping = cue >= 0 && cue_loops(static_cast<std::uint32_t>(cue));
    if (kind == 4 || ((kind == 2 || kind == 3) && looping)) {
        // Sets the low four bits and keeps the rest, so 0x23 becomes 0x2F. This must precede
        // update, which passes the priority on when it starts the call.
        e.priority = (e.priority & ~0xFu) | 15u;
        update(e);
    }
    return e.handle;
}

emitter_mix positional_sounds::mix_of(positional_sound& e, bool call_exists) {
    emitter_mix mix;
    if (e.doppler_scale != 0.0f) {
        const float a = std::sqrt(e.distance_squared);
        // With no call running, the speed is measured from the last update's distance.
        if (!call_exists) e.previous_distance = std::sqrt(e.previous_distance_squared);
        float v = 0.0f;
        if (e.elapsed_ms > 0) {
            v = (a - e.previous_distance) / (static_cast<float>(e.elapsed_ms) * 0.001f);
        } else if (a != e.previous_distance) {
            // No time has passed, so a change in distance counts as the fastest allowed speed in
            // that direction.
            v = a > e.previous_distance ? doppler_speed_limit : -doppler_speed_limit;
        }
        v = std::clamp(v, -doppler_speed_limit, doppler_speed_limit);
        // Moving away lowers the pitch: 100 to 101 units in 16 ms is 62.5 units a second, giving 1
        // - 62.5 / 1130 = 0.945 at scale 1.
        mix.doppler = 1.0f + v * (-1.0f / sound_speed) * e.doppler_scale;
        e.previous_distance = a;
    }

    const float r2 = e.distance_squared;
    int g = 0;
    if (r2 <= e.near_squared) {
        g = 255;
    } else if (r2 <= e.far_squared) {
        // Falls linearly with squared distance: radii 10 and 100 at distance 50 give (1 - 2400 /
        // 9900) * 255 = 193. The divisor cannot be 0, as this branch needs a distance above near
        // and not above far.
        g = static_cast<int>((1.0f - (r2 - e.near_squared) / (e.far_squared - e.near_squared)) * 255.0f);
    }
    float t = static_cast<float>(g);
    if (e.volume_scale != 1.0f) t *= e.volume_scale;
    if (e.level_factor != 1.0f) t *= e.level_factor;
    mix.level = static_cast<std::uint8_t>(std::clamp(t, 0.0f, 255.0f));

    float angle = std::atan2(listener.heading_z, listener.heading_x) -
                  std::atan2(e.position[2] - listener.z, e.position[0] - listener.x);
    while (angle > std::numbers::pi_v<float>) angle -= 2.0f * std::numbers::pi_v<float>;
    while (angle < -std::numbers::pi_v<float>) angle += 2.0f * std::numbers::pi_v<float>;
    // Spread pulls the pan towards the middle for close sources: squared distance 2225 gives 2000
    // / 4000 = 0.5.
    const float spread = r2 < centred_squared ? 0.0f : r2 < spread_squared ? std::min((r2 - centred_squared) / spread_squared, 1.0f) : 1.0f;
    mix.left_right = static_cast<std::uint8_t>(std::clamp((std::sin(angle) * spread * 0.5f + 0.5f) * 255.0f, 0.0f, 255.0f));
    // A source straight ahead at full spread gives 0 and one behind gives 255. With no spread the
    // pans are 127 and 128, the defaults of emitter_mix.
    mix.front_back = static_cast<std::uint8_t>(
        255 - static_cast<int>(std::clamp((std::cos(angle) * spread * 0.5f + 0.5f) * 255.0f, 0.0f, 255.0f)));
    return mix;
}

std::uint32_t positional_sounds::update(positional_sound& e) {
    sound_call* call = calls_.find(e.handle);
    if (call) calls_.touch(*call);
    // Saved before refresh_position overwrites it, since mix_of may need the old distance.
    e.previous_distance_squared = e.distance_squared;
    refresh_position(e);
    e.last_update_ms = clock_.now_ms.load();
    const emitter_mix mix = mix_of(e, call != nullptr);

    if (e.kind == 0) {
        if (engines) engines->update_engine_emitter(e.cue, mix.level, mix.doppler, mix.left_right, mix.front_back, e.elapsed_ms);
        return e.handle;
    }
    if (call) {
        calls_.update(*call, mix.level, mix.level, mix.left_right, mix.front_back, mix.doppler);
        // The call's update takes no priority, so it is written separately.
        call->priority = static_cast<std::uint8_t>(e.priority);
    } else if (e.handle == 0) {
        // Only an emitter without a handle starts a call. Once a call has finished, the old handle
        // remains and keeps a one-shot from starting again; a start that returned 0 is tried again
        // at the next update.
        e.handle = calls_.start_sound_call(e.cue, mix.level, mix.level, mix.left_right, mix.front_back,
                                           static_cast<std::uint8_t>(e.priority), mix.doppler);
    }
    return e.handle;
}

}  // namespace tvl
