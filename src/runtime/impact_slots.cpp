#include "runtime/impact_slots.h"

#include <cmath>

#include "runtime/vector_ops.h"

namespace tvl {

namespace {

constexpr float impact_floor = 5000.0f;
constexpr std::int64_t latch_delay_ms = 101;
constexpr std::int64_t release_delay_ms = 501;

bool non_zero(const vector3& v) { return v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f; }

}  // namespace

void record_impact(impact_slot& s, const vector3& u, std::int64_t now_ms) {
    const bool present = non_zero(u);
    // A slot the sound code has taken (time kept, nothing held) re-arms only
    // once the contact has been gone for a while, so one long contact is one
    // hit and the next contact is heard again.
    const bool taken = !s.latched && s.time_ms != 0 && s.magnitude == 0.0f;
    if (s.latched || taken) {
        if (present) {
            s.time_ms = now_ms;
        } else if (s.time_ms != 0 && now_ms - s.time_ms >= release_delay_ms) {
            s.time_ms = 0;
        }
        return;
    }
    if (present) {
        const float magnitude = length(u);
        if (magnitude > impact_floor && magnitude > s.magnitude) {
            s.magnitude = magnitude;
            s.vector = u;
            s.time_ms = now_ms;
        }
    }
    if (s.time_ms != 0 && now_ms - s.time_ms >= latch_delay_ms) {
        s.latched = 1;
        s.time_ms = now_ms;
    }
}

void take_impact(impact_slot& s) {
    s.latched = 0;
    s.magnitude = 0.0f;
    s.vector = {};
}

}  // namespace tvl
