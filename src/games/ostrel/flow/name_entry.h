#pragma once

#include <cstdint>
#include <string_view>

namespace tvl {

struct name_entry_state;
struct ostrel_flow;

// The characters the wheel picks a high-score name from: '{' deletes the last
// character, '}' ends the entry.
inline constexpr std::string_view name_charset = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?.{}";
inline constexpr std::int16_t name_delete_index = 39;
inline constexpr std::int16_t name_end_index = 40;
inline constexpr std::int64_t name_entry_first_ms = 20000;  // the whole entry's first timer
inline constexpr std::int64_t name_entry_letter_ms = 15000;  // restarted by the first letters

// The entry's starting state: empty name, six timer-restarting letters, the
// highlight on 'M' in the middle of the strip I..Q, the wheel in its middle.
void reset_name_entry(name_entry_state& entry);

// Where the wheel is and what the player did this frame.
struct name_entry_input {
    std::int64_t now_ms = 0;
    std::int16_t steering = 0;       // 1/2048 units
    bool take = false;               // the accelerator's new press or abort
    bool abort = false;
    bool timer_expired = false;
};

enum class name_entry_result : std::uint8_t { none, changed, finished };

// Hysteresis of the shared wheel half-zone (the chooser's, see move_wheel_zone).
using wheel_zone_fn = std::int32_t (*)(void* context, std::int32_t zone, std::int32_t limit);

// One frame of the wheel and the taking of a character: moves the highlight
// and strip, takes the highlighted character when asked (and the wheel is not
// in a live scroll zone) or when the timer expired. `changed` means the name
// changed and the timer restarts when `restart_timer` is set; `finished` that
// the entry ends with the name as it stands.
struct name_entry_step {
    name_entry_result result = name_entry_result::none;
    bool restart_timer = false;
};
name_entry_step step_name_entry(name_entry_state& entry, const name_entry_input& input, wheel_zone_fn zone,
                                void* zone_context);

// The remembered name copied into the entry once: at most 8 characters.
void prefill_name_entry(name_entry_state& entry, bool remember, std::string_view default_name);

// One frame of the name entry while the attract mode runs it: the first
// frame shows the entry screen (attract step 0) on a 20 s timer; a finished
// entry stores the name in the high-score table and hands the attract mode
// its post-race step.
void run_name_entry(ostrel_flow& flow);

}  // namespace tvl
