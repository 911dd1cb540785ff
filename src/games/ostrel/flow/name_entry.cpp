/*
 * Runs the picking of a high-score name with the steering wheel, one frame at a time.
 * run_name_entry gathers clock, wheel, accelerator and timer into one input; step_name_entry turns
 * that into a highlight, a strip of nine visible characters and perhaps an edit of the name. Its
 * result decides whether the timer restarts or the score is inserted and the attract mode moves
 * on. Everything between frames lives in the flow's name_entry_state, so the highlight, strip and
 * wheel slot there have to be changed together.
 */
#include "games/ostrel/flow/name_entry.h"

#include <algorithm>
#include <cstdlib>

#include "base/config.h"
#include "games/ostrel/flow/attract_schedule.h"
#include "games/ostrel/flow/front_end_choices.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/screens/high_score_screen.h"
#include "runtime/race_globals.h"

namespace tvl {

namespace {

constexpr std::int16_t name_strip_end = 40;
constexpr std::int16_t scroll_left_slot = 0;
constexpr std::int16_t scroll_right_slot = 10;
constexpr std::int32_t letter_zone_limit = 12;
constexpr std::int32_t full_name_zone_limit = 1;
constexpr std::int64_t fastest_scroll_ms = 50;
// The steering travel (1/2048 units) of one second of scrolling at half rate.
constexpr double scroll_travel_per_second = 315.07693;

bool in_scroll_zone(std::int16_t slot) { return slot == scroll_left_slot || slot == scroll_right_slot; }

// The wheel's slot in the strip from the stored half-zone (0..25).
std::int16_t wheel_slot_of(std::int32_t zone) {
    // Half-zones 0 to 3 all give the left scroll slot, since 2 and 3 also come out as 1 - 1 = 0. 4
    // to 21 give letter slots 1 to 9, and 22 up the right scroll slot.
    if (zone < 2) return scroll_left_slot;
    if (zone / 2 < 11) return static_cast<std::int16_t>(zone / 2 - 1);
    return scroll_right_slot;
}

void move_highlight(name_entry_state& e, const name_entry_input& in, std::int16_t slot) {
    const std::int16_t old_slot = e.wheel_slot;
    if (slot == old_slot) {
        // llabs lets a clock that jumped backwards count as elapsed time, so scrolling can't stall
        // on it.
        if (in_scroll_zone(slot) && std::llabs(in.now_ms - e.scroll_ms) > e.scroll_interval_ms) {
            const bool left = slot == scroll_left_slot;
            e.highlight = static_cast<std::int16_t>(e.highlight + (left ? -1 : 1));
            const std::int32_t travel = left ? in.steering + 2048 : 2048 - in.steering;
            // The nearer the wheel is to its stop, the shorter the wait for the next step: a
            // travel of 157 gives 157 / 315.07693 * 500, about 249 ms, and a travel near 0 is held
            // at 50 ms.
            const auto interval = static_cast<std::int64_t>(travel / scroll_travel_per_second * 1000.0 * 0.5);
            e.scroll_interval_ms = std::max(fastest_scroll_ms, interval);
            e.scroll_ms = in.now_ms;
        }
    } else {
        std::int32_t moved = slot - old_slot;
        // A scroll slot shares its character with the letter slot beside it, so that border must
        // not count as a move: slot 5 to 0 is -5 + 1 = -4, which takes highlight 12 to 8, the
        // first of the strip.
        if (slot == scroll_left_slot || old_slot == scroll_right_slot)
            moved += 1;
        else if (slot == scroll_right_slot || old_slot == scroll_left_slot)
            moved -= 1;
        e.highlight = static_cast<std::int16_t>(e.highlight + moved);
        e.scroll_ms = in.now_ms;
        e.scroll_interval_ms = fastest_scroll_ms;
    }
    e.wheel_slot = slot;
    e.highlight = std::clamp<std::int16_t>(e.highlight, 0, name_strip_end);
}

// Both ends move together, which keeps the strip nine characters wide.
void shift_strip(name_entry_state& e, std::int16_t by) {
    e.strip_first = static_cast<std::int16_t>(e.strip_first + by);
    e.strip_last = static_cast<std::int16_t>(e.strip_last + by);
}

}  // namespace

// The numbers depend on each other: slot 1 is the strip's first character, so slot 5 stands on 8 +
// 5 - 1 = 12, the highlight.
void reset_name_entry(name_entry_state& entry) {
    entry.name = {};
    entry.length = 0;
    entry.letters_left = 6;
    entry.highlight = 12;
    entry.strip_first = 8;
    entry.strip_last = 16;
    entry.wheel_slot = 5;
    entry.last_scroll_step = 0;
    entry.scroll_step = 0;
    entry.scroll_left = 0;
    entry.scroll_right = 0;
}

void prefill_name_entry(name_entry_state& entry, bool remember, std::string_view default_name) {
    // Set even when nothing is remembered, or the caller would come back here every frame.
    entry.prefill_done = 1;
    if (!remember) return;
    // Without a terminator find returns npos and min keeps the whole string; the next line leaves
    // room for the closing zero.
    const std::string_view kept = default_name.substr(0, std::min(default_name.find('\0'), default_name.size()));
    const std::size_t n = std::min(kept.size(), entry.name.size() - 1);
    entry.name = {};
    std::copy_n(kept.begin(), n, entry.name.begin());
    entry.length = static_cast<std::int16_t>(n);
}

name_entry_step step_name_entry(name_entry_state& e, const name_entry_input& in, wheel_zone_fn zone,
                                void* zone_context) {
    // Where the wheel stands: 26 half-zones across the travel.
    std::int32_t z = (in.steering + 2048) / 157;
    // Full right lock, 2048, would give 4096 / 157 = 26, one past the last half-zone.
    z = std::clamp(z, 0, 25);
    const std::int16_t slot = wheel_slot_of(zone(zone_context, z, letter_zone_limit));
    e.scroll_left = slot == scroll_left_slot ? 1 : 0;
    e.scroll_right = slot == scroll_right_slot ? 1 : 0;
    move_highlight(e, in, slot);

    // A full name can only be shortened or ended.
    if (e.length >= static_cast<std::int16_t>(e.name.size() - 1)) {
        const std::int32_t z4 = std::clamp((in.steering + 2048) / 1024, 0, 3);
        const std::int32_t s4 = zone(zone_context, z4, full_name_zone_limit);
        // Replaces whatever move_highlight chose: quarters 0 and 1 select delete, 2 and 3 select
        // end. The slots 8 and 9 match those characters in the strip 32..40.
        e.highlight = static_cast<std::int16_t>(name_delete_index + s4 / 2);
        e.wheel_slot = static_cast<std::int16_t>(s4 / 2 + 8);
        e.scroll_left = 0;
        e.scroll_right = 0;
        if (e.strip_last == name_delete_index) shift_strip(e, 1);
    }

    // The strip follows by one position a frame, so a distant highlight is reached over several
    // frames.
    if (e.highlight < e.strip_first) shift_strip(e, -1);
    if (e.highlight > e.strip_last) shift_strip(e, 1);
    // At an end of the strip nothing is left to scroll, and clearing the flag lets the character
    // there be taken from the scroll slot.
    if (e.strip_first == 0) e.scroll_left = 0;
    if (e.strip_last == name_strip_end) e.scroll_right = 0;

    const bool live_scroll = e.scroll_left != 0 || e.scroll_right != 0;
    // A press during a live scroll is dropped, but an expired timer gets through. An abort works
    // only with take set too.
    if (!in.timer_expired && !(in.take && !live_scroll)) return {};
    const char c = name_charset[static_cast<std::size_t>(e.highlight)];
    // Tested before any edit, so the highlighted letter is not added on expiry or abort.
    if (c == '}' || in.timer_expired || in.abort) return {name_entry_result::finished, false};
    if (c == '{') {
        if (e.length > 0) --e.length;
    } else if (e.length < static_cast<std::int16_t>(e.name.size() - 1)) {
        e.name[static_cast<std::size_t>(e.length)] = c;
        ++e.length;
        // Counts 6 down to 0: the first five letters leave 5 to 1 and restart the timer, the sixth
        // leaves 0 and does not. Deleting costs nothing here.
        e.letters_left = e.letters_left >= 2 ? static_cast<std::int16_t>(e.letters_left - 1) : std::int16_t{0};
    }
    e.name[static_cast<std::size_t>(e.length)] = '\0';
    return {name_entry_result::changed, e.letters_left > 0};
}

void run_name_entry(ostrel_flow& flow) {
    name_entry_state& e = flow.state.name_entry;
    attract_state& a = flow.state.attract;
    if (a.step == attract_step_name_entry) {
        a.step = 0;
        set_mode_timer(flow, name_entry_first_ms);
        flow.parts->attract_sequence(flow, 0, true);
    }
    if (e.prefill_done == 0) {
        const config* settings = flow.score_session.settings;
        prefill_name_entry(e, settings != nullptr && settings->remember_name,
                           settings != nullptr ? std::string_view(settings->default_name) : std::string_view());
        show_entered_name(e);
    }

    name_entry_input in;
    in.now_ms = flow.now_ms;
    in.steering = flow.inputs.steering_position;
    in.abort = flow.inputs.was_pressed(flow_control::abort);
    // Asked every frame: the accelerator arms itself while it is released.
    in.take = flow.services->accelerator_pressed() || in.abort;
    in.timer_expired = race_globals.timer.expired(flow.now_ms);
    const name_entry_step step = step_name_entry(
        e, in,
        [](void* services, std::int32_t zone, std::int32_t limit) {
            return static_cast<flow_services*>(services)->wheel_zone(zone, limit);
        },
        flow.services);
    e.first_frame = 0;

    if (step.result == name_entry_result::finished) {
        high_score_book& book = *flow.scores;
        e.active = 0;
        a.step = post_race_attract_step(book.last_track);
        set_mode_timer(flow, 0);
        // The name must be inserted before it is cleared below; clearing prefill_done lets the
        // next entry prefill again.
        insert_high_score(book, flow.score_session, e.name, book.last_race_time, book.last_track,
                          book.last_race_mirrored, static_cast<std::int8_t>(ostrel_choices.car_choice));
        e.name = {};
        e.length = 0;
        e.prefill_done = 0;
        show_entered_name(e);
    } else if (step.result == name_entry_result::changed) {
        if (step.restart_timer) set_mode_timer(flow, name_entry_letter_ms);
        show_entered_name(e);
    }
    flow.parts->run_attract_demo_race(flow, true, false, race_globals.selected_track.load());
}

}  // namespace tvl
