#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "games/vennix/players/player_record.h"

namespace tvl {

struct vennix_flow;
struct vennix_frame_inputs;
class vennix_sound_layer;
struct vennix_station_status;

// What the front end edits from the keypad and the ring.
namespace entry_mode {
inline constexpr std::int32_t name = 0;
inline constexpr std::int32_t number = 2;
}  // namespace entry_mode

// --- Sounds through the cue layer (nothing while the game's sound is off) ---
void play_cue(vennix_flow& flow, std::int32_t cue);
void request_cue(vennix_flow& flow, std::int32_t cue);
void play_cue_default(vennix_flow& flow, std::int32_t cue);
// The looping keypad tone: refreshed at full level, or started.
void refresh_keypad_tone(vennix_flow& flow);
// A running keypad tone released with a stop.
void stop_keypad_tone(vennix_flow& flow);

// --- The player ---
// The record being edited: the signed-in player's or the guest's.
player_record* current_record(vennix_flow& flow);
bool is_guest(const vennix_flow& flow);
// The HUD name record: the record's name, or empty.
void set_hud_name(vennix_flow& flow, std::string_view name);
// Profiles saved, nobody signed in, the guest zeroed and current, no HUD name.
void sign_out_to_guest(vennix_flow& flow);
// A name that is "." or the placeholder "@#&%".
bool is_placeholder_name(std::string_view name);
// The remembered PIN follows a typed number when remembering is on.
void remember_pin(vennix_flow& flow, const player_number& number);

// --- Timer ---
// The 5000 ms more an entry gets while at most 14000 ms are left, within
// 120000 ms of the selection's start.
void extend_entry_timer(vennix_flow& flow);

// --- Keypad editing ---
void keypad_append_char(vennix_flow& flow, char c);
void keypad_delete_char(vennix_flow& flow);
// A digit chosen on the ring beeps as a typed one.
void push_keypad_code(vennix_flow& flow, char c);
// The current player's number, digits masked with "-" when `mask` is set.
std::array<char, 12> format_masked_number(vennix_flow& flow, bool mask);

// --- Sign-in ---
bool handle_keypad_sign_in(vennix_flow& flow);
void run_sign_in_keypad_step(vennix_flow& flow);
void begin_keypad_sign_in(vennix_flow& flow);

// --- Options and link ---
void handle_view_buttons(vennix_flow& flow, const vennix_frame_inputs& inputs);
void apply_track_preferences(vennix_flow& flow, std::uint32_t word);
std::int32_t linked_track_choice(vennix_flow& flow);
void track_hint_cue(vennix_flow& flow);
// Every car type's paint job advanced `steps` times, wrapping at its paint
// count; a type without paint jobs keeps paint 0.
void advance_car_paints(vennix_flow& flow, unsigned steps);
// Bits of a station record's flags set or cleared.
void set_station_flag(vennix_station_status& station, std::uint16_t mask, bool on);
// The race options written to station 0's record.
void mirror_race_options(vennix_flow& flow);
// The wheel's position over its usable range, 0..3768.32.
float wheel_position(std::int16_t steering);
// The wheel's item among n, 0..n-1.
std::int32_t wheel_item(std::int16_t steering, std::int32_t n);

}  // namespace tvl
