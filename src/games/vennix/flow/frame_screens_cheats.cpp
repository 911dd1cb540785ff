/*
 * Shows the names of the cheats in force around a race start, under a heading, and fades them out.
 * A stamp marks the list as present; the first draw in a showing state builds the names once, and
 * later draws reuse them while the fade runs from the latest stamp. When the fade ends the list
 * stops being present, and the next draw call empties it so that a later stamp leads to a fresh
 * build.
 */
#include "games/vennix/flow/frame_screens_cheats.h"

#include <algorithm>

#include "base/cheat_codes.h"
#include "games/vennix/flow/frame_screens.h"
#include "games/vennix/flow/race_memory.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/text/text_writer.h"

namespace tvl {

namespace {

// The case numbers are positions in cheat_code_table, so reordering that table means changing them
// too.
bool modifier_on(const race_modifiers& m, std::size_t entry) {
    switch (entry) {
        case 6: return m.no_reset;
        case 7: return m.no_crash;
        case 8: return m.physics;
        case 9: return m.unlimited_time;
        default: return false;
    }
}

// Leaves the stamp and present alone, since a build calls this on a list that has just been
// stamped.
void empty_cheat_list(active_cheat_list_state& cheats) {
    for (std::string& name : cheats.names) name.clear();
    cheats.count = 0;
    cheats.mode = 0;
}

}  // namespace

void stamp_active_cheat_list(active_cheat_list_state& list, double now_ms) {
    list.stamp_ms = now_ms;
    list.present = true;
}

void build_active_cheat_list(active_cheat_list_state& list, bool handling_set, std::uint8_t handling,
                             const race_modifiers& modifiers) {
    empty_cheat_list(list);
    list.mode = 1;
    // Stops at five names, the size of the array; further active cheats are left out.
    for (std::size_t i = 0; i < cheat_code_table.size() && list.count < list.names.size(); ++i) {
        const cheat_code_entry& entry = cheat_code_table[i];
        // An entry with a handling code is judged by that code alone; the others are looked up by
        // position in the modifiers.
        const bool active = entry.handling != no_handling ? handling_set && handling == entry.handling
                                                          : modifier_on(modifiers, i);
        if (active) list.names[list.count++] = std::string(entry.name);
    }
}

void draw_active_cheat_list(overlay_draw_list& list, active_cheat_list_state& cheats, std::uint16_t state,
                            double now_ms, bool original_font, bool handling_set, std::uint8_t handling,
                            const race_modifiers& modifiers) {
    if ((state != 8 && state != 13 && state != 14) || !cheats.present) {
        if (cheats.mode == 1) empty_cheat_list(cheats);
        return;
    }
    // Handling and modifiers are read only here, so changes to them don't show until the list has
    // been emptied. A build that finds nothing still sets mode to 1 and is not repeated each
    // frame.
    if (cheats.mode != 1) build_active_cheat_list(cheats, handling_set, handling, modifiers);
    if (cheats.count == 0) return;
    const float f = cheat_text_fade(cheats.stamp_ms, now_ms);
    if (f <= 0.0f) {
        cheats.present = false;
        return;
    }
    // Text and shadow fade together from 255 and 80: a fade of 0.5 gives alphas 127 and 40.
    const auto a = static_cast<std::uint32_t>(255.0f * f);
    const auto b = static_cast<std::uint32_t>(80.0f * f);
    text_writer writer;
    writer.list = &list;
    writer.set_font(original_font ? 12 : 23);
    writer.alignment = align_centre;
    writer.advance = original_font ? std::array<float, 2>{0.9f, 0.9f} : std::array<float, 2>{0.75f, 0.7f};
    writer.pen_x = 320.0f;
    writer.pen_y = original_font ? 125.0f : 115.0f;
    writer.shadow_colour = b << 24;
    writer.colour = 0xffffffu | (a << 24);
    writer.draw_text_shadowed(cheats.count == 1 ? "Cheat Enabled" : "Cheats Enabled", 0.3f);
    writer.new_line();
    writer.set_font(9);
    for (std::size_t i = 0; i < cheats.count && i < cheats.names.size(); ++i) {
        writer.advance = {0.75f, 0.75f};
        writer.pen_x = 320.0f;
        writer.draw_text_shadowed(cheats.names[i], 0.3f);
        // The larger second value is in force only for new_line; the next pass restores 0.75
        // before it draws.
        writer.advance = {0.75f, 1.2f};
        writer.new_line();
    }
}

}  // namespace tvl
