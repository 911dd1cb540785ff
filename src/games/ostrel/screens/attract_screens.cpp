#include "games/ostrel/screens/attract_screens.h"

#include <array>
#include <cmath>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "games/ostrel/flow/name_entry.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/folders/asset_services.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/screens/attract_steps.h"
#include "games/ostrel/screens/digit_groups.h"
#include "games/ostrel/screens/high_score_screen.h"
#include "games/ostrel/screens/overlay_text.h"
#include "games/ostrel/screens/prompt_screens.h"
#include "games/ostrel/sound/sound_output.h"
#include "runtime/fog_state.h"
#include "runtime/race_globals.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

// Lamps 5-9 and the one mirrored on the LEDs go out with every attract screen.
constexpr std::uint64_t attract_screen_lamps = 0x3E0 | (std::uint64_t{1} << 32);

// The high-score table step of each track.
constexpr std::array<std::int32_t, 7> table_steps = {1, 3, 5, 11, 13, 15, 19};

struct picture_step {
    std::int32_t step;
    std::array<std::string_view, 4> tiles;
};
constexpr std::array<picture_step, 6> picture_steps = {{
    {6, {"TEAMPIC0", "TEAMPIC1", "TEAMPIC2", "TEAMPIC3"}},
    {7, {"TEAMPIC0A", "TEAMPIC1A", "TEAMPIC2A", "TEAMPIC3A"}},
    {12, {"STATIC0_1", "STATIC0_2", "STATIC0_3", "STATIC0_4"}},
    {16, {"CRED00A", "CRED01A", "CRED02A", "CRED03A"}},
    {22, {"CRED00", "CRED01", "CRED02", "CRED03"}},
    {27, {"STATIC1_1", "STATIC1_2", "STATIC1_3", "STATIC1_4"}},
}};
constexpr std::int32_t logo_picture_step = 17;
constexpr std::int32_t black_prompt_step = 30;

std::int32_t rnd(float pixels) { return static_cast<std::int32_t>(std::lround(pixels)); }
std::int32_t ux(float units) { return rnd(classic_area.left + units * classic_area.scale_x); }
std::int32_t uy(float units) { return rnd(classic_area.top + units * classic_area.scale_y); }

std::int32_t table_track_of(std::int32_t step) {
    for (std::size_t t = 0; t < table_steps.size(); ++t)
        if (table_steps[t] == step) return static_cast<std::int32_t>(t);
    return -1;
}

const picture_step* picture_of(std::int32_t step) {
    for (const picture_step& p : picture_steps)
        if (p.step == step) return &p;
    return nullptr;
}

bool load_attract_pictures(ostrel_flow& flow) {
    return flow.assets != nullptr && load_attract_texture_set(*flow.assets, texture_set_kind::attract);
}

void build_attract_group(ostrel_flow& flow, std::span<const element_descriptor> rows) {
    screen_element_group& group = flow.screens.attract_group;
    build_screen_element_group(group, rows);
    show_start_prompt(flow, group, 0, true);
}

void take_attract_group_down(ostrel_flow& flow) {
    screen_element_group& group = flow.screens.attract_group;
    if (!group) return;
    flush_overlay_text();
    remove_screen_element(group);
    group.reset();
}

// The name entry's letter strip: each letter slides with the strip, shows
// only inside it, and the highlighted one blinks at full size.
class entry_letter_behaviour final : public element_behaviour {
public:
    explicit entry_letter_behaviour(const ostrel_flow& flow) : flow_(&flow) {}

    bool update(screen_element& e) override {
        const name_entry_state& s = flow_->state.name_entry;
        const std::int64_t i = e.parameters[0];
        const bool target = s.scroll_left == 0 && s.scroll_right == 0 && i == s.highlight;
        const float centre = static_cast<float>(s.strip_first + s.strip_last) / 2.0f;
        e.x = classic_area.centre_x + 32.0f * classic_area.scale_x * (static_cast<float>(i) - centre);
        e.hidden = (i < s.strip_first || i > s.strip_last) ? 1 : 0;
        e.transparency = target && ((flow_->now_ms >> 7) & 1) != 0 ? 255 : 0;
        e.sync_instance();
        return true;
    }

private:
    const ostrel_flow* flow_;
};

void show_name_entry_screen(ostrel_flow& flow) {
    if (flow.screens.attract_group) return;
    if (loaded_texture_set != texture_set_kind::high_score) {
        if (flow.assets == nullptr || !load_attract_texture_set(*flow.assets, texture_set_kind::high_score)) return;
    }
    fog.fade_mode = 4;
    fog.fade_level = 150.0f / 255.0f;
    fog.fade_white = true;
    reset_name_entry(flow.state.name_entry);

    const float cx = classic_area.centre_x;
    const float cy = classic_area.centre_y;
    const float sx = classic_area.scale_x;
    const float sy = classic_area.scale_y;
    const float il = classic_area.inset_left;
    const float ir = classic_area.inset_right;
    const float it = classic_area.inset_top;
    const float ib = classic_area.inset_bottom;
    const std::array<element_descriptor, 17> rows{{
        {"XLNTDRIVER1", ux(2), rnd(it), 0, 0, {}},
        {"XLNTDRIVER2", ux(256), rnd(it), 0, 1, {}},
        {"TRACKNAME4", rnd(cx - 256 * sx), rnd(it + 60 * sy), 0, 5, {}},
        {"TRACKNAME4A", rnd(cx + 2 * sx), rnd(it + 60 * sy), 0, 5, {}},
        {"PANEL02", ux(2), uy(278), 0, 0, {}},
        {"PANEL03", ux(256), uy(278), 0, 0, {}},
        {"HSICON1", ux(200), rnd(it + 70 * sy), 0, 16, {}},
        {"HUDARROW", rnd(cx - 180 * sx), rnd(cy + 20 * sy), 0, 1, {}},
        {"HUDARROW", rnd(cx - 160 * sx), rnd(cy + 20 * sy), 0, 2, {}},
        {"HUDARROW", rnd(cx + 160 * sx), rnd(cy + 20 * sy), 0, 4, {}},
        {"HUDARROW", rnd(cx + 180 * sx), rnd(cy + 20 * sy), 0, 3, {}},
        {"WHEEL", rnd(il + 5 * sx), rnd(ib - 72 * sy), 0, 0, {}},
        {"TURNCHOOSE", rnd(il + 50 * sx), rnd(ib - 100 * sy), 0, 0, {}},
        {"PEDAL", rnd(ir - 62 * sx), rnd(ib - 72 * sy), 0, 0, {}},
        {"PRESSSELECT", rnd(ir - 175 * sx), rnd(ib - 100 * sy), 0, 1, {}},
        {"DIGIT6", ux(218), uy(292), 0, 0x2060, {}},
        {"DIGIT6", ux(258), uy(292), 0, 0x2061, {}},
    }};
    build_screen_element_group(flow.screens.attract_group, rows);

    select_overlay_font(1, true);
    overlay_text_queue& q = overlay_texts();
    q.cursor.x_scale = 2.0f;
    q.cursor.y_scale = 2.0f;
    const high_score_book& book = *flow.scores;
    queue_overlay_text(ux(170), true, uy(90), high_score_time_text(book.last_race_time), 0, {}, -1);
    queue_overlay_text(ux(30), true, uy(90), name_entry_rank_text(book.last_position), 0, {}, -1);
    const name_entry_state* entry = &flow.state.name_entry;
    const ostrel_flow* f = &flow;
    const behaviour_factory letter = [f] { return std::make_unique<entry_letter_behaviour>(*f); };
    for (std::size_t i = 0; i < name_charset.size(); ++i) {
        const float x = cx + 32.0f * sx * (static_cast<float>(i) - static_cast<float>(entry->highlight));
        queue_overlay_text(rnd(x), true, rnd(cy + 23 * sy), name_charset.substr(i, 1), static_cast<std::int64_t>(i),
                           letter, 0);
    }
    q.cursor.x_scale = 1.0f;
    q.cursor.y_scale = 1.0f;
}

void take_name_entry_screen_down(ostrel_flow& flow) {
    clear_entered_name();
    take_attract_group_down(flow);
    race_globals.demo_race_active.store(0);
    flow.services->sound().send(0x805E);
    flow.state.sound_timers.game_over_sound_ms = flow.now_ms;
}

void show_picture_step(ostrel_flow& flow, std::int32_t step) {
    if (flow.screens.attract_group) return;
    if (const picture_step* p = picture_of(step)) {
        if (!load_attract_pictures(flow)) return;
        const std::array<element_descriptor, 4> rows{{
            {p->tiles[0], ux(0), uy(0), 0, 0, {}},
            {p->tiles[1], ux(256), uy(0), 0, 0, {}},
            {p->tiles[2], ux(0), uy(256), 0, 0, {}},
            {p->tiles[3], ux(256), uy(256), 0, 0, {}},
        }};
        build_attract_group(flow, rows);
    } else if (step == logo_picture_step) {
        if (!load_attract_pictures(flow)) return;
        const element_descriptor row{"3DFX", ux(0), uy(0), 0, 0, {}};
        build_attract_group(flow, std::span<const element_descriptor>(&row, 1));
    } else if (step == black_prompt_step) {
        const element_descriptor row{"BLACK2", ux(0), uy(0), 0, 0, {}};
        build_attract_group(flow, std::span<const element_descriptor>(&row, 1));
        if (screen_element_group& g = flow.screens.attract_group) {
            g->width = 512.0f * classic_area.scale_x;
            g->height = classic_area.height;
            g->sync_instance();
        }
    }
}

}  // namespace

std::string name_entry_rank_text(std::int32_t position) { return fmt::format("{:3d}", position + 1); }

void show_attract_screen(ostrel_flow& flow, std::int32_t step, bool show) {
    if (show) {
        reset_digit_groups();
        fog.fade_mode = 1;
        fog.fade_level = 0.0f;
        fog.fade_white = true;
    }
    flow.services->clear_lamps(attract_screen_lamps);
    flow.services->leds_off();

    const attract_step_row row = attract_step_of(step);
    if (step == 0) {
        if (show)
            show_name_entry_screen(flow);
        else if (flow.state.attract.shown_step == 0)
            take_name_entry_screen_down(flow);
    } else if (const std::int32_t track = table_track_of(step); track >= 0) {
        show_high_score_table(flow, show, track);
    } else if (step >= 1 && step <= attract_step_last && row.content == attract_content::movie) {
        if (show)
            show_prompt_screen(flow, row.movie);
        else
            hide_prompt_screen(flow);
    } else if (step > 0 && step <= black_prompt_step) {
        if (show)
            show_picture_step(flow, step);
        else
            take_attract_group_down(flow);
    }
    flow.state.attract.shown_step = show ? step : attract_step_none;
}

}  // namespace tvl
