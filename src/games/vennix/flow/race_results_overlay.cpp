/*
 * Draws the results screen after a race: a message triple, one row per timed car or ghost with the
 * fastest first, and the closing lines with the player's place. Messages are picked once per call
 * and passed to both the triple and the closing lines, so the two agree. The standings rebuild the
 * rank table in the shared display state on each call, and the closing lines read slot 0 from it,
 * so the standings must be drawn first. Slots 0 to 7 are cars and slots from 8 are ghosts.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "games/vennix/flow/overlay_boxes.h"
#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/race_display_view.h"
#include "games/vennix/flow/race_hud_text.h"
#include "games/vennix/flow/race_markers.h"
#include "games/vennix/flow/track_map_behaviours.h"
#include "runtime/frame_helpers.h"
#include "runtime/game_math.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/text/text_writer.h"

namespace tvl {

namespace {

// Marks a slot without a row yet. It can't be 0, because a ghost leading several cars is stored
// with rank 0.
constexpr std::uint8_t not_listed = 0xFF;

// The three lines share one writer, so centring and font carry on from line to line. HUD y grows
// upwards, which is why the later lines have smaller values.
void draw_message_triple(overlay_draw_list& list, const race_view& view, const results_messages& messages) {
    const bool original = view.style[original_font];
    auto draw = [&](text_writer& writer, std::uint32_t id) {
        if (original)
            writer.draw_message(id);
        else
            writer.draw_message_shadowed(id, 1.5f);
    };
    text_writer writer = hud_writer(list, view, 11, 0);
    writer.alignment = align_centre;
    writer.colour = color_cycle_at(1024, 11, view.now_ms);
    writer.pen_x = 320.0f;
    writer.pen_y = 100.0f;
    draw(writer, messages.first);
    writer.set_font(original ? 12 : 23);
    if (!original) writer.advance = {0.7f, 0.7f};
    writer.colour = 0xFFFFFFFFu;
    writer.pen_y = 70.0f;
    draw(writer, messages.second);
    writer.pen_y = 50.0f;
    draw(writer, messages.third);
}

void add_results_bar(overlay_draw_list& list, float y, std::uint32_t colour, std::uint32_t near_alpha,
                     std::uint32_t far_alpha) {
    // The colour's own alpha is dropped, since the two ends of the gradient bring theirs. A bar is
    // 30 units high and rows lie 26 x 1.25 = 32.5 apart, which leaves a 2.5 gap.
    const std::uint32_t rgb = colour & 0x00FFFFFFu;
    list.add_item(gradient_bar_item(70.0f, 570.0f, y - 17.0f, y + 13.0f, rgb | (near_alpha << 24), rgb | (far_alpha << 24),
                                    overlay_window.mirrored));
}

// The candidate of the next results row: the fastest slot not yet ranked.
struct results_candidate {
    std::int32_t slot = -1;
    std::uint32_t time = 0;
};

// Works as a selection sort spread over calls: each call returns the fastest slot whose rank is
// still not_listed, so the caller must store a rank before asking again. Slot -1 means that nobody
// with a time is left. On equal times the earlier position wins.
results_candidate next_candidate(const race_view& view, std::int32_t positions) {
    race_display_state& d = race_display;
    results_candidate best;
    for (std::int32_t k = 0; k < positions; ++k) {
        const std::int32_t slot = k < 8 ? view.link_slot_order[static_cast<std::size_t>(k)] & 7 : k;
        const auto s = static_cast<std::size_t>(slot);
        const std::uint32_t t = view.slot_times[s];
        auto& cached = d.results_time_cache[static_cast<std::size_t>(k)];
        // The first time seen at a position is kept, so its row stays when the live time goes back
        // to 0. A live time still takes precedence.
        if (t != 0 && cached == 0) cached = static_cast<std::int32_t>(t);
        const std::uint32_t candidate = t != 0 ? t : static_cast<std::uint32_t>(cached);
        if (candidate == 0 || d.results_rank[s] != not_listed) continue;
        if (best.slot < 0 || candidate < best.time) best = {slot, candidate};
    }
    return best;
}

// The result may point into scratch, so the caller must keep that buffer alive until the name is
// drawn. Slot 2 without a name becomes "Player 3". An empty result leaves the row without a name,
// but its bar and time are still drawn.
std::string_view results_name(const race_view& view, std::int32_t slot, std::array<char, 16>& scratch) {
    if (slot < 8) {
        const race_view_station& s = view.stations[static_cast<std::size_t>(slot)];
        if (s.role != 2) return "Drone";
        const std::string_view name = bounded_name(s.name);
        if (!name.empty()) return name;
        const auto out = fmt::format_to_n(scratch.data(), scratch.size(), "Player {}", static_cast<char>('1' + slot));
        return {scratch.data(), out.size};
    }
    const std::int32_t g = slot - 8;
    if (g >= view.ghost_count || g >= 9) return {};
    const race_view_ghost& ghost = view.ghosts[static_cast<std::size_t>(g)];
    return ghost.kind == 1 ? std::string_view("Free") : bounded_name(ghost.name);
}

void draw_standings(overlay_draw_list& list, const race_view& view, race_display_effects& effects) {
    race_display_state& d = race_display;
    d.results_rank.fill(not_listed);
    const bool original = view.style[original_font];
    const std::int32_t positions = 8 + std::clamp(view.ghost_count, 0, 9);
    const bool several_cars = view.human_count + view.drone_count >= 2;
    float y = 340.0f;
    std::int32_t ghost_offset = 0;
    for (std::int32_t r = 0; r < positions; ++r) {
        const results_candidate chosen = next_candidate(view, positions);
        if (chosen.slot < 0) continue;
        const std::int32_t slot = chosen.slot;
        // With several cars, the first ghost met lowers its own rank and those after it by one,
        // once only, however many ghosts follow. The order car, ghost, car is numbered 1, 1, 2; a
        // ghost in front gets 0 and shows no number.
        if (slot >= 8 && several_cars) ghost_offset = 1;
        y -= 26.0f;
        const float big_y = y * 1.25f;

        std::uint32_t colour = car_marker_colour(view, slot);
        if (slot < 8 && view.stations[static_cast<std::size_t>(slot)].role != 2 &&
            !view.style[color_drones_on_track_map_and_radar])
            colour = 0xFF000000u;
        // Bit 0x100 of the clock flips every 256 ms, so the row of slot 0 alternates between the
        // strong and the faint bar.
        const bool pulse = slot == 0 && (view.now_ms & 0x100) != 0;
        add_results_bar(list, big_y, colour, pulse ? 0x2Cu : 0xB0u, pulse ? 0x07u : 0x1Fu);

        const std::int32_t rank = r + 1 - ghost_offset;
        if (!(slot >= 11 && several_cars) && rank >= 1) {
            text_writer writer = hud_writer(list, view, 5, 0);
            writer.advance = {0.9f, 0.9f};
            if (!original) writer.shadow_colour = 0xFF888888u;
            writer.pen_x = 75.0f;
            writer.pen_y = big_y;
            std::array<char, 16> text{};
            const auto out = fmt::format_to_n(text.data(), text.size(), "{:d}", rank);
            writer.draw_text_shadowed({text.data(), out.size}, 4.0f);
        }

        std::array<char, 16> scratch{};
        const std::string_view name = results_name(view, slot, scratch);
        if (!name.empty()) {
            text_writer writer = hud_writer(list, view, original ? 12 : 23, 0);
            if (original) {
                writer.pen_x = 82.5f;
                writer.pen_y = big_y;
            } else {
                writer.advance = {0.68f, 1.0f};
                writer.pen_x = 90.0f;
                // Set 2.5 units lower than the rank and the time, because the offset of 2 is
                // scaled as well: for the first row y is 314, giving 390 instead of 392.5.
                writer.pen_y = (y - 2.0f) * 1.25f;
            }
            writer.draw_text_shadowed(name, original ? 4.0f : 2.0f);
            if (slot < 8 && ((view.link_mask >> slot) & 1u) != 0)
                effects.draw_player_stats_block(list, slot, 140.0f, y - 300.0f);
        }

        text_writer time_writer = hud_writer(list, view, 6, 0);
        time_writer.alignment = align_right;
        time_writer.advance = {0.6f, 0.6f};
        time_writer.pen_x = 412.5f;
        time_writer.pen_y = big_y;
        const auto time = format_race_time(chosen.time);
        time_writer.draw_text_shadowed({time.data(), strnlen(time.data(), time.size())}, original ? 4.0f : 2.0f);

        // Stored even when no number was drawn, otherwise the same slot would be chosen again for
        // the next row.
        d.results_rank[static_cast<std::size_t>(slot)] = static_cast<std::uint8_t>(rank);
    }
}

void draw_closing_lines(overlay_draw_list& list, const race_view& view, race_display_effects& effects,
                        const results_messages& messages) {
    race_display_state& d = race_display;
    text_writer writer = hud_writer(list, view, 11, 0);
    writer.colour = color_cycle_at(0, 11, view.now_ms);
    if (view.language == 4 && messages.clutch) {
        writer.advance = {0.8f, 1.0f};
        writer.pen_x = 20.0f;
    } else {
        writer.alignment = align_centre;
        writer.pen_x = 320.0f;
    }
    writer.pen_y = 25.0f;
    // Still not_listed when slot 0 has no time; the value is passed on to the display state as it
    // is.
    const std::uint8_t q = d.results_rank[0];
    d.player_rank = q;
    // The lamp blinks in steps of 128 ms and turns steady only once slot 0 ranks first and has a
    // result.
    effects.set_leader_lamp((view.now_ms & 0x80) != 0 || (q == 1 && view.stations[0].result != 0));
    if (!view.free_game)
        writer.draw_message(66);
    else if ((view.now_ms & 0x100) != 0)
        writer.draw_message(67);

    // Keeps q - 1 within the place pictures: this drops both rank 0 and not_listed, as well as
    // places beyond the eighth.
    if (q < 1 || q > 8) return;
    const float centre = 320.0f + list.hud_shift;
    add_hud_picture(list, 0, d.hud_textures[q - 1u], centre - 160.0f, centre + 160.0f, 410.0f, 450.0f, 0.0f, 255.0f,
                    0.0f, 31.0f);
    text_writer title = hud_writer(list, view, view.style[original_font] ? 12 : 23, 0);
    title.alignment = align_centre;
    title.pen_x = 320.0f;
    title.pen_y = 460.0f;
    title.draw_message(68);
}

}  // namespace

// The first matching case wins, so the order is the priority: a guest never gets to the mileage or
// driving hints. Each triple is three consecutive message ids, and the clutch mark also changes
// how the closing line is laid out.
results_messages choose_results_messages(const race_view& view) {
    auto triple = [](std::uint32_t first, bool clutch = false) {
        return results_messages{first, first + 1, first + 2, clutch};
    };
    if (view.guest) return triple(69);
    const auto miles = static_cast<std::int64_t>(static_cast<double>(view.mileage) +
                                                 static_cast<double>(view.stations[0].distance));
    for (std::uint32_t i = 0; i < std::size(mileage_marks); ++i) {
        // The race just driven is included in the total. A mark at 1000 would match from 1000 to
        // 1020 and not at 1021; the mark with index 2 uses messages 84 to 86.
        const std::int64_t past = miles - mileage_marks[i];
        if (past >= 0 && past <= 20) return triple(78 + 3 * i);
    }
    const bool finished = view.slot_times[0] != 0;
    if (finished && view.options_hint_due) return triple(102);
    if (view.landing_hints > 3) return triple(105);
    if (view.race_gearbox == 1) {
        if (finished) return triple(111);
    } else if (view.race_gearbox == 0 && (view.driving_hint_flags & 0x40u) == 0) {
        return triple(108, true);
    }
    if (view.option_class == 2 && view.landing_hints == 0) return triple(114);
    return {};
}

void draw_results_overlay(overlay_draw_list& list, const race_view& view, race_display_effects& effects) {
    const results_messages messages = choose_results_messages(view);
    if (messages.first != 255) draw_message_triple(list, view, messages);
    race_display_state& d = race_display;
    // Runs on the first call only, as the reset empties the handle. The element has to be removed
    // before that, while the handle still names it.
    if (d.map_group) {
        remove_screen_element(d.map_group);
        effects.hide_lap_target();
        d.map_group.reset();
    }
    draw_standings(list, view, effects);
    draw_closing_lines(list, view, effects, messages);
}

}  // namespace tvl
