/*
 * Draws text and sprites laid over a running race, from the player's place to the coin count. Each
 * drawing function takes the frame's view, returns early when its part does not apply, and
 * otherwise adds items to the overlay list. What must last from frame to frame (cue times, list
 * order, sign growth, coin spin) is kept in the shared race_display, so the results depend on
 * earlier calls as well as on the view. Cues, lamps and the coin model go out through the effects
 * object.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include <fmt/format.h>

#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/race_display_view.h"
#include "games/vennix/flow/race_hud_text.h"
#include "games/vennix/flow/race_markers.h"
#include "games/vennix/flow/track_map_behaviours.h"
#include "runtime/game_math.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/text/message_table.h"
#include "runtime/text/text_writer.h"

namespace tvl {

namespace {

constexpr std::int32_t leader_cue = 21;
constexpr std::int32_t stop_leader_cue = 0x8015;
constexpr std::int32_t wrong_way_cue = 4124;
constexpr std::uint32_t driver_message = 55;

// The index is held below nine as well as below the count, so a larger count in the view can't
// lead to a read past the ninth ghost.
bool active_ghost(const race_view& view, std::int32_t g) {
    return g >= 0 && g < view.ghost_count && g < 9 && !view.ghosts[static_cast<std::size_t>(g)].inactive;
}

// Slots 0 to 7 are stations and 8 to 16 are ghosts, so slot 10 reads ghost 2; a higher slot counts
// as no progress.
float slot_progress(const race_view& view, std::uint8_t slot) {
    if (slot < 8) return view.stations[slot].progress;
    return slot - 8 < 9 ? view.ghosts[static_cast<std::size_t>(slot - 8)].progress : 0.0f;
}

// The standings' tag glyph of a mark value.
char standings_mark(std::uint8_t mark) {
    constexpr std::array<char, 4> glyphs{' ', 1, 6, ' '};
    return glyphs[mark & 3u];
}

// The leader cue's 3 s rule: an old cue is stopped before anything else.
void expire_leader_cue(leader_cue_memory& leader, const race_view& view, bool sound,
                       race_display_effects& effects) {
    // A start of 0 means no cue is pending. The time is cleared even with the sound off, so the
    // cue can be armed again later.
    if (leader.start != 0 && view.now_ms - leader.start > 3000) {
        leader.start = 0;
        if (sound) effects.request_cue(stop_leader_cue);
    }
}

}  // namespace

void draw_place_and_leader(overlay_draw_list& list, const race_view& view, race_display_effects& effects) {
    std::int32_t active_ghosts = 0;
    for (std::int32_t g = 0; g < view.ghost_count; ++g) active_ghosts += active_ghost(view, g) ? 1 : 0;
    const std::int32_t field = view.human_count + view.drone_count;
    // Inactive ghosts still count here; a lone car whose ghosts are all inactive is turned away
    // further down, when the size comes to 1.
    if (view.state != 8 || view.explorer || field + view.ghost_count < 2) return;

    std::int32_t ahead = 0;
    if (view.lap_length == 0.0f) {
        // The stored place is used as the number of cars ahead, so it counts from 0; a viewed
        // index out of range falls back to station 0.
        ahead = view.stations[view.viewed >= 0 && view.viewed < 8 ? view.viewed : 0].place;
    } else {
        // The comparison is strict, so equal cars share the better place and the own car never
        // counts itself. With 3.2 against 3.5, 3.2 and 2.9, one car is ahead and the place is 2.
        const float own = view.stations[0].progress;
        for (std::int32_t i = 0; i < view.car_count && i < 8; ++i) {
            const std::int16_t n = view.cars[static_cast<std::size_t>(i)];
            if (n >= 0 && n < 8 && view.stations[static_cast<std::size_t>(n)].progress > own) ++ahead;
        }
        if (field < 2) {
            for (std::int32_t g = 0; g < view.ghost_count; ++g)
                if (active_ghost(view, g) && view.ghosts[static_cast<std::size_t>(g)].progress > own) ++ahead;
        }
    }

    std::int32_t size = 0;
    bool sound = false;
    if (view.car_count == 1) {
        size = 1 + active_ghosts;
        if (size == 1) {
            effects.set_leader_lamp(false);
            return;
        }
        sound = view.style[leader_sound_with_ghosts];
    } else {
        size = field;
        sound = view.style[leader_sound_with_players_drones];
    }

    leader_cue_memory& leader = race_display.leader;
    const std::int32_t place = ahead + 1;
    // Acts on a change of the lead, not on each frame in it. Losing the lead clears `played`, but
    // `start` still blocks a quick repeat: taken at 10000, lost at 11000 and retaken at 12000
    // gives one cue, as 3 s have not passed.
    if (place == 1 && leader.last_place != 1 && !view.demo_race) {
        effects.set_leader_lamp(true);
        expire_leader_cue(leader, view, sound, effects);
        if (!leader.played && leader.start == 0) {
            leader.start = view.now_ms;
            leader.played = true;
            if (sound) effects.play_cue(leader_cue);
        }
    } else if (place != 1 && leader.last_place == 1) {
        effects.set_leader_lamp(false);
        expire_leader_cue(leader, view, sound, effects);
        leader.played = false;
    }
    leader.last_place = place;

    // "2/4"; a field of ten or more in decimal.
    std::array<char, 24> text{};
    // Two 32-bit numbers and the slash need at most 23 characters, so the size returned can't
    // exceed the buffer.
    const auto out = fmt::format_to_n(text.data(), text.size(), "{}/{}", place, size);
    text_writer writer = hud_writer(list, view, 5, 10);
    writer.alignment = align_right;
    writer.pen_x = 622.5f;
    writer.pen_y = 400.0f;
    writer.draw_text({text.data(), out.size});
}

void draw_side_standings(overlay_draw_list& list, const race_view& view) {
    if (view.state != 8 && view.state != 9 && view.state != 10 && view.state != 14) return;
    side_standings_list& standings = race_display.standings;
    const std::size_t count = std::min<std::size_t>(standings.count, standings.slots.size());
    // One bubble pass a frame over the order kept from the last one. A slot climbs at most one row
    // per frame but can sink several: progress 1, 2, 3 becomes 2, 3, 1, then 3, 2, 1. Writing k +
    // 1 < count also keeps an empty list from wrapping below zero.
    for (std::size_t k = 0; k + 1 < count; ++k) {
        if (slot_progress(view, standings.slots[k + 1]) > slot_progress(view, standings.slots[k]))
            std::swap(standings.slots[k], standings.slots[k + 1]);
    }

    text_writer writer = hud_writer(list, view, 8, 10);
    writer.alignment = align_right;
    writer.advance = {0.8f, 0.8f};
    const std::uint8_t language = view.language == 4 ? 0 : view.language;
    std::int32_t row = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t slot = standings.slots[k];
        const bool ghost = slot >= 8;
        if (slot >= race_slot_count) continue;
        if (ghost && !active_ghost(view, slot - 8)) continue;
        if (!ghost && (view.stations[slot].flag_word & 0x00300001u) != 0) standings.stamps[k] = view.now_ms;
        // Bit 0x80 of the clock flips every 128 ms, which makes the name blink. A blinked-out name
        // still uses up its row so that those below hold still, while a slot skipped above leaves
        // no gap.
        if ((view.now_ms & 0x80) != 0 && view.now_ms - standings.stamps[k] <= 2999) {
            ++row;
            continue;
        }
        std::uint32_t colour = car_marker_colour(view, slot);
        std::array<char, 2> tag{};
        std::string_view name;
        if (ghost) {
            const race_view_ghost& g = view.ghosts[static_cast<std::size_t>(slot - 8)];
            // Clearing the top bit keeps a ghost's alpha below 128, so it looks fainter than a
            // car.
            colour &= 0x7FFFFFFFu;
            tag = {g.kind == 7 ? 'Q' : standings_mark(g.mark), ' '};
            name = bounded_name(g.name);
        } else {
            const race_view_station& s = view.stations[slot];
            tag = {static_cast<char>('1' + slot), standings_mark(s.mark)};
            name = bounded_name(s.name);
        }
        if (name.empty()) name = message_text(driver_message, language).text;
        writer.colour = colour;
        // Row 0 lies at 212.5 and each further row 10 lower in value: 202.5, 192.5 and so on.
        writer.pen_y = (170.0f - 8.0f * static_cast<float>(row)) * 1.25f;
        writer.pen_x = 630.0f;
        writer.draw_text({tag.data(), tag.size()});
        writer.pen_x = 605.0f;
        writer.draw_text(name);
        ++row;
    }
}

void draw_wrong_way_sign(overlay_draw_list& list, const race_view& view, race_display_effects& effects) {
    wrong_way_sign_state& sign = race_display.wrong_way;
    if (!(view.wrong_way && view.state == 8 && view.view_mode >= 1 && view.view_mode <= 4 && !view.explorer)) {
        // The reset makes the next showing start afresh, with its cue, in the middle of the
        // screen.
        sign = {};
        return;
    }
    if (sign.start == 0) {
        effects.request_cue(wrong_way_cue);
        sign.start = view.now_ms;
    }
    // The sign holds its size for a second, then moves at 1.3 per second and arrives after about
    // 0.77 s. Growth 0 is centre (320, 142) with half height 40; growth 1 is (45, 64) with half
    // height 15.
    if (view.now_ms - sign.start > 1000) sign.growth = std::min(1.0f, sign.growth + 1.3f * view.frame_seconds);
    const float a = sign.growth;
    const float cx = 320.0f - 275.0f * a;
    const float cy = 142.0f - 78.0f * a;
    const float h = 40.0f - 25.0f * a;
    const bool dim_half = (view.now_ms & 0x100) != 0;
    // While it is still growing the sign is fully transparent in alternate spells of 256 ms; once
    // in its corner it stays lit.
    const std::uint32_t colour = dim_half && a < 1.0f ? 0x00FFFFFFu : 0xFFFFFFFFu;
    overlay_item item;
    make_hud_sprite_item(item, race_display.hud_textures[10], static_cast<std::int32_t>(cx + 1.75f * h),
                         static_cast<std::int32_t>(cy + h), static_cast<std::int32_t>(cx - 1.75f * h),
                         static_cast<std::int32_t>(cy - h), list.hud_shift, colour);
    list.add_item(item);
}

void draw_lap_time_popup(overlay_draw_list& list, const race_view& view) {
    const race_view_lap_popup& popup = view.popup;
    // The milliseconds left of the 3 s, negative once they are over. Shown at 5000 and drawn at
    // 7500, 500 remain, which gives a fade alpha of 127.
    const auto e = static_cast<std::int32_t>(static_cast<std::uint32_t>(popup.shown_at + 3000 - view.now_ms));
    if (e < 0 || view.view_mode < 1 || view.view_mode > 4) return;
    const std::uint32_t a = e <= 1000 ? static_cast<std::uint32_t>(e * 255 / 1000) : 255u;
    std::uint32_t u = 0xFF0000FFu;
    if (popup.lap_line) u = popup.record ? color_cycle_at(0, 11, view.now_ms) : 0xAFFFAAAAu;
    text_writer writer = hud_writer(list, view, 6, 20);
    writer.alignment = align_centre;
    // The fade takes over only when it is below the colour's own alpha, so translucent text never
    // brightens: for 0xAF (175) that is from 686 ms left.
    writer.colour = a < 255 && a < (u >> 24) ? ((u & 0x00FFFFFFu) | (a << 24)) : u;
    writer.pen_x = 320.0f;
    if (view.style[large_split_times]) {
        writer.pen_y = popup.lap_line ? 84.0f : 52.0f;
    } else if (view.view_mode == 3) {
        writer.pen_y = 225.0f;
        writer.advance = {0.4f, 0.4f};
    } else {
        writer.pen_y = 75.0f;
        writer.advance = {0.7f, 0.7f};
    }
    std::array<char, 96> text{};
    // Cutting the text to 64 characters leaves room in the 96 for what the format adds.
    const auto out = fmt::format_to_n(text.data(), text.size(), "?{}\n", popup.timer_text.substr(0, 64));
    writer.draw_text({text.data(), std::min(out.size, text.size())});
    if (!popup.lap_line) return;
    // The split goes on the line below the timer text.
    std::uint32_t split = popup.ahead ? 0xAF0000FFu : 0xAFFFFFFFu;
    if (a < 175) split = (split & 0x00FFFFFFu) | (a << 24);
    writer.colour = split;
    const auto line = fmt::format_to_n(text.data(), text.size(), "\n{}", popup.split_text.substr(0, 64));
    writer.draw_text({text.data(), std::min(line.size, text.size())});
}

void draw_coin_counter(overlay_draw_list& list, const race_view& view, race_display_effects& effects) {
    if (view.state == 14 || !view.solo || view.guest) return;
    coin_spin_state& spin = race_display.coins;
    constexpr float speed_step = 0.012566371f;
    constexpr float speed_cap = 0.050265484f;
    constexpr float slowing = 0.0000062831855f;
    const std::int32_t k = view.coins;
    const std::int64_t gap = view.now_ms - spin.previous;
    spin.previous = view.now_ms;
    // After more than a second without a draw the new count is taken over at rest, so coins gained
    // meanwhile start no spin.
    if (gap <= 1000) {
        if (k != spin.last_count) {
            spin.last_count = k;
            // Coins in quick succession add up, to four steps at most. The duration is the time to
            // slow to rest: one step from rest lasts 2000 ms and makes two full turns, the cap
            // lasts 8000 ms and makes 32, so the spin ends where it began.
            spin.speed = std::min(std::max(spin.speed, 0.0f) + speed_step, speed_cap);
            spin.start = view.now_ms;
            spin.duration = spin.speed / slowing;
        }
    } else {
        spin.speed = 0.0f;
        spin.angle = 0.0f;
        spin.duration = 0.0f;
        spin.last_count = k;
    }
    if (static_cast<float>(view.now_ms - spin.start) < spin.duration) {
        const auto d = static_cast<float>(gap);
        // The constant is half of `slowing`: this is the exact path under even braking, so the
        // angle hardly depends on the frame rate.
        spin.angle += spin.speed * d - 0.0000031415927f * d * d;
        while (spin.angle > 2.0f * std::numbers::pi_v<float>) spin.angle -= 2.0f * std::numbers::pi_v<float>;
        spin.speed -= slowing * d;
    } else {
        spin.angle = 0.0f;
    }
    effects.draw_coin_count(list, k, 0xFF000000u, 614.0f, 470.0f, 8.0f, spin.angle);
}

}  // namespace tvl
