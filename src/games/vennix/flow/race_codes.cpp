/*
 * Acts on keypad codes entered around a race: they end it, toggle its modifiers, change the
 * handling of the player's car or flip the track. Most codes are found by their index in
 * cheat_code_table, where the low entries are handlings and those from first_general_modifier on
 * are modifiers. The settings remember which codes were unlocked, which decides the message shown,
 * while the race memory holds what is active. Whatever changes how the car drives also marks the
 * race's records invalid. Enabled cheats take the same paths at the race start, without messages.
 */
#include "games/vennix/flow/race_codes.h"

#include <algorithm>
#include <optional>

#include "base/cheat_codes.h"
#include "base/vennix_settings.h"
#include "games/vennix/flow/race_clock.h"
#include "games/vennix/flow/race_sounds.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/race/race_services.h"
#include "runtime/race_globals.h"

namespace tvl {

// The row index is the handling number, so reordering rows changes what the codes select. A row is
// handed over whole, so its column order matters too.
const std::array<std::array<float, 17>, 10> handling_table{{
    {0, 1.5f, 1, 1.15f, 1, 1, 1, 1, 1, 1.3f, 1.3f, 1, 1, 0.1f, 1, 120, 3},
    {0.5f, 1.5f, 1, 1.13f, 1, 1, 1, 1, 1, 1.4f, 1.4f, 0, 1, 0.1f, 0.5f, 75, 3},
    {1, 1.5f, 1, 1.1f, 1, 1, 1, 1, 1, 1.5f, 1.5f, 0, 1, 0.1f, 0.2f, 0, 3},
    {0, 1.5f, 1, 1.2f, 1, 1, 1, 1, 1, 1.2f, 1.2f, 0, 1, 0.1f, 0.001f, 0, 0},
    {1, 1.4f, 1, 1.25f, 1, 0.35f, 0.35f, 0.35f, 0.35f, 2, 2, 0, 1, 0.1f, 1, 0, 0},
    {0, 0.5f, 1, 1.2f, 1, 1.5f, 2.1f, 1.5f, 2.1f, 1.2f, 1.2f, 0, 1, 0.2f, 0, 0, 0},
    {0, 2.5f, 1, 1.2f, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0.2f, 0, 0, 0},
    {1, 2, 1, 1, 1, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 1.5f, 0, 1, 0.2f, 1, 0, 5},
    {0, 1.5f, 1, 1.3f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.6f, 0.6f, 0, 1, 0.2f, 0, 150, 10},
    {1, 2, 1, 0.85f, 1, 1.5f, 1.5f, 1.5f, 1.5f, 2.1f, 2.1f, 0, 1, 0.2f, 1, 0, 5},
}};

namespace {

inline constexpr std::size_t first_general_modifier = 6;

std::optional<std::size_t> cheat_entry_of(std::uint32_t code) {
    for (std::size_t i = 0; i < cheat_code_table.size(); ++i)
        if (cheat_code_table[i].code == code) return i;
    return std::nullopt;
}

// Returns a reference so that callers can flip or set the modifier in place. Every index without a
// case lands on unlimited_time, so callers must filter out the handling entries first, and a new
// modifier needs its own case.
bool& modifier_of(race_modifiers& m, std::size_t entry) {
    switch (entry) {
        case 6: return m.no_reset;
        case 7: return m.no_crash;
        case 8: return m.physics;
        default: return m.unlimited_time;
    }
}

// Without settings every code counts as locked, so its unlock message appears at each entry.
bool is_unlocked(const vennix_settings* settings, std::uint32_t code) {
    return settings != nullptr && settings->unlocked_cheats.count(code) != 0;
}

void unlock(vennix_settings* settings, std::uint32_t code) {
    if (settings != nullptr) settings->unlock_cheat(code);
}

void end_race_by_code(vennix_flow& flow) {
    vennix_race_memory& race = flow.state.race;
    const std::uint16_t state = current_state(flow);
    if (state == state_word(vennix_state::racing) || state == state_word(vennix_state::results)) {
        // The time is cut once per race: 40 s left become 5 s, while 3 s left stay as they are.
        if (flow.race->car(0).human && !race.race_ended) {
            limit_race_time_left(flow.now_ms, 5000);
            race.race_ended = true;
        }
        vennix_flags.race_aborted = 1;
        enter_state(flow, vennix_state::finished);
    }
    // Reached from every state, so the code changes the music even when no race is running.
    select_race_music(flow, race.free_game ? 26 : 21);
}

}  // namespace

void show_cheat_message(vennix_flow& flow, std::uint32_t code, std::int32_t kind) {
    cheat_message& m = flow.state.race.message;
    const std::optional<std::size_t> entry = cheat_entry_of(code);
    m.kind = kind;
    // An unknown code still produces a message record, with empty text.
    m.text = entry ? std::string(cheat_code_table[*entry].message) : std::string();
    m.set_ms = static_cast<double>(flow.now_ms);
    m.present = true;
    request_race_cue(flow, kind == 2 ? 4118 : 20);
}

void handle_race_codes(vennix_flow& flow, vennix_settings* settings) {
    const std::uint32_t code = flow.state.keypad.entered_code;
    if (code == 0) return;
    if (std::find(race_codes.end_race.begin(), race_codes.end_race.end(), code) != race_codes.end_race.end()) {
        end_race_by_code(flow);
        return;
    }
    const std::optional<std::size_t> entry = cheat_entry_of(code);
    if (!entry || *entry < first_general_modifier) return;
    vennix_race_memory& race = flow.state.race;
    bool& modifier = modifier_of(race.modifiers, *entry);
    const bool before = modifier;
    modifier = !modifier;
    // Only the first general modifier, no_reset, leaves the records valid. Switching another one
    // off again does not restore them.
    if (*entry != first_general_modifier) race.records_invalid = true;
    if (is_unlocked(settings, code)) {
        // Kind 0 reports a modifier switched on, 1 switched off. A first entry below shows kind 2
        // instead, though the modifier has already been switched by then.
        show_cheat_message(flow, code, before ? 1 : 0);
    } else {
        unlock(settings, code);
        show_cheat_message(flow, code, 2);
    }
}

void apply_handling(vennix_flow& flow, std::uint8_t handling) {
    // An unknown handling is dropped before anything changes, so the records stay valid.
    if (handling >= handling_table.size()) return;
    vennix_race_memory& race = flow.state.race;
    race.records_invalid = true;
    flow.race->apply_handling({handling, handling_table[handling]});
    race.handling_set = true;
    race.handling = handling;
}

void handle_handling_codes(vennix_flow& flow, vennix_settings* settings) {
    const std::uint32_t code = flow.state.keypad.entered_code;
    if (code == 0 || flow.state.race.ready_mask != 1) return;
    // The position in the list is the handling number. These codes need no unlocking and show no
    // message.
    for (std::size_t h = 0; h < race_codes.direct_handling.size(); ++h) {
        if (race_codes.direct_handling[h] == code) {
            apply_handling(flow, static_cast<std::uint8_t>(h));
            return;
        }
    }
    const std::optional<std::size_t> entry = cheat_entry_of(code);
    if (!entry || *entry >= car_modifier_count) return;
    const std::uint8_t handling = cheat_code_table[*entry].handling;
    if (!is_unlocked(settings, code)) {
        unlock(settings, code);
        // The first entry unlocks the handling and also applies it below. Entering the active
        // handling again applies it once more without a message.
        show_cheat_message(flow, code, 2);
    } else if (!flow.state.race.handling_set || flow.state.race.handling != handling) {
        show_cheat_message(flow, code, 0);
    }
    apply_handling(flow, handling);
}

void apply_mirror_code(vennix_flow& flow) {
    if (flow.state.keypad.entered_code != race_codes.mirror) return;
    race_globals.mirrored_track = race_globals.mirrored_track.load() ? 0 : 1;
    flow.link->own_record().mirror = 0;
}

void apply_enabled_cheats(vennix_flow& flow, const vennix_settings& settings) {
    vennix_race_memory& race = flow.state.race;
    // The car holds one handling at a time, so the first enabled entry in table order wins.
    for (std::size_t i = 0; i < car_modifier_count; ++i) {
        if (settings.enabled_cheats.count(cheat_code_table[i].code) != 0) {
            apply_handling(flow, cheat_code_table[i].handling);
            break;
        }
    }
    for (std::size_t i = first_general_modifier; i < cheat_code_table.size(); ++i) {
        if (settings.enabled_cheats.count(cheat_code_table[i].code) == 0) continue;
        // Set rather than toggled, so a modifier that is already on stays on; unlike the
        // handlings, all enabled modifiers apply together.
        modifier_of(race.modifiers, i) = true;
        if (i != first_general_modifier) race.records_invalid = true;
    }
    if (race.explorer) race.records_invalid = true;
}

}  // namespace tvl
