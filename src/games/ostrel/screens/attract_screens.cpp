/*
 * Shows and hides the attract loop's screens by step number. show_attract_screen puts out the
 * lamps, resets the fog when showing, and sends each step to its branch: name entry, a score
 * table, an open demo race, a page over a darkened race, a movie prompt or a still picture. The
 * builders here share one element group in flow.screens and return at once while it exists, so the
 * old screen has to be hidden before the next can appear. shown_step remembers what was last put
 * up.
 */
#include "games/ostrel/screens/attract_screens.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "base/version.h"
#include "games/ostrel/flow/attract_demo_race.h"

#include "games/ostrel/flow/name_entry.h"
#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/folders/asset_services.h"
#include "games/ostrel/folders/folder_loading.h"
#include "games/ostrel/screens/attract_steps.h"
#include "games/ostrel/screens/credits_page.h"
#include "games/ostrel/screens/digit_groups.h"
#include "games/ostrel/screens/high_score_behaviours.h"
#include "games/ostrel/screens/high_score_screen.h"
#include "games/ostrel/screens/screen_pixels.h"
#include "games/ostrel/screens/select_prompts.h"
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

// The four tiles make up a 512 by 512 unit picture, in the order top left, top right, bottom left,
// bottom right.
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
constexpr std::int32_t winner_picture_step = 9;
constexpr std::int32_t credits_text_step = 24;
constexpr std::array<std::int32_t, 2> open_demo_steps = {21, 26};
// The demo race under the winner picture and the credits page runs darkened.
constexpr float demo_backdrop_fade = 120.0f / 255.0f;
constexpr float name_entry_fade = 150.0f / 255.0f;
// Passed as the track by the callers that don't care which one runs; name entry passes the
// selected track instead.
constexpr std::int32_t demo_any_track = -1;
// Credits page: five lines from 70 units down, 24 apart; a sixth centred at
// 206, a seventh from x 38 at 230. Each group has its own font.
constexpr std::array<std::int32_t, 5> credit_line_y = {70, 94, 118, 142, 166};
constexpr std::int32_t credit_sixth_y = 206;
constexpr std::int32_t credit_seventh_x = 38;
constexpr std::int32_t credit_seventh_y = 230;
constexpr std::array<std::int32_t, 3> credit_group_fonts = {1, 5, 4};


// Gives the track whose high-score table a step shows: step 11 is track 3. The -1 for other steps
// lets show_attract_screen go on to its next branch.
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

// A flow without assets counts as a failed load, so callers need only the one test.
bool load_attract_pictures(ostrel_flow& flow) {
    return flow.assets != nullptr && load_attract_texture_set(*flow.assets, texture_set_kind::attract);
}

// The start prompt comes after the build because it is handed the group the rows were built into.
void build_attract_group(ostrel_flow& flow, std::span<const element_descriptor> rows) {
    screen_element_group& group = flow.screens.attract_group;
    build_screen_element_group(group, rows);
    show_start_prompt(flow, group, 0, true);
}

// Safe to call with nothing up: without a group it returns before touching the overlay text. The
// reset at the end matters, since the show functions take a non-empty group to mean that a screen
// is still standing and refuse to build.
void take_attract_group_down(ostrel_flow& flow) {
    screen_element_group& group = flow.screens.attract_group;
    if (!group) return;
    flush_overlay_text();
    remove_screen_element(group);
    group.reset();
}

void show_name_entry_screen(ostrel_flow& flow) {
    if (flow.screens.attract_group) return;
    // The race behind the entry; a skipped one costs the entry only its
    // backdrop, never the screen the player types the name on.
    flow.parts->run_attract_demo_race(flow, true, false, race_globals.selected_track.load());
    // The pictures are loaded only when another set is in place. A failed load leaves before the
    // fog, the entry state and the group are touched, though the demo race may already be running
    // by then.
    if (loaded_texture_set != texture_set_kind::high_score) {
        if (flow.assets == nullptr || !load_attract_texture_set(*flow.assets, texture_set_kind::high_score)) return;
    }
    fog.fade_mode = 4;
    fog.fade_level = name_entry_fade;
    fog.fade_white = true;
    // This has to come before the letters are queued below, as their places are worked out from
    // entry->highlight.
    reset_name_entry(flow.state.name_entry);

    const float cx = classic_area.centre_x;
    const float cy = classic_area.centre_y;
    const float sx = classic_area.scale_x;
    const float sy = classic_area.scale_y;
    const float il = classic_area.inset_left;
    const float ir = classic_area.inset_right;
    const float it = classic_area.inset_top;
    const float ib = classic_area.inset_bottom;
    // The factories below capture pointers, not copies, so the flow and its score book must
    // outlive them. The book must also exist: its last race time and position are read further
    // down without a null check.
    const ostrel_flow* f = &flow;
    const behaviour_factory banner = [] { return make_banner_slide_behaviour(); };
    const behaviour_factory track_frame = [] { return make_track_name_frame_behaviour(); };
    const behaviour_factory crop = [] { return make_panel_crop_behaviour(); };
    const high_score_book* book = flow.scores;
    const behaviour_factory car_icon = [f, book] { return make_score_icon_behaviour(*f, *book); };
    const behaviour_factory arrow = [f] { return make_entry_arrow_behaviour(*f); };
    const behaviour_factory swing = [f] { return make_swing_prompt_behaviour(*f); };
    const behaviour_factory choose = [f] { return make_choose_text_behaviour(*f); };
    const behaviour_factory timer_digit = [f] { return make_select_timer_digit_behaviour(*f); };
    const std::array<element_descriptor, 17> rows{{
        {"XLNTDRIVER1", classic_x(2), to_pixel(it), 0, 0, banner},
        {"XLNTDRIVER2", classic_x(256), to_pixel(it), 0, 1, banner},
        {"TRACKNAME4", to_pixel(cx - 256 * sx), to_pixel(it + 60 * sy), 0, 5, track_frame},
        {"TRACKNAME4A", to_pixel(cx + 2 * sx), to_pixel(it + 60 * sy), 0, 5, track_frame},
        {"PANEL02", classic_x(2), classic_y(278), 0, 0, crop},
        {"PANEL03", classic_x(256), classic_y(278), 0, 0, crop},
        {"HSICON1", classic_x(200), to_pixel(it + 70 * sy), 0, 16, car_icon},
        {"HUDARROW", to_pixel(cx - 180 * sx), to_pixel(cy + 20 * sy), 0, 1, arrow},
        {"HUDARROW", to_pixel(cx - 160 * sx), to_pixel(cy + 20 * sy), 0, 2, arrow},
        {"HUDARROW", to_pixel(cx + 160 * sx), to_pixel(cy + 20 * sy), 0, 4, arrow},
        {"HUDARROW", to_pixel(cx + 180 * sx), to_pixel(cy + 20 * sy), 0, 3, arrow},
        {"WHEEL", to_pixel(il + 5 * sx), to_pixel(ib - 72 * sy), 0, 0, swing},
        {"TURNCHOOSE", to_pixel(il + 50 * sx), to_pixel(ib - 100 * sy), 0, 0, choose},
        {"PEDAL", to_pixel(ir - 62 * sx), to_pixel(ib - 72 * sy), 0, 0, swing},
        {"PRESSSELECT", to_pixel(ir - 175 * sx), to_pixel(ib - 100 * sy), 0, 1, choose},
        {"DIGIT6", classic_x(218), classic_y(292), 0, 0x2060, timer_digit},
        {"DIGIT6", classic_x(258), classic_y(292), 0, 0x2061, timer_digit},
    }};
    build_screen_element_group(flow.screens.attract_group, rows);

    select_overlay_font(1, true);
    // The cursor's scale belongs to the shared queue, so it is doubled for the time, the rank and
    // the letters and put back to 1 at the end; otherwise text queued later by other screens would
    // inherit the double size.
    overlay_text_queue& q = overlay_texts();
    q.cursor.x_scale = 2.0f;
    q.cursor.y_scale = 2.0f;
    queue_overlay_text(classic_x(170), true, classic_y(90), high_score_time_text(book->last_race_time), 0, {}, -1);
    queue_overlay_text(classic_x(30), true, classic_y(90), name_entry_rank_text(book->last_position), 0, {}, -1);
    const name_entry_state* entry = &flow.state.name_entry;
    ostrel_flow* live = &flow;
    const behaviour_factory letter = [live] { return make_entry_letter_behaviour(*live); };
    for (std::size_t i = 0; i < name_charset.size(); ++i) {
        // Letters stand 32 units apart with the highlighted one at the centre: with highlight 3
        // and a scale of 1, letter 5 starts at cx + 64 and letter 0 at cx - 96. Both indices
        // become floats before the subtraction, because an unsigned difference would wrap for
        // letters left of the highlight.
        const float x = cx + 32.0f * sx * (static_cast<float>(i) - static_cast<float>(entry->highlight));
        queue_overlay_text(to_pixel(x), true, to_pixel(cy + 23 * sy), name_charset.substr(i, 1), static_cast<std::int64_t>(i),
                           letter, 0);
    }
    q.cursor.x_scale = 1.0f;
    q.cursor.y_scale = 1.0f;
}

// Works even if the screen was never built, say after a failed picture load: the group step then
// does nothing, while the demo race started for the backdrop is still told to end. The time stored
// last is that of the sound command sent just before it.
void take_name_entry_screen_down(ostrel_flow& flow) {
    clear_entered_name();
    take_attract_group_down(flow);
    flow.parts->run_attract_demo_race(flow, false, false, demo_any_track);
    flow.services->sound().send(0x805E);
    flow.state.sound_timers.game_over_sound_ms = flow.now_ms;
}

// Hides its element from the first update on while the element's
// parameter is 0 (and never shows it again).
class parameter_hide_behaviour final : public element_behaviour {
public:
    // The hidden test makes the change and its sync happen once instead of on each update. A
    // parameter that is not 0 leaves the element as it is.
    bool update(screen_element& e) override {
        if (e.parameters[0] == 0 && e.hidden == 0) {
            e.hidden = 1;
            e.sync_instance();
        }
        return true;
    }
};

std::string version_line() { return fmt::format("VERSION {} {}", version_number, build_id()); }

void queue_version_line(std::int32_t style) {
    select_overlay_font(style, false);
    const float y = classic_area.inset_bottom - 60.0f * classic_area.scale_y;
    queue_overlay_text(0, false, to_pixel(y), version_line(), 0, {}, -1);
}

// Steps 9 and 24 stand over a quiet demo race, darkened, with the
// high-score pictures loaded. False when the race or the folder failed.
bool open_demo_backdrop(ostrel_flow& flow) {
    // The race comes first, so if it can't run the fog keeps the clear state show_attract_screen
    // gave it. If only the pictures fail, the race and the darkening are already in place and the
    // caller just adds nothing on top.
    if (!flow.parts->run_attract_demo_race(flow, true, false, demo_any_track)) return false;
    fog.fade_mode = 4;
    fog.fade_level = demo_backdrop_fade;
    fog.fade_white = true;
    if (loaded_texture_set == texture_set_kind::high_score) return true;
    return flow.assets != nullptr && load_attract_texture_set(*flow.assets, texture_set_kind::high_score);
}

void show_winner_picture(ostrel_flow& flow) {
    // The group is tested first, so a screen that is still up also keeps a new demo race from
    // being started.
    if (flow.screens.attract_group || !open_demo_backdrop(flow)) return;
    // The vertical scale serves both axes, which keeps the offsets from the centre and the top in
    // proportion on a wide area.
    const float s = classic_area.scale_y;
    const element_descriptor row{"WINRACE", to_pixel(classic_area.centre_x - 128.0f * s),
                                 to_pixel(classic_area.inset_top + 128.0f * s), 0, 0,
                                 [] { return std::make_unique<parameter_hide_behaviour>(); }};
    build_attract_group(flow, std::span<const element_descriptor>(&row, 1));
    queue_version_line(5);
}

void queue_credit_lines() {
    credits().with_lines([](const std::vector<std::string_view>& lines) {
        // A credits list shorter than seven lines gives empty text for the rest instead of reading
        // past its end; lines after the seventh are not drawn.
        const auto line = [&lines](std::size_t i) { return i < lines.size() ? lines[i] : std::string_view{}; };
        select_overlay_font(credit_group_fonts[0], true);
        for (std::size_t i = 0; i < credit_line_y.size(); ++i)
            queue_overlay_text(0, false, classic_y(static_cast<float>(credit_line_y[i])), line(i), 0, {}, -1);
        select_overlay_font(credit_group_fonts[1], true);
        queue_overlay_text(0, false, classic_y(credit_sixth_y), line(5), 0, {}, -1);
        select_overlay_font(credit_group_fonts[2], true);
        queue_overlay_text(classic_x(credit_seventh_x), true, classic_y(credit_seventh_y), line(6), 0, {}, -1);
    });
}

void show_credits_page(ostrel_flow& flow) {
    if (flow.screens.attract_group || !open_demo_backdrop(flow)) return;
    const element_descriptor row{"BLACK2", 0, 0, 255, 0, {}};
    build_attract_group(flow, std::span<const element_descriptor>(&row, 1));
    queue_version_line(1);
    queue_credit_lines();
}

void show_picture_step(ostrel_flow& flow, std::int32_t step) {
    // Each branch below builds the group anew, so a standing one is left alone. A step that
    // matches no branch draws nothing.
    if (flow.screens.attract_group) return;
    if (const picture_step* p = picture_of(step)) {
        if (!load_attract_pictures(flow)) return;
        const std::array<element_descriptor, 4> rows{{
            {p->tiles[0], classic_x(0), classic_y(0), 0, 0, {}},
            {p->tiles[1], classic_x(256), classic_y(0), 0, 0, {}},
            {p->tiles[2], classic_x(0), classic_y(256), 0, 0, {}},
            {p->tiles[3], classic_x(256), classic_y(256), 0, 0, {}},
        }};
        build_attract_group(flow, rows);
    } else if (step == logo_picture_step) {
        if (!load_attract_pictures(flow)) return;
        const element_descriptor row{"3DFX", classic_x(0), classic_y(0), 0, 0, {}};
        build_attract_group(flow, std::span<const element_descriptor>(&row, 1));
    } else if (step == black_prompt_step) {
        const element_descriptor row{"BLACK2", classic_x(0), classic_y(0), 0, 0, {}};
        build_attract_group(flow, std::span<const element_descriptor>(&row, 1));
        // The build may leave the group empty, hence the test. The element is then stretched to
        // 512 units wide and the area's full height, and sync_instance has to follow for the new
        // size to reach its instance.
        if (screen_element_group& g = flow.screens.attract_group) {
            g->width = 512.0f * classic_area.scale_x;
            g->height = classic_area.height;
            g->sync_instance();
        }
    }
}

}  // namespace

// Positions count from 0, so position 0 reads as "  1", padded to three characters.
std::string name_entry_rank_text(std::int32_t position) { return fmt::format("{:3d}", position + 1); }

void show_attract_screen(ostrel_flow& flow, std::int32_t step, bool show) {
    if (show) {
        reset_digit_groups();
        // The clear fog is set before the branches run, because name entry and the demo backdrops
        // replace it with their own darkening. Hiding a screen leaves these fog values alone.
        fog.fade_mode = 1;
        fog.fade_level = 0.0f;
        fog.fade_white = true;
    }
    forget_attract_demo_race(flow);
    flow.services->clear_lamps(attract_screen_lamps);
    flow.services->leds_off();

    // The order of the branches matters: the last one takes any step from 1 to 30, so tables, demo
    // races, the two backdrop pages and movies have to be picked out before it.
    const attract_step_row row = attract_step_of(step);
    // Taking name entry down also sends a sound command and stamps the game-over sound timer, so
    // hiding step 0 does so only if step 0 was the last step shown.
    if (step == 0) {
        if (show)
            show_name_entry_screen(flow);
        else if (flow.state.attract.shown_step == 0)
            take_name_entry_screen_down(flow);
    } else if (const std::int32_t track = table_track_of(step); track >= 0) {
        show_high_score_table(flow, show, track);
    } else if (std::find(open_demo_steps.begin(), open_demo_steps.end(), step) != open_demo_steps.end()) {
        // Shown, the race starts with its sounds; hidden, it ends and the
        // attract music moves on.
        flow.parts->run_attract_demo_race(flow, show, true, demo_any_track);
    } else if (step == winner_picture_step || step == credits_text_step) {
        if (!show)
            take_attract_group_down(flow);
        else if (step == winner_picture_step)
            show_winner_picture(flow);
        else
            show_credits_page(flow);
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
    // The step is recorded even when its builder gave up, so a later hide of step 0 still ends the
    // race behind it. This must stay last, since the step 0 branch reads the old value.
    flow.state.attract.shown_step = show ? step : attract_step_none;
}

}  // namespace tvl
