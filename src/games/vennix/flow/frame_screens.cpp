/*
 * Draws the second game's per-state overlay screens: race start, cheat messages, attract pages and
 * tune icon, and steers the music fade of the race start. draw_frame_screens is the entry; it
 * picks screens by game state and attract step and passes the frame's one clock reading down. The
 * small functions before it turn times, gains and key presses into values without touching the
 * flow, and the drawing functions put those on the list. The attract pages share a file-level
 * memory and the post-race stamp, which the entry and the pages both change, so the order of calls
 * in state 0 matters.
 */
#include "games/vennix/flow/frame_screens.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "audio/vennix/music_stream.h"
#include "audio/vennix/vennix_sound_layer.h"
#include "base/style_presets.h"
#include "base/vennix_settings.h"
#include "base/version.h"
#include "games/vennix/flow/frame_screens_attract.h"
#include "games/vennix/flow/frame_screens_cheats.h"
#include "games/vennix/flow/frame_screens_race_start.h"
#include "games/vennix/flow/flow_services.h"
#include "games/vennix/flow/front_end_helpers.h"
#include "games/vennix/flow/front_end_services.h"
#include "games/vennix/flow/front_end_state.h"
#include "games/vennix/flow/hud_counters.h"
#include "games/vennix/flow/overlay_boxes.h"
#include "games/vennix/flow/selection_routines.h"
#include "games/vennix/race/race_setup_state.h"
#include "games/vennix/flow/race_display_program.h"
#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/score_table_screen.h"
#include "games/vennix/flow/vennix_flow.h"
#include "games/vennix/players/player_data.h"
#include "games/vennix/sound/sound_call_layer.h"
#include "runtime/race_globals.h"
#include "runtime/running_game_settings.h"
#include "runtime/screen_areas.h"
#include "runtime/text/message_table.h"
#include "runtime/game_math.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/text/text_writer.h"

namespace tvl {

namespace {

// The common start for this file's text: centred, with a lighter shadow for the original font.
// Callers change the font, colour or alignment afterwards as they need.
text_writer screen_writer(overlay_draw_list& list, std::int32_t font, bool original_font) {
    text_writer writer;
    writer.list = &list;
    writer.set_font(font);
    writer.alignment = align_centre;
    writer.shadow_colour = original_font ? 0x7f000000u : 0xaf000000u;
    return writer;
}

// Indexed by cheat_message::kind, so the order must match the kinds 0 to 2.
constexpr std::array<std::string_view, 3> cheat_words{"Enabled", "Disabled", "Unlocked"};

// Our own attract text block; its line lengths are fixed (25, 26, 24, 27, 28, 19 and 7).
constexpr std::array<std::string_view, 7> text_block{
    "Tarvolt runs this cabinet",
    "from the owner's own disks",
    "Each race is yours alone",
    "Drive well, drive fair, and",
    "keep both hands on the wheel",
    "Insert coin to race",
    "Go race",
};
// Stops the build when an edit changes a line's length.
static_assert(text_block[0].size() == 25 && text_block[1].size() == 26 && text_block[2].size() == 24 &&
              text_block[3].size() == 27 && text_block[4].size() == 28 && text_block[5].size() == 19 &&
              text_block[6].size() == 7);


}  // namespace

// Division truncates toward zero, so 4200 gives 5, 999 gives 1 and -999 still gives 1, while -1000
// to -1999 give 0. The early return keeps later times from going negative.
std::int32_t race_start_countdown_second(std::int64_t remaining_ms) {
    if (remaining_ms < -1999) return 0;
    return static_cast<std::int32_t>(remaining_ms / 1000 + 1);
}

// Zero becomes two spaces, the same length as a padded number.
std::string race_start_countdown_text(std::int32_t second) {
    return second > 0 ? fmt::format("{:2d}", second) : std::string("  ");
}

// Chooses the fade from the time left and the gain right now, so it can be asked again every
// frame. While the race waits, or more than 15 seconds remain, it works toward full gain; inside
// the last 15 seconds it leaves the music alone until second 4, then fades it out.
music_fade_request race_start_music_fade(bool waiting, std::int64_t remaining_ms, bool music_selected,
                                         float current_gain) {
    if (!music_selected) return {};
    if (!waiting && remaining_ms <= 15000) {
        const std::int32_t s = race_start_countdown_second(remaining_ms);
        if (s > 4) return {};
        // The rate spreads the remaining gain over the seconds left: gain 1 at second 4 gives
        // -0.00025 per ms, and gain 0.75 at second 3 gives the same slope. Second 0 must not get
        // here, as it would divide by zero.
        if (s > 0 && current_gain != 0.0f)
            return {music_fade_request::fade_out, -current_gain / (1000.0f * static_cast<float>(s))};
        return {music_fade_request::silence, 0.0f};
    }
    // At exactly full gain a fade would have rate 0, so the volume itself is sent instead.
    if (current_gain == 1.0f) return {music_fade_request::full, 0.0f};
    // Aims at full gain one second from this call: a gain of 0.25 gives 0.00075 per ms.
    return {music_fade_request::fade_in, (1.0f - current_gain) / 1000.0f};
}

// Both fades use the same call, since the sign of the rate sets the direction. The level matters
// only for a full request.
void apply_music_fade(vennix_sound_calls& calls, const music_fade_request& request, std::uint8_t level) {
    switch (request.kind) {
    case music_fade_request::fade_out: calls.start_music_fade(request.rate_per_ms); break;
    case music_fade_request::silence: calls.silence_music(); break;
    case music_fade_request::fade_in: calls.start_music_fade(request.rate_per_ms); break;
    case music_fade_request::full: calls.send_music_volume(level); break;
    case music_fade_request::none: break;
    }
}

std::uint8_t radio_music_level_of_stream(std::int32_t stream, std::int32_t radio_channel, std::uint16_t state) {
    // Track numbers start at 1, and 0 stands for no music. The test must come before the row
    // lookup.
    if (stream < 1 || stream > music_track_count) return 0;
    const music_track& row = music_track_row(static_cast<std::uint16_t>(stream));
    // Rows with a fixed level, and all music in the attract state, ignore the radio channel.
    if (row.fixed_level || state == 0) return row.level;
    return radio_music_level(row.level, radio_channel);
}

void draw_race_start_countdown(overlay_draw_list& list, bool waiting, std::int64_t remaining_ms) {
    if (waiting || remaining_ms > 15000) return;
    text_writer writer = screen_writer(list, 6, true);
    writer.colour = 0xff0000ffu;
    writer.pen_x = 320.0f;
    writer.pen_y = 56.25f;
    writer.draw_text(race_start_countdown_text(race_start_countdown_second(remaining_ms)));
}

// Stays 1 for the first 1500 ms after the stamp, then falls evenly to 0 at 2500 ms; 2000 ms after
// it the value is 0.5.
float cheat_text_fade(double stamp_ms, double now_ms) {
    return static_cast<float>(std::clamp((stamp_ms + 2500.0 - now_ms) / 1000.0, 0.0, 1.0));
}

// Also ends the message: once the fade reaches 0 it clears the caller's record, so later frames
// return at the first test.
void draw_cheat_message(overlay_draw_list& list, cheat_message& message, double now_ms, bool original_font) {
    if (!message.present) return;
    const float f = cheat_text_fade(message.set_ms, now_ms);
    if (f <= 0.0f) {
        message.present = false;
        message.text.clear();
        return;
    }
    // Text and shadow fade together from different peaks: at half fade the text alpha is 127 and
    // the shadow alpha 40.
    const auto a = static_cast<std::uint32_t>(255.0f * f);
    const auto b = static_cast<std::uint32_t>(80.0f * f);
    text_writer writer = screen_writer(list, original_font ? 12 : 23, original_font);
    writer.advance = original_font ? std::array<float, 2>{0.9f, 0.9f} : std::array<float, 2>{0.75f, 0.7f};
    writer.pen_x = 320.0f;
    writer.pen_y = original_font ? 125.0f : 115.0f;
    writer.shadow_colour = with_alpha(0, b);
    // The range test also guards the array index; any other kind reads "Unknown".
    const std::string_view word =
        message.kind >= 0 && message.kind <= 2 ? cheat_words[static_cast<std::size_t>(message.kind)] : "Unknown";
    const std::string label = fmt::format("Cheat {}", word);
    // Only kind 2, "Unlocked", cycles its colour; the others are white.
    writer.colour = message.kind == 2 ? with_alpha(color_cycle_at(0, 10, static_cast<std::int64_t>(now_ms)), a)
                                      : with_alpha(0xffffffu, a);
    writer.draw_text_shadowed(label, 0.3f);
    writer.new_line();
    writer.set_font(9);
    writer.advance = {0.75f, 0.75f};
    writer.pen_x = 320.0f;
    writer.colour = with_alpha(0xffffffu, a);
    writer.draw_text_shadowed(message.text, 0.3f);
}

// Shown in the countdown, race, finish and results states, for just under three seconds after a
// channel change.
void draw_tune_icon(overlay_draw_list& list, std::uint16_t state, std::int64_t now_ms, std::int32_t channel,
                    std::int64_t changed_ms) {
    if (state != 8 && state != 9 && state != 10 && state != 14) return;
    if (channel < 0 || channel > 2 || now_ms - changed_ms > 2999) return;
    // Channels 0 to 2 use HUD textures 17 to 19, which is why the channel is checked first.
    add_flat_quad(list, race_display.hud_textures[17 + static_cast<std::size_t>(channel)], 0x11, opaque_white, 8.0f,
                  40.0f, 36.0f, 68.0f, 0.0f, 255.0f, 0.0f, 255.0f);
}

// Three steps: up to 5 seconds, 6 to 10, and 11 or more.
std::uint32_t join_countdown_colour(std::int32_t seconds) {
    if (seconds < 6) return 0xff0000ffu;
    if (seconds < 11) return 0xff00ffffu;
    return 0xff00ff00u;
}

void draw_join_countdown(overlay_draw_list& list, std::int64_t remaining_ms) {
    // Whole seconds are cut, not rounded up, so 5999 ms shows 05 and the last second shows 00. The
    // race start countdown adds one instead.
    const auto s = static_cast<std::int32_t>(remaining_ms / 1000);
    text_writer writer = screen_writer(list, 6, true);
    writer.colour = join_countdown_colour(s);
    writer.pen_x = 320.0f;
    writer.pen_y = 91.25f;
    writer.draw_text(fmt::format("{:02d}", s));
}

// Returns whether a paging key was pressed, which the caller takes as a reason to extend the page.
// A track key wins over a variant key in the same frame, and view3 wins over view1.
bool step_fast_time_page(fast_time_page& page, std::uint64_t pressed) {
    const auto down = [&](std::uint32_t bit) { return ((pressed >> bit) & 1u) != 0; };
    constexpr std::uint32_t keypad_zero = 29;
    if (!down(front_control::view1) && !down(front_control::view2) && !down(front_control::view3) &&
        !down(keypad_zero))
        return false;
    if (down(front_control::view3) || down(front_control::view1)) {
        const std::int32_t step = down(front_control::view3) ? 1 : -1;
        // The remainder keeps the sign of a negative number, so 7 is added before the second one:
        // from track 0 a step back gives -1, then 6.
        page.shown_track = ((page.shown_track + step) % 7 + 7) % 7;
        // A new track opens on the variant the player last chose by key.
        page.shown_variant = page.saved_variant;
    } else {
        page.shown_variant = page.shown_variant == 0 ? 1 : 0;
        // Remembers the choice for the track steps above.
        page.saved_variant = page.shown_variant;
    }
    return true;
}

std::string attract_version_text() { return fmt::format("v{} {}", version_number, build_id()); }

const std::array<std::string_view, 7>& attract_text_block() { return text_block; }

namespace {

// Draws the version text and the seven lines of text_block: five plain rows, one in cycling
// colour, and a last one set to the left.
void draw_attract_step_four(overlay_draw_list& list, std::int64_t now_ms) {
    text_writer writer = screen_writer(list, 8, true);
    writer.pen_x = 320.0f;
    writer.pen_y = 120.0f;
    writer.draw_pass(attract_version_text());
    writer.set_font(12);
    constexpr std::array<float, 5> rows{375.0f, 350.0f, 325.0f, 300.0f, 275.0f};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        writer.pen_x = 320.0f;
        writer.pen_y = rows[i];
        writer.draw_text_shadowed(text_block[i], 3.0f);
    }
    writer.colour = color_cycle_at(0, 11, now_ms);
    writer.pen_x = 320.0f;
    writer.pen_y = 212.5f;
    writer.draw_text_shadowed(text_block[5], 3.0f);
    // The writer keeps its colour, so the cycling one must be undone before the last line.
    writer.colour = 0xffffffffu;
    writer.alignment = align_left;
    writer.pen_x = 370.0f;
    writer.pen_y = 187.5f;
    writer.draw_text_shadowed(text_block[6], 3.0f);
}


}  // namespace

void draw_start_prompt(overlay_draw_list& list, bool original_font) {
    text_writer writer = screen_writer(list, original_font ? 12 : 23, original_font);
    // The replacement font needs its own width, height and a solid shadow in place of the writer's
    // defaults.
    if (!original_font) {
        writer.advance = {1.0f, 0.6f};
        writer.shadow_distance = 3.0f;
        writer.shadow_colour = 0xff000000u;
    }
    writer.pen_x = 320.0f;
    writer.pen_y = original_font ? 50.0f : 35.0f;
    writer.draw_message(0);
    writer.pen_x = 320.0f;
    writer.pen_y = original_font ? 30.0f : 20.0f;
    writer.draw_message(1);
}

namespace {

// What the attract screens remember between frames.
struct fast_time_memory {
    // The selected track last seen, so that a change of it can be told from the player's own
    // paging.
    std::int32_t last_track = 0;
    std::int32_t saved_variant = 0;
    driver_banner_memory banner;
    // Whether the previous attract frame was on the join step; it marks the step's first frame.
    bool join_step_seen = false;
};
// Lives outside vennix_flow_state, so resetting the flow state does not clear it.
fast_time_memory fast_times;

void draw_frame_driver_banner(vennix_flow& flow, overlay_draw_list& list, std::int32_t track, bool original_font) {
    if (flow.front == nullptr) return;
    vennix_front_end_services& front = *flow.front;
    // The picker gets texture lookup as a callback and treats an empty result as a texture that
    // was not found.
    const auto pair = pick_driver_banner(track, [&](std::string_view name) -> std::optional<texture_ref> {
        if (const auto found = front.find_texture(name)) return found->ref;
        return std::nullopt;
    });
    banner_window window;
    window.width = overlay_window.width;
    window.height = overlay_window.height;
    // Without a classic area the 4:3 width is worked out from the window: 1920 by 1080 gives 1440,
    // and a window narrower than 4:3 uses its own width.
    window.classic_width = classic_area.width > 0.0f ? classic_area.width : std::min(window.width, window.height * 4.0f / 3.0f);
    window.mirrored = overlay_window.mirrored;
    // The pair may be empty, so it is tested before its member is read.
    const float share = driver_banner_height(pair && pair->kestine, original_font, front.text_language());
    draw_driver_banner(list, fast_times.banner, pair, share, window, flow.now_ms);
}

// The join step's page shows only while a remembered player or a recent
// race's stamp is there; the clear key forgets both.
bool join_step_page_shows(vennix_flow& flow, overlay_draw_list& list) {
    vennix_settings* settings = flow.services->settings();
    // Settings may be null; a true result here proves they are not, which the clear key's branch
    // relies on.
    const bool remembered = settings != nullptr && settings->remember_last_player_profile && !settings->pin().empty();
    std::int64_t& stamp = flow.state.front.post_race_stamp;
    if (!remembered && stamp == 0) return false;
    if (flow.inputs.is_held(front_control::clear)) {
        stamp = 0;
        if (remembered) settings->last_player_profile_pin.fill(0);
        return false;
    }
    // A remembered player keeps the page at full strength. Otherwise it fades over 60 seconds from
    // the stamp, so 15 seconds after it the value is 0.75.
    const float a = remembered ? 1.0f : 1.0f - static_cast<float>(flow.now_ms - stamp) / 60000.0f;
    if (a <= 0.0f) {
        // A stamp of 0 means there is none, so an expired one is dropped and the next frame leaves
        // at the first test.
        if (a < 0.0f) stamp = 0;
        return false;
    }
    // Goes into the list ahead of the page's title and tables, which the caller adds after this
    // returns true.
    list.draw_screen_fade(a);
    return true;
}

bool shows_fast_times(std::uint8_t step) {
    constexpr std::array<std::uint8_t, 8> steps{17, 19, 23, 25, 27, 29, 31, 36};
    return std::find(steps.begin(), steps.end(), step) != steps.end();
}

// A scale of 0 counts as unset; used as it is, it would give the title no width.
float message_scale(std::uint32_t id) {
    const float s = message_text(id).size_scale;
    return s == 0.0f ? 1.0f : s;
}

void draw_fast_time_title(overlay_draw_list& list, std::int32_t track, std::int32_t variant, bool original_font,
                          std::int64_t now_ms) {
    text_writer writer = screen_writer(list, original_font ? 12 : 23, original_font);
    // Tracks 0 to 6 take their names from messages 18 to 24. Track 7 has no name here, but its
    // number is still shown.
    const std::string_view name = track < 7 ? message_text(18 + static_cast<std::uint32_t>(track)).text : "";
    writer.advance = {(original_font ? 0.7f : 1.0f) * message_scale(17), original_font ? 0.7f : 1.0f};
    writer.pen_x = 320.0f;
    writer.pen_y = original_font ? 383.75f : 400.0f;
    writer.draw_text_shadowed(fmt::format("{} {:d} - {}", message_text(17).text, track + 1, name),
                              original_font ? 2.0f : 4.0f);
    writer.set_font(12);
    writer.advance = {1.0f, 1.0f};
    writer.pen_x = 320.0f;
    writer.pen_y = original_font ? 371.25f : 377.5f;
    writer.colour = original_font ? 0xffffffffu : color_cycle_at(0, 11, now_ms);
    writer.draw_message_shadowed(variant == 1 ? 10 : 11, 4.0f);
}

// The fast-time pages of the demo races and the join step.
void draw_fast_time_pages(vennix_flow& flow, overlay_draw_list& list, bool original_font) {
    player_data* data = flow.players;
    const std::uint8_t step = flow.state.attract.step;
    if (!data || !shows_fast_times(step)) return;
    const std::int32_t current = race_globals.selected_track.load();
    // The page follows the selected track only when that changes, so paging by key holds in
    // between. A negative selection leaves the shown track as it was.
    if (current != fast_times.last_track) {
        fast_times.last_track = current;
        if (current >= 0) data->shown_track = static_cast<unsigned>(current);
    }
    if (data->shown_track > 7) return;
    std::int64_t& stamp = flow.state.front.post_race_stamp;
    // Asked only on the join step, and before the scores are loaded, so a hidden page loads
    // nothing. The call also draws the fade and may clear the stamp.
    if (step == 36 && !join_step_page_shows(flow, list)) return;
    data->load_scores();
    data->load_player_profiles();
    const auto track = static_cast<std::int32_t>(data->shown_track);
    if (step != 36) draw_frame_driver_banner(flow, list, track, original_font);
    const auto variant = static_cast<std::int32_t>(data->shown_variant & 1u);
    draw_fast_time_title(list, track, variant, original_font, flow.now_ms);

    const style_flag_set style = load_active_style_flags();
    score_table_inputs in;
    in.players = &data->players;
    in.now_ms = flow.now_ms;
    // An infinite or NaN pedal value becomes 0 before it reaches the tables.
    in.clutch = std::isfinite(flow.inputs.clutch) ? flow.inputs.clutch : 0.0f;
    in.countdown_step = step == 36;
    in.linked = variant == 1;
    in.original_font = original_font;
    in.original_name_font = style[style_flag::original_fast_time_name_font];
    text_writer writer = screen_writer(list, 12, original_font);
    const auto t = static_cast<unsigned>(track);
    const auto v = static_cast<unsigned>(variant);
    bool code = false;
    // The compound assignment does not short-circuit, so all four tables are drawn even after one
    // has returned true.
    code |= draw_score_table(writer, in, data->scores.list(t, v, 1), 12, 0, 120, 296);
    code |= draw_score_table(writer, in, data->scores.list(t, v, 0), 13, 1, 120, 170);
    code |= draw_score_table(writer, in, data->scores.overall(), 14, 2, 344, 296);
    code |= draw_score_table(writer, in, data->scores.list(t, v, 2), variant == 1 ? 15 : 16, 3, 344, 170);
    // One table returning true is enough to set the step's timer to a minute.
    if (code) set_state_timer(flow, 60000);

    // Keys are handled after drawing, so a new track or variant appears on the next frame.
    fast_time_page page{track, variant, fast_times.saved_variant};
    if (step_fast_time_page(page, flow.inputs.pressed)) {
        set_state_timer(flow, fast_time_page_extension_ms);
        // Restarts the 60-second fade while the player is paging. A zero stamp stays zero, or the
        // key press would invent a recent race.
        if (stamp != 0) stamp = flow.now_ms;
        data->shown_track = static_cast<unsigned>(page.shown_track);
        data->shown_variant = static_cast<unsigned>(page.shown_variant);
        fast_times.saved_variant = page.saved_variant;
    }
}

// The countdown's music: out over its last four seconds, back in while the
// race waits. The fader's state is the sound calls', under the game mutex.
void fade_race_start_music(vennix_flow& flow) {
    // Held to the end of the function, because the gain is read and the fade then started from it.
    const auto lock = flow.services->lock_game();
    vennix_sound_layer* layer = flow.services->sound_layer();
    if (layer == nullptr) return;
    vennix_sound_calls& calls = flow.services->sound_calls();
    const std::int32_t stream = layer->music.current_track;
    const music_fade_request request =
        race_start_music_fade(screen_feed.waiting != 0, state_time_left(flow), stream != 0, calls.music.level);
    apply_music_fade(calls, request,
                     radio_music_level_of_stream(stream, flow.state.race.radio_channel, current_state(flow)));
}

// The race start's screens (states 16 and 12) in their order.
void draw_race_start_screens(vennix_flow& flow, overlay_draw_list& list, bool original_font) {
    // Gathered once, so the plates, roster, time plate and banner of this frame all show the same
    // stations.
    const start_roster roster = gather_start_roster(flow);
    draw_race_start_label_and_plates(list, flow.players, roster, original_font);
    draw_race_start_roster(list, flow.state.textures, flow.state.screen.option_icons, roster, flow.now_ms,
                           [&](std::size_t k, float dy) {
        draw_player_stats_block(flow, list, static_cast<std::int32_t>(k), 0.0f, dy);
    });
    // Both the lap table and the team block are indexed by track, so a roster without a valid
    // track gets no plate.
    if (flow.players != nullptr && roster.track >= 0 && roster.track <= 7) {
        const auto track = static_cast<unsigned>(roster.track);
        // A link mask of exactly 1 uses the solo times, variant 0; any other mask uses the linked
        // ones.
        const unsigned variant = roster.link_mask != 1 ? 1u : 0u;
        // Every station of the race drives the track's laps.
        const std::uint32_t laps = vennix_race_setup.race_laps[track];
        const std::int32_t v = free_game_plate_time(flow.players->current_team_percentage(),
                                                    flow.players->teams.block(track, variant).threshold, laps);
        // Zero means there is no time to show.
        if (v != 0) draw_time_plate(list, original_font, v, "Free", 0xff00ff00u, 0xffaaffaau, 320.0f, 0xff77ff77u);
    }
    draw_race_start_countdown(list, screen_feed.waiting != 0, state_time_left(flow));
    const bool solo = (roster.stations[0].flags & 0x08) != 0;
    draw_race_start_banner(list,
                           race_start_banner(screen_feed.choosing_count, screen_feed.waiting,
                                             screen_feed.available_count, solo),
                           flow.now_ms);
}

}  // namespace

// Draws one frame's screens in a fixed order. The race start's music and the HUD call come before
// the overlay test, so they run even when there is no list to draw on.
void draw_frame_screens(vennix_flow& flow) {
    const std::uint16_t state = current_state(flow);
    const bool original_font = load_active_style_flags()[style_flag::original_font];
    overlay_draw_list* list = render_refs.overlay;
    // Dropped in every other state, so the next race start begins with its plates marked as not
    // loaded.
    if (state != 16 && state != 12) best_time_plates.loaded = false;
    if (list && (state == 16 || state == 12)) draw_race_start_screens(flow, *list, original_font);
    if (state == 16 || state == 12) fade_race_start_music(flow);
    draw_race_hud_frame(flow);
    if (!list) return;
    // The message is drawn and expired only while racing, though its age runs on the clock in
    // every state.
    if (state == 8) draw_cheat_message(*list, flow.state.race.message, static_cast<double>(flow.now_ms), original_font);
    const vennix_race_memory& race = flow.state.race;
    draw_active_cheat_list(*list, active_cheat_list, state, static_cast<double>(flow.now_ms), original_font,
                           race.handling_set, race.handling, race.modifiers);
    if (state == 0) {
        const std::uint8_t step = flow.state.attract.step;
        draw_fast_time_pages(flow, *list, original_font);
        if (flow.state.attract.free_times) {
            // A one-shot request: it is taken back before the player data is tested, so it is used
            // up even when there is none.
            flow.state.attract.free_times = false;
            if (flow.players != nullptr) {
                flow.players->load_teams();
                std::array<std::uint8_t, 5> laps{};
                // The laps are atomics shared with other code, so they are copied into a plain
                // array for the table.
                for (std::size_t i = 0; i < laps.size(); ++i) laps[i] = running_game_settings.track_laps[0][i].load();
                draw_free_time_table(*list, flow.players->teams, laps);
            }
        }
        if (step == 36) {
            draw_join_banner(*list, flow.state.textures.join, state_time_left(flow));
            draw_join_countdown(*list, state_time_left(flow));
            track_hint_cue(flow);
            std::int64_t& stamp = flow.state.front.post_race_stamp;
            // On the join step's first frame a live stamp moves to now, so the 60-second fade
            // counts from the start of the step. The pages above have already run, so a stamp they
            // cleared stays 0.
            if (!fast_times.join_step_seen && stamp != 0) stamp = flow.now_ms;
        }
        if (step == 4) draw_attract_step_four(*list, flow.now_ms);
        if (flow.state.sound.start_prompt) draw_start_prompt(*list, original_font);
        // Set after the test above, which needs the previous frame's value. Any other attract step
        // clears it, so the next join step counts as new.
        fast_times.join_step_seen = step == 36;
    }
    // Called in every state, since the function tests the state itself.
    draw_tune_icon(*list, state, flow.now_ms, flow.state.race.radio_channel, flow.state.race.radio_change_ms);
}

}  // namespace tvl
