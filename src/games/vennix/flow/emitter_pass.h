#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/game_math.h"

namespace tvl {

struct collision_instance;
class positional_sounds;
class sound_call_pool;
class vennix_sound_calls;

// At most this many emitters hold voices; the pass's lists are fixed arrays
// of 64 (it allocates nothing).
inline constexpr std::size_t audible_emitter_limit = 8;

// The first zone whose box holds `point` and how deep inside it lies (the
// distance to its nearest face); null when none does.
const collision_instance* sound_zone_at(std::span<const collision_instance* const> zones, const vector3& point,
                                        float* depth);

// The emitters' pass of a race frame: each emitter's audibility from its
// source, its distance from the listener and its sound zone (an emitter in a
// zone is heard only from inside that zone, at the listener's depth x 0.1);
// the nearest 8 by weighted distance keep their voices and are updated
// nearest first with falling priority ranks; emitters heard last frame and
// silent now give their voices back (an engine through its voice slot,
// others by a stop call), and ended cue emitters leave the list.
void run_emitter_pass(positional_sounds& emitters, sound_call_pool& calls, vennix_sound_calls& race_calls,
                      std::span<const collision_instance* const> zones, std::int64_t now_ms);

}  // namespace tvl
