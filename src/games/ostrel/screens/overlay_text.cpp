/*
 * Keeps one shared list of text glyphs for several screens. A caller picks a font, may change the
 * cursor's scale, queues texts and later flushes them all together. Cursor, count and list are
 * shared state, so a font choice or flush by one screen affects the others.
 */
#include "games/ostrel/screens/overlay_text.h"

#include <cmath>

#include "games/ostrel/screens/glyph_fonts.h"
#include "games/ostrel/screens/screen_pixels.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

constexpr std::uint64_t overlay_text_limit = 256;

const glyph_font* overlay_font_of_style(std::int32_t style) {
    switch (style) {
        case 1: return &ostrel::font1();
        case 3: return &ostrel::font3();
        case 4: return &ostrel::font1_red();
        case 5: return &ostrel::font1_yellow();
        default: return nullptr;
    }
}

}  // namespace

overlay_text_queue& overlay_texts() {
    // Starts with a FONT1 cursor, so text can be queued before a font is chosen.
    static overlay_text_queue queue{{}, 0, text_cursor{&ostrel::font1()}};
    return queue;
}

void select_overlay_font(std::int32_t style, bool reset_count) {
    overlay_text_queue& q = overlay_texts();
    if (const glyph_font* font = overlay_font_of_style(style)) q.cursor = text_cursor{font};
    if (reset_count) q.count = 0;
}

void queue_overlay_text(std::int32_t x, bool left_aligned, std::int32_t y, std::string_view text,
                        std::int64_t parameter1, const behaviour_factory& factory, std::int64_t parameter2) {
    overlay_text_queue& q = overlay_texts();
    const bool mirrored = q.cursor.x_scale < 0.0f;
    // The sign is put back before the limit test, so a text that is dropped does not leave the
    // next one mirrored.
    if (mirrored) q.cursor.x_scale = -q.cursor.x_scale;
    const std::uint64_t n = text.size();
    // With 250 queued, five more characters fit and six do not. The second test is needed because
    // the unsigned subtraction would wrap round once the count passed 256.
    if (n >= overlay_text_limit - q.count || q.count >= overlay_text_limit) return;

    // Only this call's glyphs are dressed: counted from where the queue ended,
    // not from the count, which a font switch may have zeroed.
    const std::size_t first = q.entries.size();
    if (left_aligned) {
        layout_text(q.entries, q.cursor, x, y, text, keep_all_glyphs);
    } else {
        layout_text_centred(q.entries, q.cursor, to_pixel(classic_area.centre_x), y,
                            text, keep_all_glyphs);
    }
    for (std::size_t i = first; i < q.entries.size(); ++i) {
        const screen_element_ref& e = q.entries[i];
        if (!e) continue;
        e->parameters = {parameter1, parameter2};
        if (factory) {
            e->behaviour = factory();
            // The parameters are set before this call, so on_attach can read them. The mirror flag
            // and the sync follow, so the synced glyph includes what on_attach changed.
            if (e->behaviour) e->behaviour->on_attach(*e);
        }
        e->mirrored = mirrored ? 1 : 0;
        e->sync_instance();
    }
    q.count += n;
}

void flush_overlay_text() {
    overlay_text_queue& q = overlay_texts();
    // Takes the glyphs off newest first; the references are dropped only afterwards.
    for (auto it = q.entries.rbegin(); it != q.entries.rend(); ++it)
        if (*it) remove_screen_element(*it);
    q.entries.clear();
    q.count = 0;
}

}  // namespace tvl
