#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/game_math.h"

// The records of the second game's dynamic world objects ("dobs") and of
// what hangs off them: trigger zones, trigger actions, flip-book frames,
// progress points and the timed action queue. Plain data in fixed pools
// (dob_pools.h); every field is zero after a pool reset.

namespace tvl {

inline constexpr std::size_t dob_name_size = 20;
using dob_name = std::array<char, dob_name_size>;

// Names are NUL-padded and need no terminator when all 20 bytes are used.
inline std::string_view name_of(const dob_name& name) {
    std::size_t n = 0;
    while (n < name.size() && name[n] != '\0') ++n;
    return {name.data(), n};
}
// The first 20 characters of `text`, NUL-padded.
inline dob_name make_dob_name(std::string_view text) {
    dob_name out{};
    for (std::size_t i = 0; i < out.size() && i < text.size(); ++i) out[i] = text[i];
    return out;
}

// The axes a transform is in: the object tree's, the collision queries',
// or those of the dobs file (the object tree's with y and z swapped).
enum class dob_axes : std::int32_t { world = 0, collision = 1, file = 2 };

namespace dob_transform_flag {
inline constexpr std::uint32_t identity = 1u << 0;     // the rotation is the identity
inline constexpr std::uint32_t scaled = 1u << 1;       // the rows were scaled: scale fields valid
inline constexpr std::uint32_t node_scaled = 1u << 2;  // the node carries the scale; extents include it
}  // namespace dob_transform_flag

// Rotation rows (each the object's own axis in the outer axes), place and
// box of a dob.
struct dob_transform {
    matrix3 rotation{};
    vector3 position{};
    vector3 half_extents{};
    vector3 centre_offset{};  // box centre relative to the position, in the dob's own axes
    vector3 scale{};
    vector3 inverse_scale{};
    std::uint32_t flags = 0;
    dob_axes axes = dob_axes::world;

    vector3 row(std::size_t r) const { return {rotation[3 * r], rotation[3 * r + 1], rotation[3 * r + 2]}; }
    void set_row(std::size_t r, const vector3& v) {
        rotation[3 * r] = v[0];
        rotation[3 * r + 1] = v[1];
        rotation[3 * r + 2] = v[2];
    }
    bool identity() const { return (flags & dob_transform_flag::identity) != 0; }
    // Scaled rows with the scale kept apart from the extents (the node does
    // not carry it): points are taken into the box by the inverse scale.
    bool scaled() const {
        return (flags & (dob_transform_flag::scaled | dob_transform_flag::node_scaled)) == dob_transform_flag::scaled;
    }
};

enum class dob_motion : std::uint8_t { none, follow, spin, flight, flipbook };
enum class dob_shape : std::int32_t { box = 0, sphere = 1, point = 2 };

namespace dob_response {
inline constexpr std::int32_t normal = 0;
inline constexpr std::int32_t struck = 1;  // fires at once, as a bounce does
inline constexpr std::int32_t no_delay = 2;  // coin or progress target: no minimum delay, not reported
}  // namespace dob_response

inline constexpr std::int32_t no_dob_sound = -20;

// Sliding (follow) and turning (spin) dobs; times in 10-microsecond ticks,
// speeds in units (or radians) per tick.
struct ramp_motion {
    float speed = 0;
    float distance = 0;
    float ramp_distance = 0;
    float acceleration = 0;
    std::uint64_t elapsed = 0;  // into the current phase
    std::uint64_t ramp_time = 0;
    std::uint64_t cruise_time = 0;  // the loop period of states 0 and 1
    std::int32_t state = 0;         // 0-7, see motion_value
    std::int32_t segment_count = 0;  // 0: no segments
    float segment_pause = 0;         // ticks
    std::int32_t segment = 0;        // 1-based
    vector3 base{};                  // follow: where the value counts from
    float angle = 0;                 // spin: the angle turned so far
    std::uint8_t axis = 0;           // the rotation row it moves along or turns about
};

// A struck dob flying off: units per millisecond, radians per millisecond
// about rows 0, 1 and 2.
struct flight_state {
    vector3 velocity{};
    std::array<float, 3> spin_rate{};
    float launch_height = 0;
    std::int64_t launch_time = 0;
};

struct flipbook_frame;

struct flipbook_state {
    std::int64_t period = 0;  // ticks; 0 shows a still frame
    std::uint8_t loop = 0;
    std::int64_t next_frame_time = 0;
    flipbook_frame* current = nullptr;
    flipbook_frame* first = nullptr;
    // The frame whose node the scene shows; the race frame brings it to
    // `current` (the motion never touches the scene).
    flipbook_frame* shown = nullptr;
};

struct dob {
    dob* next = nullptr;  // frame_dobs or locked_dobs
    dob** prev = nullptr;
    dob_name name{};
    std::uint8_t active = 0;
    std::uint8_t stop_at_end = 0;
    std::int64_t last_update = 0;  // dob clock of the previous motion step; 0: the next is the first
    std::int32_t node = 0;         // object tree index; -1 when none (set when the dob is made)
    dob_transform transform;
    float reach_squared = 0;
    dob_shape shape = dob_shape::box;
    std::int32_t collision = 0;  // 0 none, else the surface kind
    std::int32_t response = 0;   // dob_response
    dob_motion motion = dob_motion::none;
    ramp_motion ramp;
    flight_state flight;
    flipbook_state flipbook;
    std::int32_t end_sound = 0;  // sound code at a segment's end; no_dob_sound for none
    // What a flight's fade asks of the node; the race frame applies it.
    std::uint8_t fading = 0;
    std::uint8_t opacity = 0;
    std::uint8_t faded_out = 0;
};

struct trigger_action {
    trigger_action* next = nullptr;
    trigger_action** prev = nullptr;
    std::int64_t delay = 0;  // ticks
    std::int32_t kind = 0;   // zones: 1 enter, 2 inside, -1 exit; 1 in the lap and progress lists
    std::uint16_t counter = 0;  // index into trigger_counters; no_counter for none
    std::uint8_t code = 0;      // dob_action_table
    std::uint16_t target = 0;   // dob index
    std::int32_t argument = 0;
};

inline constexpr std::uint16_t no_counter = 768;

struct trigger_zone {
    trigger_zone* next = nullptr;
    trigger_zone** prev = nullptr;
    dob_name name{};
    dob* target = nullptr;  // the dob of that name, resolved at the end of the load
    std::uint8_t enabled = 0;
    trigger_action* actions = nullptr;
    std::int32_t state = 0;  // 0 outside, 1 entered this frame, 2 inside, -1 left this frame
};

struct queued_action {
    queued_action* next = nullptr;
    queued_action** prev = nullptr;
    std::int64_t due = 0;
    std::uint8_t car = 0;
    std::uint16_t counter = 0;
    std::uint8_t code = 0;
    std::uint16_t target = 0;
    std::int32_t argument = 0;
};

struct progress_point {
    progress_point* next = nullptr;
    progress_point** prev = nullptr;
    float progress = 0;
    trigger_action* actions = nullptr;
};

struct flipbook_frame {
    flipbook_frame* next = nullptr;
    flipbook_frame** prev = nullptr;
    std::int32_t node = 0;
};

}  // namespace tvl
