/*
 * Runs one frame of the selection screens: sign-in, text entry, and the choice of track, car and
 * gearbox. fe.substate decides which handler runs; dispatch_substate derives it from the flow
 * state except while a sign-in step is open, and saved_substate holds the place to go back to. The
 * wheel force is worked out first, then button sign-in, dispatch and the handler, whose return
 * value tells whether the common selection work is skipped. The handlers share the current player
 * record, which can change during a frame, so it has to be fetched again after a sign-in or
 * sign-out.
 */
#include "games/vennix/flow/selection_front_end.h"

#include <algorithm>
#include <cmath>

#include "base/vennix_settings.h"
#include "games/vennix/flow/attract_sequence.h"
#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/players/player_data.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int64_t rename_ms = 89999;
constexpr std::int64_t kick_limit_ms = 3001;
// The limit is tested with "greater than", so the eleventh counted frame ends the kick.
constexpr std::int32_t kick_push_limit = 10;

bool pressed_now(const vennix_flow& flow, std::uint32_t c) { return flow.inputs.was_pressed(c); }
bool held_now(const vennix_flow& flow, std::uint32_t c) { return flow.inputs.is_held(c); }

// The remembered player is offered on the sign-in prompt.
bool last_player_offered(vennix_flow& flow) {
    // A finished race, seen as a non-zero post_race_stamp, offers the last player whatever the
    // settings say. Otherwise the setting must be on and a PIN stored. Without a last record
    // nothing is offered, so sign_in_as never gets a null pointer from the prompt.
    if (flow.players == nullptr || flow.players->players.last == nullptr) return false;
    const vennix_settings* settings = flow.services->settings();
    const bool remembered = settings != nullptr && settings->remember_last_player_profile && !settings->pin().empty();
    return remembered || flow.state.front.post_race_stamp != 0;
}

// The preference word of the chosen track for the signed-in player.
std::uint32_t preference_word(vennix_flow& flow) {
    const std::int16_t t = flow.state.front.chosen_track;
    const player_record* r = current_record(flow);
    // Guests, and tracks outside 0-7, get the word 0, which makes item 0 the wheel's target for
    // both car and gearbox.
    if (is_guest(flow) || r == nullptr || t < 0 || t >= 8) return 0;
    return r->track_settings(static_cast<unsigned>(t)).word;
}

// Gives the ring item the wheel is drawn to when a substate opens. For text entry this is the last
// item, "END". On the prompt it is item 1 when the last player is offered and item 0 otherwise.
std::int32_t detent_target(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    switch (fe.substate) {
    case selection_substate::name_entry:
    case selection_substate::number_entry:
        return fe.ring_count - 1;
    case selection_substate::sign_in_prompt:
        if (!last_player_offered(flow)) return 0;
        // Called every frame through run_wheel_detents, this keeps a set stamp at the current time
        // while the prompt is open. Zero stays zero, because it means that no race came before.
        if (fe.post_race_stamp != 0) fe.post_race_stamp = flow.now_ms;
        return 1;
    case selection_substate::car:
        // The preferred car is held in bits 21-24 of the word: 0x00600000 gives car item 3. The
        // gearbox below is bit 11, so 0x800 gives item 1.
        return static_cast<std::int32_t>((preference_word(flow) >> 21) & 15u);
    case selection_substate::gearbox:
        return static_cast<std::int32_t>((preference_word(flow) >> 11) & 1u);
    default:
        return 0;
    }
}

void run_wheel_detents(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    const std::int32_t target = detent_target(flow);
    const std::uint16_t state = current_state(flow);
    if (fe.substate != fe.last_substate) {
        fe.last_substate = fe.substate;
        fe.substate_change_ms = flow.now_ms;
        // A new substate starts with a pull to its target, except for a signed-in player in state
        // 4 or 5, who only feels the detents.
        fe.kick = is_guest(flow) || (state != 4 && state != 5);
        fe.kick_push_frames = 0;
        fe.kick_started = false;
    }
    const std::int32_t n = fe.ring_count;
    if (n < 2) return;
    const float items = static_cast<float>(n);
    // Turns the wheel position into ring units. The cap just below n keeps the truncated value a
    // valid item: with 4 items the end stop gives 3.99, which is item 3.
    const float pos = std::clamp(wheel_position(flow.inputs.steering_position) * items / wheel_span, 0.0f, items - 0.01f);
    const bool preselected = fe.substate == selection_substate::track && fe.preselected_item >= 0;
    float f = 0.0f;
    // A preselected track pulls for as long as it is set, even after the kick has ended; the kick
    // itself lasts only until one of the limits below is met.
    if (preselected || fe.kick) {
        const std::int32_t t = preselected ? fe.preselected_item : target;
        f = detent_pull(pos, n, t, true);
        const bool on_target = static_cast<std::int32_t>(pos) == t;
        const float moved = pos - fe.kick_position;
        // The kick is over once the wheel is on the target item and has moved less than 0.1 item
        // since the last stored sample. The first pass has no sample to compare with and only
        // stores one.
        if (!fe.kick_started || !on_target || std::fabs(moved) >= 0.1f) {
            // A negative product means that the wheel moved against the last force, which restarts
            // the count. With force 20, a move of -0.01 gives -0.2 and resets it, while a move of
            // +0.05 counts one more frame.
            if (fe.kick_started && fe.kick_force * moved < -0.1f) {
                fe.kick_push_frames = 0;
            } else if (fe.kick_started) {
                ++fe.kick_push_frames;
            }
            fe.kick_position = pos;
            fe.kick_force = f;
            fe.kick_started = true;
        } else {
            fe.kick = false;  // the wheel rests on the target
        }
        // These two limits end the pull when the wheel never comes to rest on the target, so that
        // the player gets free movement back.
        if (fe.kick_push_frames > kick_push_limit || flow.now_ms - fe.substate_change_ms >= kick_limit_ms)
            fe.kick = false;
    } else {
        f = detent_pull(pos, n, 0, false);
    }
    // detent_pull stays within 64 either way, so the force reaches about half of full scale, 64 /
    // 127 = 0.504. On a mirrored track the sign is turned round.
    float force = std::clamp(f / 127.0f, -1.0f, 1.0f);
    if (race_globals.mirrored_track.load() != 0) force = -force;
    flow.services->set_wheel_force(force);
}

void view2_sign_in(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    if (held_now(flow, vennix_control::radio) || !pressed_now(flow, front_control::view2) ||
        flow.now_ms - flow.state.selection.start_ms > sign_in_window_ms)
        return;
    if (!is_guest(flow)) {
        flow.players->load_player_profiles();
        // Remembers who asked for the re-entry. When the same player's number is then typed,
        // end_number_entry recognises the index and opens the name for editing.
        fe.reentry_player_index = flow.players->player_record_index(current_record(flow));
        fe.number_reentry = true;
        const sign_in_kind kind = flow.players->players.kind;
        // For these two kinds the name is edited straight away. No number is typed on this path,
        // so the re-entry marks set just above are cleared again.
        if (kind == sign_in_whole_number || kind == sign_in_new_record) {
            fe.saved_substate = fe.substate;
            fe.substate = selection_substate::name_entry;
            flow.state.keypad.text_mode = true;
            set_state_timer(flow, rename_ms);
            fe.charset_index = 0;
            fe.number_reentry = false;
            fe.reentry_player_index = 0;
        } else {
            begin_keypad_sign_in(flow);
        }
        return;
    }
    // A guest can start the keypad sign-in only in state 4 on the track choice, and not while
    // another view button is held.
    if (current_state(flow) == 4 && fe.substate == selection_substate::track && !held_now(flow, front_control::view1) &&
        !held_now(flow, front_control::view3) && !held_now(flow, vennix_control::radio))
        begin_keypad_sign_in(flow);
}

void dispatch_substate(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    const std::int32_t s = fe.substate;
    if (s == selection_substate::name_entry || s == selection_substate::number_entry ||
        s == selection_substate::sign_in_prompt)
        return;
    // A saved substate of 0 or 1 is used once and then cleared; otherwise it would override the
    // flow state on every later frame.
    if (fe.saved_substate == 0 || fe.saved_substate == 1) {
        fe.substate = fe.saved_substate;
        fe.saved_substate = -1;
        return;
    }
    // Track, car and gearbox are derived anew each frame, so writing one of them to fe.substate
    // does not last. To move between car and gearbox, change car_confirmed.
    if (current_state(flow) != state_word(vennix_state::selecting_car)) {
        fe.substate = selection_substate::track;
    } else if (!fe.car_confirmed) {
        fe.substate = selection_substate::car;
        flow.front->set_movie_loop(front_movie::background, false);
    } else {
        fe.substate = selection_substate::gearbox;
        flow.front->set_movie_loop(front_movie::background, true);
    }
}

// The timer's start renewed; its duration kept.
void restart_timer(vennix_flow& flow) { race_globals.timer.start_ms = flow.now_ms; }

void sign_in_as(vennix_flow& flow, player_record* record) {
    flow.players->players.current = record;
    set_hud_name(flow, record->name());
    restart_timer(flow);
    flow.state.front.substate = selection_substate::track;
}

void ring_check(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    if (fe.ring_item == fe.last_seen_ring_item) return;
    // The cue marks a change from a known item; the first item after a reset is only stored.
    if (fe.last_seen_ring_item != -1) request_cue(flow, 22);
    fe.last_seen_ring_item = fe.ring_item;
}

// Returning from a sign-in step to where it was started.
void return_from_sign_in(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    if (fe.saved_substate == 0 || fe.saved_substate == 1) {
        fe.substate = fe.saved_substate;
        fe.saved_substate = -1;
        return;
    }
    // Any other saved value is dropped, and the place to return to is worked out from the flow
    // state and car_confirmed, by the same rule as in dispatch_substate.
    fe.saved_substate = -1;
    const bool car_state = current_state(flow) == state_word(vennix_state::selecting_car);
    fe.substate = !car_state ? selection_substate::track
                             : (fe.car_confirmed ? selection_substate::gearbox : selection_substate::car);
}

void clear_field_of(player_record& r, std::int32_t mode) {
    if (mode == entry_mode::name) {
        r.set_name({});
    } else if (mode == entry_mode::number) {
        r.set_number({});
    }
}

// The typed number as text.
std::string_view number_text(const player_number& n) {
    // The text stops at the first zero byte, or spans the whole array if there is none. The view
    // points into `n`, so the number must outlive it.
    const auto* p = reinterpret_cast<const char*>(n.data());
    return {p, static_cast<std::size_t>(std::find(n.begin(), n.end(), 0) - n.begin())};
}

void end_number_entry(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    player_data& pd = *flow.players;
    // This longer time is for the name entry that may follow; an empty number replaces it with
    // 29999 below.
    set_state_timer(flow, rename_ms);
    // Taken as a copy, because signing in or creating a record below can change which record is
    // current.
    const player_number typed = current_record(flow)->number();
    if (typed[0] == 0) {
        return_from_sign_in(flow);
        set_state_timer(flow, 29999);
        play_cue(flow, 56);
        return;
    }
    if (player_record* found = pd.sign_in_by_number(typed)) {
        const bool single = typed[1] == 0;
        // A number that starts with '7' or has a single digit ends the sign-in here and cancels a
        // pending re-entry, so it never leads on to the name.
        if (typed[0] == '7' || single) {
            fe.number_reentry = false;
            fe.reentry_player_index = 0;
            return_from_sign_in(flow);
        } else if (fe.number_reentry && pd.player_record_index(found) == fe.reentry_player_index &&
                   pd.find_player_by_number(typed) != nullptr) {
            fe.number_reentry = false;
            fe.reentry_player_index = 0;
            fe.substate = selection_substate::name_entry;
        } else {
            return_from_sign_in(flow);
        }
        play_cue(flow, 65);
        // "." is what end_name_entry stores for a name left empty. Clearing it lets the lookup
        // further down supply a name.
        if (found->name() == ".") found->set_name({});
        set_hud_name(flow, found->name());
    } else {
        fe.substate = selection_substate::name_entry;
        player_record& created = pd.create_player_record();
        created.set_number(typed);
        play_cue(flow, 44);
        remember_pin(flow, typed);
    }
    fe.charset_index = 0;
    // Fetched again, since the current record may no longer be the one that the number was typed
    // into.
    player_record& r = *current_record(flow);
    // Only an empty or placeholder name is replaced, so a name the player chose is kept. The
    // answer is cut to name_bytes - 1 characters, and an empty answer changes nothing.
    if (r.name().empty() || is_placeholder_name(r.name())) {
        const std::string answer = flow.front->lookup_hashed_text(number_text(typed));
        if (!answer.empty()) {
            r.set_name(std::string_view(answer).substr(0, player_record::name_bytes - 1));
            set_hud_name(flow, r.name());
        }
    }
}

void end_name_entry(vennix_flow& flow) {
    player_record& r = *current_record(flow);
    // An empty name is stored as ".", so the record does not stay nameless; end_number_entry turns
    // it back into an empty name at the next sign-in.
    if (r.name().empty()) {
        r.set_name(".");
        play_cue(flow, 44);
    }
    set_hud_name(flow, r.name());
    set_state_timer(flow, 29999);
    if (flow.players) flow.players->load_and_verify_player_profiles();
    return_from_sign_in(flow);
    set_state_timer(flow, 29999);
}

// Clear with an empty name: the new profile is given up and the number
// typed again.
void give_up_new_profile(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    player_data& pd = *flow.players;
    player_record* r = current_record(flow);
    // The index is needed for the discard and must be read before sign_out_to_guest changes the
    // current record. Only a profile without mileage is discarded, so one that has been driven
    // survives.
    const std::int32_t index = pd.player_record_index(r);
    // Its score entries go with it and the slot is marked emptied.
    if (r != nullptr && r->mileage() == 0 && index >= 0) pd.discard_player_record(index);
    fe.saved_substate = selection_substate::name_entry;
    fe.substate = selection_substate::number_entry;
    flow.state.keypad.text_mode = false;
    set_state_timer(flow, rename_ms);
    fe.charset_index = 0;
    sign_out_to_guest(flow);
    // The allowance starts at 3 for a new selection and run_text_entry asks for at least 1, so a
    // profile can be given up three times.
    --fe.back_allowance;
}

}  // namespace

float detent_pull(float pos, std::int32_t n, std::int32_t target, bool towards) {
    if (n < 1) return 0.0f;
    // The pull reaches its full 64 a quarter of the ring away from the target. With 8 items the
    // scale is 32: from 2.0 towards item 4 it is 2.5 * 32 = 80, cut to 64, and from 4.25 it is 8.
    // Without a target the centre of the item under the wheel attracts instead, so 2.25 also gives
    // 8. The early return for n below 1 avoids dividing by zero.
    const float scale = 64.0f / (static_cast<float>(n) * 0.25f);
    const float f = towards ? ((static_cast<float>(target) + 0.5f) - pos) * scale
                            : (0.5f - (pos - std::floor(pos))) * scale;
    return std::clamp(f, -64.0f, 64.0f);
}

// Returns true on every path, so the common selection work does not run in a frame that the prompt
// handles.
bool run_sign_in_prompt(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    player_data* pd = flow.players;
    if (pd == nullptr) return true;
    // Read before the clear button wipes the stamp and the PIN, so the offer still counts for this
    // frame and is gone in the next.
    const bool offered = last_player_offered(flow);
    if (offered && held_now(flow, front_control::clear)) {
        fe.post_race_stamp = 0;
        if (vennix_settings* s = flow.services->settings()) s->set_pin({});
    }
    if (is_guest(flow) && pressed_now(flow, front_control::clear)) clear_field_of(*current_record(flow), fe.entry_mode);
    const bool any_button = pressed_now(flow, front_control::view1) || pressed_now(flow, front_control::view2) || pressed_now(flow, front_control::view3) ||
                            pressed_now(flow, vennix_control::radio);
    const bool expired = state_time_left(flow) < 1;
    if (!expired && is_guest(flow) && !any_button && !pressed_now(flow, vennix_control::abort) &&
        !fe.accelerator_pressed) {
        ring_check(flow);
        return true;
    }
    // The profiles are loaded before the search, so that a number already typed is matched against
    // them. A match wins over the ring item and the expired timer.
    pd->load_player_profiles();
    player_record* current = current_record(flow);
    player_record* same = current->has_no_number() ? nullptr : pd->find_player_by_number(current->number());
    if (same != nullptr) {
        play_cue(flow, 65);
        sign_in_as(flow, same);
    } else if (expired || fe.ring_item == 0 || !is_guest(flow) || any_button) {
        request_cue(flow, 57);
        restart_timer(flow);
        fe.substate = selection_substate::track;
    } else if (fe.ring_item == 1 && offered && flow.front->time_window_factor() > 0.0f) {
        stop_keypad_tone(flow);
        request_cue(flow, 65);
        sign_in_as(flow, pd->players.last);
    } else if (fe.ring_item == 1 || fe.ring_item == 2) {
        begin_keypad_sign_in(flow);
    }
    ring_check(flow);
    return true;
}

bool run_text_entry(vennix_flow& flow) {
    front_end_memory& fe = flow.state.front;
    if (flow.players == nullptr) return true;
    const bool number = fe.substate == selection_substate::number_entry;
    const std::uint16_t state = current_state(flow);
    if (state == 4 || state == 5) fe.chosen_track = -1;
    if (number) {
        fe.charset_index = 2;
        fe.entry_mode = entry_mode::number;
    } else {
        // Steps through character sets 0, 1 and 2 and back to 0. A number is fixed to set 2 above,
        // so these buttons do not change it.
        if (pressed_now(flow, front_control::view1) || pressed_now(flow, front_control::view3) || pressed_now(flow, vennix_control::radio))
            fe.charset_index = static_cast<std::uint8_t>((fe.charset_index + 1) % 3);
        fe.entry_mode = entry_mode::name;
    }
    char c = 0;
    const bool took = take_keypad_char(flow.state.keypad, c);
    if (took) {
        extend_entry_timer(flow);
        // Numbers accept digits only. Names accept what the keypad composes except '#' and '*';
        // '#' is kept out because it ends the entry below.
        if ((c >= '0' && c <= '9') || (!number && c != '#' && c != '*')) keypad_append_char(flow, c);
    }
    player_record& r = *current_record(flow);
    bool ended_frame = false;
    if (pressed_now(flow, front_control::clear)) {
        if (!number && r.name().empty() && fe.back_allowance >= 1) {
            give_up_new_profile(flow);
            // Leaves at once, because the player is now a guest and `r` still refers to the record
            // that was given up.
            return true;
        }
        clear_field_of(r, fe.entry_mode);
    }
    // The ring: L characters, "DEL" at L, "END" at L + 1.
    const std::int32_t chars = std::max<std::int32_t>(fe.ring_count - 2, 0);
    // Decided before the pedal is looked at, so pressing the accelerator in the ending frame adds
    // no further character.
    const bool ends = state_time_left(flow) < 1 || (took && c == '#') || pressed_now(flow, vennix_control::abort) ||
                      fe.ring_item > chars;
    if (!ends && fe.accelerator_pressed) {
        if (fe.ring_item >= 0 && fe.ring_item < chars) {
            const char picked = fe.ring_char;
            if (number) {
                push_keypad_code(flow, picked);
            } else {
                request_cue(flow, 29);
            }
            keypad_append_char(flow, picked);
            extend_entry_timer(flow);
        } else if (fe.ring_item == chars) {
            request_cue(flow, 29);
            keypad_delete_char(flow);
            extend_entry_timer(flow);
        }
    }
    if (pressed_now(flow, vennix_control::gear_reverse)) {
        play_cue(flow, 29);
        keypad_delete_char(flow);
        extend_entry_timer(flow);
    }
    if (ends) {
        if (number) {
            end_number_entry(flow);
        } else {
            end_name_entry(flow);
        }
        ended_frame = true;
    }
    // True only in the frame that ends the entry, so the common selection work goes on while the
    // player is typing.
    return ended_frame;
}

void run_selection_front_end(vennix_flow& flow) {
    if (flow.front == nullptr) return;
    front_end_memory& fe = flow.state.front;
    // The prologue restores the last track in state 6; the choice follows it.
    if (current_state(flow) == state_word(vennix_state::selecting_car) && fe.chosen_track < 0)
        fe.chosen_track = race_globals.selected_track.load();
    // Runs before the dispatch, so a substate set later in this frame gets its kick in the next
    // one.
    run_wheel_detents(flow);
    view2_sign_in(flow);
    if (fe.substate == selection_substate::sign_in_prompt) run_sign_in_keypad_step(flow);
    dispatch_substate(flow);
    bool ended = false;
    switch (fe.substate) {
    case selection_substate::sign_in_prompt:
        ended = run_sign_in_prompt(flow);
        break;
    case selection_substate::number_entry:
    case selection_substate::name_entry:
        ended = run_text_entry(flow);
        break;
    case selection_substate::track:
        ended = run_track_choice(flow);
        break;
    case selection_substate::car:
        ended = run_car_choice(flow);
        break;
    case selection_substate::gearbox:
        ended = run_gearbox_choice(flow);
        break;
    default:
        break;
    }
    if (!ended) run_common_selection_work(flow);
    // Keys compose letters only while a name is typed (the number pad is
    // read before the next frame's handler).
    flow.state.keypad.text_mode = fe.substate == selection_substate::name_entry;
}

// Handles the keypad sign-in alone, without wheel force, substate dispatch or the common selection
// work.
void run_guest_keypad_sign_in(vennix_flow& flow) {
    if (flow.front == nullptr) return;
    handle_keypad_sign_in(flow);
}

}  // namespace tvl
