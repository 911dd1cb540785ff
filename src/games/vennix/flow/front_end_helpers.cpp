/*
 * Carries out the front end's shared actions: playing cues, editing the typed name or number,
 * signing players in, applying race options and choosing with the view buttons or wheel. Most
 * functions work on flow.state.front and the current player record, and copy what other cabinets
 * must see into this cabinet's link record. Keypad sign-in runs through run_sign_in_keypad_step,
 * which lets handle_keypad_sign_in edit the guest's number and then either accepts the found
 * profile or opens a new one. Sound calls go through one helper that holds the game lock.
 */
#include "games/vennix/flow/front_end_helpers.h"

#include <algorithm>
#include <cstring>

#include "audio/vennix/vennix_sound_layer.h"
#include "base/vennix_settings.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/players/player_data.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int64_t entry_extension_window_ms = 120000;
constexpr std::int64_t entry_extendable_ms = 14000;
constexpr std::int64_t entry_extension_ms = 5000;
constexpr std::int64_t race_sign_in_ms = 30000;
constexpr std::int64_t number_entry_ms = 89999;
constexpr std::int32_t max_sign_in_attempts = 3;
// One byte less than the field, so the closing zero has room. The number's limit below follows the
// same rule.
constexpr std::size_t name_chars = player_record::name_bytes - 1;
constexpr std::size_t number_chars = player_record::number_bytes - 1;
// Shifts the wheel's range from -1884..1884 to 0.16..3768.16, so positions within the range are
// never negative.
constexpr float wheel_offset = 1884.16f;
constexpr std::int64_t hint_interval_ms = 5000;
constexpr std::int64_t hint_min_left_ms = 3000;
constexpr std::uint8_t placeholder[] = {0x40, 0x23, 0x26, 0x25};

// The one is widened to 64 bits first, as shifting a plain int by 31 or more would not give the
// wanted mask.
std::uint64_t control_bit(std::uint32_t n) { return std::uint64_t{1} << n; }

// Controls of the front end (bits of the masks).
constexpr std::uint32_t first_pad_key = 20;
constexpr std::uint32_t last_pad_key = 31;

// Station flag bits.

std::uint16_t state_of(const vennix_flow& flow) { return current_state(flow); }

// Runs f with the game lock held for the whole call, so a call pointer found inside must not be
// kept after it. Without a sound layer f is not run and the request is simply lost.
template <typename F>
void with_layer(vennix_flow& flow, F&& f) {
    const auto lock = flow.services->lock_game();
    if (vennix_sound_layer* layer = flow.services->sound_layer()) f(*layer);
}

// The edited field of the record: its offset and the characters it holds.
struct field_span {
    std::size_t offset = 0;
    std::size_t chars = 0;
};

// Modes other than name and number have no field, which makes the append and delete functions do
// nothing.
std::optional<field_span> edited_field(std::int32_t mode) {
    if (mode == entry_mode::name) return field_span{player_record::name_offset, name_chars};
    if (mode == entry_mode::number) return field_span{player_record::number_offset, number_chars};
    return std::nullopt;
}

// Stops at the first zero or at the field's limit, so a field without a closing zero is not read
// past its characters.
std::size_t field_length(const player_record& r, field_span f) {
    std::size_t n = 0;
    while (n < f.chars && r.bytes[f.offset + n] != 0) ++n;
    return n;
}

// Clears the closing zero's byte as well, hence one more than the character count.
void clear_field(player_record& r, field_span f) {
    std::fill_n(r.bytes.begin() + static_cast<std::ptrdiff_t>(f.offset), f.chars + 1, std::uint8_t{0});
}

void copy_name_to_hud(vennix_flow& flow) {
    const player_record* r = current_record(flow);
    set_hud_name(flow, r ? r->name() : std::string_view{});
}

bool in_states(std::uint16_t state, std::initializer_list<std::uint16_t> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// Publishes the paint of the chosen car; an index above 11 is read as 11 to stay within the paint
// table. Call it after changing car_paints, since the link record holds its own copy.
void follow_paint(vennix_flow& flow) {
    vennix_station_status& own = flow.link->own_record();
    const std::size_t car = std::min<std::size_t>(own.chosen_car.load(), 11);
    own.paint = flow.state.front.car_paints[car];
}

}  // namespace

// Moves every car type on by the same number of steps, each wrapping at its own limit: paint 2
// plus 3 steps with a limit of 4 gives 1. The link record is not touched, so the caller follows
// with follow_paint.
void advance_car_paints(vennix_flow& flow, unsigned steps) {
    front_end_memory& fe = flow.state.front;
    for (std::size_t k = 0; k < fe.car_paints.size(); ++k) {
        const std::int32_t limit = flow.front->car_level_limit(1, static_cast<std::int32_t>(k));
        // A type without paint jobs keeps paint 0.
        if (limit <= 0) continue;
        fe.car_paints[k] = static_cast<std::uint8_t>((fe.car_paints[k] + steps) % static_cast<unsigned>(limit));
    }
}

// Flags outside the mask keep their value.
void set_station_flag(vennix_station_status& s, std::uint16_t mask, bool on) {
    const std::uint16_t f = s.flags.load();
    s.flags = static_cast<std::uint16_t>(on ? (f | mask) : (f & ~mask));
}

void play_cue(vennix_flow& flow, std::int32_t cue) {
    with_layer(flow, [&](vennix_sound_layer& l) { l.calls.play_sound_cue(cue, 0); });
}

void request_cue(vennix_flow& flow, std::int32_t cue) {
    with_layer(flow, [&](vennix_sound_layer& l) { l.calls.request_sound_cue(cue); });
}

void play_cue_default(vennix_flow& flow, std::int32_t cue) {
    with_layer(flow, [&](vennix_sound_layer& l) { l.calls.play_sound_cue_default(cue); });
}

// Brings a tone that is still found back to full volume, and starts a new one only when the handle
// finds no call, so two looping tones do not pile up.
void refresh_keypad_tone(vennix_flow& flow) {
    with_layer(flow, [&](vennix_sound_layer& l) {
        frame_sound_state& s = flow.state.sound;
        if (sound_call* call = l.calls.find(s.keypad_tone)) {
            l.calls.touch(*call);
            l.calls.set_volume(*call, 255, 255);
            return;
        }
        start_keypad_tone(s, l, flow.now_ms);
    });
}

void stop_keypad_tone(vennix_flow& flow) {
    frame_sound_state& s = flow.state.sound;
    if (s.keypad_tone == 0) return;
    with_layer(flow, [&](vennix_sound_layer& l) {
        if (sound_call* call = l.calls.find(s.keypad_tone)) l.calls.release(*call, true);
    });
    // Cleared whether or not a call was found, so the frame's fade no longer looks for it.
    s.keypad_tone = 0;
}

// Null when there is no player data. The record belongs to the player table, and signing in or out
// can change which one is current, so fetch it again after such a call.
player_record* current_record(vennix_flow& flow) {
    if (flow.players == nullptr) return nullptr;
    return flow.players->players.current;
}

// Also true without player data, so a true result alone does not mean that there is a guest record
// to write to.
bool is_guest(const vennix_flow& flow) {
    return flow.players == nullptr || flow.players->players.current == &flow.players->players.guest;
}

void set_hud_name(vennix_flow& flow, std::string_view name) {
    auto& hud = flow.state.front.hud_name;
    // Filling with zeros first and copying at most size - 1 characters keeps the name terminated;
    // a longer one is cut.
    hud.fill('\0');
    std::copy_n(name.begin(), std::min(name.size(), hud.size() - 1), hud.begin());
}

// Reloads the profiles, then blanks the guest record and makes it current. Digits typed as a guest
// are lost here, so a caller that needs them copies them first.
void sign_out_to_guest(vennix_flow& flow) {
    if (flow.players != nullptr) {
        player_table& t = flow.players->players;
        flow.players->load_and_verify_player_profiles();
        t.kind = sign_in_none;
        t.guest = player_record{};
        t.current = &t.guest;
    }
    set_hud_name(flow, {});
}

bool is_placeholder_name(std::string_view name) {
    return name == "." || (name.size() == 4 && std::memcmp(name.data(), placeholder, 4) == 0);
}

void remember_pin(vennix_flow& flow, const player_number& number) {
    vennix_settings* settings = flow.services->settings();
    if (settings == nullptr || !settings->remember_last_player_profile) return;
    auto& pin = settings->last_player_profile_pin;
    // The stored PIN is the number's first ten characters, zero-terminated.
    std::array<char, std::tuple_size_v<std::remove_reference_t<decltype(pin)>>> next{};
    // Stops one short of the array's end, so the last character stays zero whatever the number's
    // length.
    for (std::size_t i = 0; i + 1 < next.size() && i < number.size() && number[i] != 0; ++i)
        next[i] = static_cast<char>(number[i]);
    // The setting is written only when the value differs.
    if (next != pin) pin = next;
}

// Adds 5 s when 14 s or less remain, and only within the first two minutes of the selection. With
// 10 s left the timer becomes 15 s, with 15 s left it stays, so extensions never take it beyond 19
// s.
void extend_entry_timer(vennix_flow& flow) {
    if (flow.now_ms - flow.state.selection.start_ms > entry_extension_window_ms) return;
    const std::int64_t left = state_time_left(flow);
    if (left <= entry_extendable_ms) set_state_timer(flow, left + entry_extension_ms);
}

void keypad_append_char(vennix_flow& flow, char c) {
    const auto field = edited_field(flow.state.front.entry_mode);
    player_record* r = current_record(flow);
    if (!field || c == 0 || r == nullptr) return;
    stop_keypad_tone(flow);
    std::size_t n = field_length(*r, *field);
    auto* at = r->bytes.data() + field->offset;
    // A full number that starts with 1 gives up that digit: the rest moves down one place and the
    // new digit goes at the end. A full number with another first digit ignores the key.
    if (flow.state.front.entry_mode == entry_mode::number && n == number_chars && at[0] == '1') {
        std::memmove(at, at + 1, n - 1);
        at[--n] = 0;
    }
    if (n < field->chars) {
        at[n] = static_cast<std::uint8_t>(c);
        // At most index field->chars, the byte kept for the closing zero.
        at[n + 1] = 0;
    }
    // Only the name is shown on the HUD, so editing a number leaves it alone.
    if (flow.state.front.entry_mode == entry_mode::name) copy_name_to_hud(flow);
}

void keypad_delete_char(vennix_flow& flow) {
    const auto field = edited_field(flow.state.front.entry_mode);
    player_record* r = current_record(flow);
    if (!field || r == nullptr) return;
    const std::size_t n = field_length(*r, *field);
    // An empty field must return here, or the index below would fall before the field's start.
    if (n == 0) return;
    r->bytes[field->offset + n - 1] = 0;
    if (flow.state.front.entry_mode == entry_mode::name) copy_name_to_hud(flow);
}

// Translates a character into the key code of the keypad state and hands it to the overload taking
// that state. Characters other than digits, star and hash are ignored.
void push_keypad_code(vennix_flow& flow, char c) {
    if (c >= '0' && c <= '9') {
        push_keypad_code(flow.state.keypad, static_cast<std::uint8_t>(c - '0'));
    } else if (c == '*') {
        push_keypad_code(flow.state.keypad, keypad_star);
    } else if (c == '#') {
        push_keypad_code(flow.state.keypad, keypad_hash);
    }
}

std::array<char, 12> format_masked_number(vennix_flow& flow, bool mask) {
    std::array<char, 12> out{};
    const player_record* r = current_record(flow);
    if (r == nullptr) return out;
    for (std::size_t i = 0; i < player_record::number_bytes; ++i) {
        const char c = static_cast<char>(r->bytes[player_record::number_offset + i]);
        // Replaces every character up to '9' by a dash and keeps later ones, so 555A shows as
        // ---A. Zero bytes stay, which keeps the length right.
        out[i] = (mask && c != 0 && static_cast<unsigned char>(c) < 58) ? '-' : c;
    }
    out[11] = 0;
    return out;
}

// Returns true only when hash was pressed and no profile has the typed number. A successful
// sign-in returns false like an unfinished entry, so the caller detects it by comparing is_guest
// before and after.
bool handle_keypad_sign_in(vennix_flow& flow) {
    if (!is_guest(flow) || flow.players == nullptr) return false;
    const std::uint16_t state = state_of(flow);
    // During a race, signing in is possible only in the first 30 s after the race timer's start.
    const bool race_window =
        state == state_word(vennix_state::racing) &&
        flow.now_ms - race_globals.timer.start_ms.load() < race_sign_in_ms;
    if (!in_states(state, {4, 5, 6, 16}) && !race_window) return false;
    front_end_memory& fe = flow.state.front;
    fe.entry_mode = entry_mode::number;
    char c = 0;
    const bool took = take_keypad_char(flow.state.keypad, c);
    if (took && c >= '0' && c <= '9') keypad_append_char(flow, c);
    // The checks at the top guarantee that this is the guest record, so the pointer is not null.
    player_record& r = *current_record(flow);
    const field_span number{player_record::number_offset, number_chars};
    if (flow.inputs.was_pressed(front_control::clear)) clear_field(r, number);
    // The reverse gear acts as a backspace for the number.
    if (flow.inputs.was_pressed(vennix_control::gear_reverse)) {
        const std::size_t n = field_length(r, number);
        if (n > 0) r.bytes[number.offset + n - 1] = 0;
    }
    if (!took || c != '#') return false;
    // The tone ends before the lookup's outcome is known; for an empty number the caller starts it
    // again.
    stop_keypad_tone(flow);
    if (flow.players->sign_in_by_number(r.number()) != nullptr) {
        play_cue(flow, 65);
        return false;
    }
    return true;
}

// Opens number entry on a blank guest record. The old sub-state is stored before it is
// overwritten, and the sign-out wipes the typed number, so the caller must already hold a copy.
void begin_keypad_sign_in(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    fe.saved_substate = fe.substate;
    fe.substate = selection_substate::number_entry;
    flow.state.keypad.text_mode = false;
    set_state_timer(flow, number_entry_ms);
    fe.charset_index = 0;
    sign_out_to_guest(flow);
}

// One frame of keypad sign-in. The guest state is sampled first because handle_keypad_sign_in may
// change it.
void run_sign_in_keypad_step(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    const bool was_guest = is_guest(flow);
    if (was_guest) {
        // Selects bits 20 to 31, the mask 0xFFF00000, so only keypad presses extend the timer.
        const std::uint64_t pad = flow.inputs.pressed & (((control_bit(last_pad_key) << 1) - 1) & ~(control_bit(first_pad_key) - 1));
        if (pad != 0) extend_entry_timer(flow);
    }
    if (handle_keypad_sign_in(flow)) {
        if (fe.sign_in_attempts > max_sign_in_attempts) return;
        ++fe.sign_in_attempts;
        // Copied by value, because the next call blanks the record it comes from.
        const player_number typed = current_record(flow)->number();
        begin_keypad_sign_in(flow);
        if (typed[0] != 0) {
            player_record& created = flow.players->create_player_record();
            created.set_number(typed);
            // The typed number serves as the lookup key. A name found for it is filled in, cut to
            // the field's size, and the cue tells the two outcomes apart; name entry opens in both
            // cases.
            const std::string name = flow.front->lookup_hashed_text(
                std::string_view(reinterpret_cast<const char*>(typed.data()), std::strlen(reinterpret_cast<const char*>(typed.data()))));
            if (!name.empty()) {
                created.set_name(std::string_view(name).substr(0, name_chars));
                copy_name_to_hud(flow);
                play_cue(flow, 65);
            } else {
                play_cue(flow, 44);
            }
            fe.substate = selection_substate::name_entry;
        } else {
            // Hash without digits creates no record: number entry stays open and its tone sounds.
            refresh_keypad_tone(flow);
        }
        // Fetched again because the sign-out has replaced the current record. The number is
        // written back and its closing zero forced.
        player_record& now = *current_record(flow);
        now.set_number(typed);
        now.bytes[player_record::number_offset + number_chars] = 0;
        remember_pin(flow, typed);
        return;
    }
    // The player signed in during this frame. A profile that has only a placeholder name gets it
    // cleared and is sent to name entry.
    if (was_guest && !is_guest(flow)) {
        player_record& r = *current_record(flow);
        if (is_placeholder_name(r.name())) {
            clear_field(r, {player_record::name_offset, name_chars});
            fe.substate = selection_substate::name_entry;
        }
    }
}

// Publishes the options twice: as bytes, where drones and catch-up are inverted, and as flag bits,
// where they are not. Call it after every change to the options. Feedback goes in bits 8 and 9, so
// feedback 2 sets 0x200.
void mirror_race_options(vennix_flow& flow) {
    const race_options& o = flow.state.front.options;
    vennix_station_status& own = flow.link->own_record();
    own.no_drones = o.drones ? 0 : 1;
    own.no_catch_up = o.catch_up ? 0 : 1;
    own.feedback = o.feedback;
    set_station_flag(own, station_flag::drones, o.drones);
    set_station_flag(own, station_flag::catch_up, o.catch_up);
    own.flags = static_cast<std::uint16_t>((own.flags.load() & ~0x300u) | ((o.feedback & 3u) << 8));
}

// Unpacks a track's preference word: handling in bits 0 to 2, drones off in bit 9, catch-up off in
// bit 10, paint steps in bits 12 to 14 and feedback in bits 25 and 26. The word 0x2201 thus means
// handling 1, drones off and two paint steps.
void apply_track_preferences(vennix_flow& flow, std::uint32_t w) {
    front_end_memory& fe = flow.state.front;
    const bool car_screen = fe.substate == selection_substate::car;
    if (state_of(flow) == 4 || car_screen) {
        // Paints restart from 0 so that the stored steps give the same paint each time, not one
        // added to the last track's.
        fe.car_paints.fill(0);
        const unsigned steps = (w >> 12) & 7u;
        if (steps != 0) advance_car_paints(flow, steps);
        follow_paint(flow);
        fe.handling_choice = static_cast<std::uint8_t>(w & 7u);
        fe.handling_shown = (w & 7u) != 0;
        flow.link->own_record().handling = fe.handling_choice;
    }
    const race_options wanted{((w >> 9) & 1u) == 0, ((w >> 10) & 1u) == 0, static_cast<std::uint8_t>((w >> 25) & 3u)};
    race_options& o = fe.options;
    const race_options defaults;
    // On the car screen an option already moved off its default is kept; elsewhere the stored
    // preference replaces it. The same rule holds for the next two options.
    if (!car_screen || o.drones == defaults.drones) o.drones = wanted.drones;
    if (!car_screen || o.catch_up == defaults.catch_up) o.catch_up = wanted.catch_up;
    if (!car_screen || o.feedback == defaults.feedback) o.feedback = wanted.feedback;
    mirror_race_options(flow);
}

void handle_view_buttons(vennix_flow& flow, const vennix_frame_inputs& in) {
    front_end_memory& fe = flow.state.front;
    vennix_flow_services& sv = *flow.services;
    const std::uint16_t state = state_of(flow);
    const std::int32_t sub = fe.substate;
    // 1. The signed-in player's per-track preferences.
    if (!is_guest(flow)) {
        // Applied once per change of track, so changes the player makes afterwards are not
        // overwritten each frame.
        if (fe.chosen_track != fe.last_applied_track) {
            const player_record* r = current_record(flow);
            const std::uint32_t word =
                (fe.chosen_track >= 0 && fe.chosen_track < 8 && r) ? r->track_settings(static_cast<unsigned>(fe.chosen_track)).word : 0;
            apply_track_preferences(flow, word);
            fe.last_applied_track = fe.chosen_track;
        }
    } else if (fe.last_applied_track >= 0) {
        // The player has signed out: the applied preferences are undone once, and the -1 set at
        // the end keeps this from repeating.
        const bool car_screen = sub == selection_substate::car;
        if (state == 4 || car_screen) {
            fe.car_paints.fill(0);
            flow.link->own_record().paint = 0;
            fe.handling_choice = 0;
            fe.handling_shown = false;
        }
        const race_options defaults;
        race_options& o = fe.options;
        if (!car_screen || o.drones == defaults.drones) o.drones = true;
        if (!car_screen || o.catch_up == defaults.catch_up) o.catch_up = true;
        if (!car_screen || o.feedback == defaults.feedback) o.feedback = 0;
        mirror_race_options(flow);
        fe.last_applied_track = -1;
    }
    const bool radio = in.is_held(vennix_control::radio);
    const bool entry = sub == selection_substate::name_entry || sub == selection_substate::number_entry;
    constexpr std::uint64_t view_lamps = (1u << 5) | (1u << 6) | (1u << 7) | (1u << 9);
    // 2. Radio held: the race options on the view buttons.
    if (radio && !entry) {
        fe.radio_combination = true;
        // Outside state 6 and the loading sub-state, holding the radio button only darkens the
        // view lamps, and the return also skips the handling choice.
        if (state != 6 && sub != selection_substate::loading) {
            sv.set_lamp_bits(view_lamps, false);
            return;
        }
        sv.set_lamp_bits(control_bit(9), true);
        flow.front->set_lamps(32, 32);
        flow.front->set_lamps(64, 64);
        flow.front->set_lamps(128, 128);
        race_options& o = fe.options;
        if (in.was_pressed(front_control::view2)) o.drones = !o.drones;
        // Cycles through 0, 1 and 2.
        if (in.was_pressed(front_control::view3)) o.feedback = static_cast<std::uint8_t>((o.feedback + 1) % 3);
        if (in.was_pressed(front_control::view1)) o.catch_up = !o.catch_up;
        mirror_race_options(flow);
    } else {
        // 3. The lamps of each sub-state.
        auto lamp = [&](std::uint32_t n, bool on) { sv.set_lamp_bits(control_bit(n), on); };
        switch (sub) {
        case selection_substate::track: {
            lamp(6, false);
            lamp(7, false);
            lamp(9, false);
            lamp(5, !in.is_held(front_control::view1));
            // View button 2 is lit only during the sign-in window, counted from the selection's
            // start; afterwards it stays dark as cleared above.
            if (flow.now_ms - flow.state.selection.start_ms <= sign_in_window_ms) lamp(6, !in.is_held(front_control::view2));
            vennix_station_status& own = flow.link->own_record();
            own.mirror = in.is_held(front_control::view1) ? 1 : 0;
            // Bit 0 repeats the mirror choice for as long as view button 1 is held; the other bits
            // are kept.
            own.status_word = static_cast<std::uint16_t>((own.status_word.load() & ~1u) | (in.is_held(front_control::view1) ? 1u : 0u));
            break;
        }
        case selection_substate::car:
            lamp(6, false);
            lamp(9, false);
            lamp(5, !in.is_held(front_control::view1));
            lamp(7, !in.is_held(front_control::view3));
            break;
        case selection_substate::gearbox:
            sv.set_lamp_bits(view_lamps, false);
            lamp(7, !in.is_held(front_control::view3));
            break;
        case selection_substate::name_entry:
            sv.set_lamp_bits(control_bit(5) | control_bit(6) | control_bit(7), false);
            lamp(9, !radio);
            break;
        default:  // 4, 7, 9
            sv.set_lamp_bits(view_lamps, false);
            break;
        }
    }
    // 4. The handling choice.
    const bool handling_screen = sub == selection_substate::car || sub == selection_substate::gearbox ||
                                 (sub == selection_substate::loading && in.brake_fixed > 2048);
    // View button 3 must be pressed alone, as holding the radio button or another view button
    // gives it a different use or none. While loading, the brake has to be past 2048 as well.
    if (handling_screen && in.was_pressed(front_control::view3) && !in.is_held(front_control::view1) && !in.is_held(front_control::view2) && !radio) {
        fe.handling_choice = static_cast<std::uint8_t>((fe.handling_choice + 1) % 3);
        fe.handling_shown = true;
        flow.link->own_record().handling = fe.handling_choice;
        // Choices 0, 1 and 2 request cues 4121, 4122 and 4123.
        request_cue(flow, 4121 + fe.handling_choice);
    }
    // 5. The abort lamp blinks.
    flow.front->set_lamps(256, 256);
}

// Gives the track that the other stations have confirmed in common, or -1 when there is none or
// they differ: 3 and 3 give 3, 3 and 5 give -1. Station 0 is this cabinet and is skipped, as are
// absent, solo and unconfirmed ones.
std::int32_t linked_track_choice(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    if (fe.link_cancelled || state_of(flow) != 4) return -1;
    std::int32_t common = -1;
    auto& stations = flow.link->station_records();
    for (std::size_t i = 1; i < stations.size(); ++i) {
        const vennix_station_status& s = stations[i];
        const std::uint16_t f = s.flags.load();
        if (s.present.load() == 0 || (f & station_flag::solo) || !(f & station_flag::confirmed)) continue;
        if (!in_states(s.game_state.load(), {4, 6, 16})) continue;
        const std::int32_t t = s.chosen_track.load();
        // An unusable track number is passed over and does not count as a disagreement.
        if (t < 0 || t > 6) continue;
        if (common >= 0 && common != t) {
            // Forgetting the time lets the next agreement restart the timer.
            fe.agreement_ms = 0;
            return -1;
        }
        common = t;
    }
    if (common < 0) {
        fe.agreement_ms = 0;
        return -1;
    }
    // Only the first frame of an agreement restarts the race timer; later frames find the time set
    // and leave it running.
    if (fe.agreement_ms == 0) {
        race_globals.timer.start_ms = flow.now_ms;
        fe.agreement_ms = flow.now_ms;
    }
    return common;
}

void track_hint_cue(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    std::int32_t common = -1;
    auto& stations = flow.link->station_records();
    for (std::size_t i = 1; i < stations.size(); ++i) {
        const vennix_station_status& s = stations[i];
        const std::uint16_t f = s.flags.load();
        if (s.game_state.load() != 4 || (f & station_flag::solo) || !(f & station_flag::confirmed)) continue;
        const std::int32_t t = s.chosen_track.load();
        if (common >= 0 && common != t) {
            // With no last hint time, the next agreement may play its cue at once.
            fe.hint_ms = 0;
            return;
        }
        common = t;
    }
    // No hint starts in the last 3 s of the state's timer.
    if (common < 0 || state_time_left(flow) <= hint_min_left_ms) return;
    if (fe.hint_ms != 0 && flow.now_ms - fe.hint_ms < hint_interval_ms) return;
    fe.hint_ms = flow.now_ms;
    // Tracks 0 to 6 map to cues -31 to -37, so track 2 plays -33. A higher number falls back to
    // -31.
    play_cue_default(flow, common >= 0 && common <= 6 ? -31 - common : -31);
}

// Turns the signed wheel value into a position from 0 to wheel_span. Values beyond 1884 either way
// are pinned to the ends, and the centre gives 1884.16.
float wheel_position(std::int16_t s) {
    if (s < -1884) return 0.0f;
    if (s > 1884) return wheel_span;
    return static_cast<float>(s) + wheel_offset;
}

// Splits the wheel's travel into n equal parts and returns the part's index. At the far right the
// product equals n, and the cap at n - 0.01 makes it the last item: with n = 4 it becomes 3.99, so
// item 3. The count must be at least 1, or the clamp's limits would be out of order.
std::int32_t wheel_item(std::int16_t s, std::int32_t n) {
    const float pos = std::clamp(wheel_position(s) * static_cast<float>(n) / wheel_span, 0.0f,
                                 static_cast<float>(n) - 0.01f);
    return static_cast<std::int32_t>(pos);
}

}  // namespace tvl
