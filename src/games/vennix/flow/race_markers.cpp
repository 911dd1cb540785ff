/*
 * Draws what locates the cars and ghosts during a race: name labels projected into the 3-D view,
 * the radar strip and the track map with its dots. draw_race_markers is called once per frame and
 * prepares textures and rows on the first frame of a race state. Labels and ghost markers are
 * computed here from the race_view, while the cars' radar and map rows are only read from the
 * shared race_display, where an alpha of zero means nothing to draw. In the label and radar rows,
 * 0-7 belong to stations and 8 onwards to ghosts. The small helpers at the end set the common look
 * of texts and pictures.
 */
#include "games/vennix/flow/race_markers.h"

#include <array>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "assets/asset_lookup.h"
#include "assets/decoded_texture.h"
#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/overlay_boxes.h"
#include "games/vennix/flow/race_display_view.h"
#include "games/vennix/flow/track_map_behaviours.h"
#include "runtime/camera_state.h"
#include "runtime/overlay_draw_list.h"
#include "runtime/overlay_quads.h"
#include "runtime/projection_state.h"
#include "runtime/text/text_writer.h"

namespace tvl {

namespace {

constexpr std::int32_t label_font = 8;
// The thresholds below cover lengths up to 12, so a name that uses all 13 bytes is shown by its
// short label at any distance.
constexpr std::size_t name_bytes = 13;

// How near (1 / depth above the value) a car must be for a name of each
// length 0-12 to show in full.
constexpr std::array<float, 13> name_length_thresholds{1.0f,      0.005f, 0.005f, 0.005f, 0.005714f,
                                                       0.006667f, 0.008f, 0.008f, 0.008333f, 0.009091f,
                                                       0.01f,     0.013333f, 0.014706f};

bool is_race_state(std::uint16_t state) {
    return state == 8 || state == 9 || state == 10 || state == 13 || state == 14;
}

// Moves 3.5 units along the second column of the orientation, the car's own up axis, so the label
// stays over the roof when the car tilts or rolls.
vector3 label_point(const vector3& position, const matrix3& m) {
    return {position[0] + 3.5f * m[1], position[1] + 3.5f * m[4], position[2] + 3.5f * m[7]};
}

// Projects a world point into a label row; returns whether it is visible.
bool project_label(const vector3& p, bool mirrored_track, car_label_row& row) {
    // Rows 0-2 are the camera's axes and row 3 its position. The offset's product with row 2 is
    // the depth.
    const auto& r = camera.rows;
    const float dx = p[0] - r[3][0];
    const float dy = p[1] - r[3][1];
    const float dz = p[2] - r[3][2];
    const float depth = dx * r[2][0] + dy * r[2][1] + dz * r[2][2];
    // Cleared before the tests, so each early return leaves the row hidden. A rejected row may
    // still hold the x and y of an earlier frame.
    row.visible = 0;
    // Drops points behind the camera or less than one unit in front, which also keeps the
    // divisions away from zero. Written as a negation so that a NaN depth is rejected too.
    if (!(depth >= 1.0f)) return false;
    row.inverse_depth = 1.0f / depth;
    const float width = overlay_window.width;
    const float height = overlay_window.height;
    // Perspective division around the middle of the window: with a width of 640, a focal length of
    // 500 and a point 2 units aside at depth 20, x is 320 + 500 * 2 / 20 = 370.
    float x = width / 2.0f + projection.focal_x * (dx * r[0][0] + dy * r[0][1] + dz * r[0][2]) / depth;
    const float y = height / 2.0f + projection.focal_y * (dx * r[1][0] + dy * r[1][1] + dz * r[1][2]) / depth;
    // A label may reach 8 pixels past the sides and 16 past the lower y limit before it is
    // dropped, so it doesn't vanish while part of it could still show.
    if (!(x + 8.0f >= 0.0f && x - 8.0f <= width - 1.0f && y + 16.0f >= 0.0f && y <= height - 1.0f)) return false;
    // Flipped only after the visibility test, which works on the unmirrored position; 370 becomes
    // 270 in a 640-wide window.
    if (mirrored_track) x = width - x;
    row.x = x;
    row.y = y;
    row.visible = 1;
    return true;
}

void draw_label(text_writer& writer, const car_label_row& row, std::string_view text) {
    // The letter spacing shrinks with distance along with the text: in a window 640 high the
    // factor is 0.8, so at depth 100 the advance is 0.008.
    const float scale = row.inverse_depth;
    const float factor = overlay_window.height / 640.0f * 0.8f;
    writer.one_over_w = scale;
    writer.advance = {factor * scale, factor * scale};
    writer.colour = row.colour;
    writer.pen_x = row.x;
    writer.pen_y = row.y + 8.0f;
    writer.draw_text(text);
}

// Hides the label for 128 ms out of every 256 until three seconds after the stamp. With a stamp of
// 1000, time 1100 shows the label and 1160 hides it.
bool blinked_out(std::int64_t now, std::int64_t stamp) { return (now & 128) != 0 && now - stamp <= 2999; }

void draw_car_labels(const race_view& view, text_writer& writer) {
    race_display_state& d = race_display;
    for (std::int32_t i = 0; i < view.car_count && i < 8; ++i) {
        const std::int16_t n = view.cars[static_cast<std::size_t>(i)];
        // The list holds station numbers, which index both the stations and the label rows, so
        // entries outside 0-7 are skipped.
        if (n < 0 || n >= 8) continue;
        const auto slot = static_cast<std::size_t>(n);
        const race_view_station& car = view.stations[slot];
        car_label_row& row = d.labels[slot];
        if (!project_label(label_point(car.position, car.orientation), view.mirrored_track, row)) continue;
        const bool shown = n != view.viewed && view.label_enable && car.role == 2 && !view.solo;
        // The stamp is renewed on each frame in which one of these bits is set and the label is in
        // view, so the blinking lasts until three seconds after the last such frame.
        if ((car.flag_word & 0x00300001u) != 0) d.label_stamps[slot] = view.now_ms;
        if (!shown || blinked_out(view.now_ms, d.label_stamps[slot])) {
            // The projection has already marked the row visible, so a label that is not drawn has
            // to be taken back.
            row.visible = 0;
            continue;
        }
        row.colour = (car_marker_colour(view, n) & 0x00FFFFFFu) | 0xBF000000u;
        // Station 0 is shown as 1, followed by the character for the car's mark.
        const std::array<char, 2> short_label{static_cast<char>('1' + n), mark_glyph(car.mark)};
        draw_label(writer, row, label_text(car.name, row.inverse_depth, {short_label.data(), 2}));
    }
}

void draw_ghost_labels(const race_view& view, text_writer& writer) {
    race_display_state& d = race_display;
    // The alpha is at most 226, so it fits the top byte after the shift.
    const std::uint32_t alpha = ghost_label_alpha(view.ghost_opacity) << 24;
    for (std::int32_t k = 0; k < view.ghost_count && k < 9; ++k) {
        const race_view_ghost& ghost = view.ghosts[static_cast<std::size_t>(k)];
        if (ghost.inactive || !ghost.sampled) continue;
        car_label_row& row = d.labels[8 + static_cast<std::size_t>(k)];
        if (!project_label(label_point(ghost.position, ghost.orientation), view.mirrored_track, row)) continue;
        row.colour = (car_marker_colour(view, 8 + k) & 0x00FFFFFFu) | alpha;
        const std::array<char, 1> short_label{ghost.kind == 7 ? 'Q' : mark_glyph(ghost.mark)};
        draw_label(writer, row, label_text(ghost.name, row.inverse_depth, {short_label.data(), 1}));
    }
}

void draw_radar(overlay_draw_list& list, const race_view& view) {
    race_display_state& d = race_display;
    const float s = list.hud_shift;
    const auto& frame = d.map_textures.frame;
    add_hud_picture(list, 9, frame[0], s + 6.25f, s + 86.25f, 338.75f, 398.75f, 0.0f, 254.5f, 0.0f, 127.0f);
    add_hud_picture(list, 9, frame[1], s + 7.5f, s + 17.5f, 98.75f, 338.75f, -8.0f, 248.0f, 0.0f, 256.0f);
    add_hud_picture(list, 9, frame[1], s + 81.25f, s + 91.25f, 98.75f, 338.75f, -8.0f, 248.0f, 0.0f, 256.0f);
    add_hud_picture(list, 9, frame[2], s + 8.125f, s + 84.375f, 78.75f, 98.75f, 0.0f, 254.5f, 2.0f, 62.0f);

    const std::size_t v = view.viewed >= 0 && view.viewed < 8 ? static_cast<std::size_t>(view.viewed) : 0;
    const race_view_station& viewer = view.stations[v];
    const matrix3& m = viewer.orientation;
    // Takes the offset along the viewer's own axes, so the radar turns with the viewed car and not
    // with the world.
    auto across = [&](const vector3& r) { return m[0] * r[0] + m[3] * r[1] + m[6] * r[2]; };
    auto ahead = [&](const vector3& r) { return m[2] * r[0] + m[5] * r[1] + m[8] * r[2]; };
    if (view.state == 8) {
        for (std::int32_t k = 0; k < view.ghost_count && k < 9; ++k) {
            const race_view_ghost& ghost = view.ghosts[static_cast<std::size_t>(k)];
            if (ghost.inactive || !ghost.sampled) continue;
            const vector3 r{ghost.position[0] - viewer.position[0], ghost.position[1] - viewer.position[1],
                            ghost.position[2] - viewer.position[2]};
            const float x = d.radar_scale[0] * across(r) + d.radar_centre[0];
            const float y = d.radar_scale[1] * ahead(r) + d.radar_centre[1];
            // Ghosts outside the strip are skipped, not held at its edge; a NaN position fails the
            // test as well.
            if (!(x >= 12.0f && x <= 62.0f && y >= 74.0f && y <= 312.0f)) continue;
            const vector3 f{ghost.orientation[2], ghost.orientation[5], ghost.orientation[8]};
            radar_marker_row& row = d.radar[8 + static_cast<std::size_t>(k)];
            // The vertical position is turned over: y 100 becomes 283. On a mirrored track the
            // heading's sideways part changes sign so that the marker points the right way.
            row = {x, 383.0f - y, view.mirrored_track ? -across(f) : across(f), ahead(f),
                   car_marker_colour(view, 8 + k)};
            list.draw_radar_marker(row.x, row.y, row.dx, row.dy, row.colour);
        }
    }
    for (std::int32_t i = 0; i < view.car_count && i < 8; ++i) {
        const std::int16_t n = view.cars[static_cast<std::size_t>(i)];
        // Station 0 gets no marker from this loop, unlike the labels, which accept it.
        if (n <= 0 || n >= 8) continue;
        const radar_marker_row& row = d.radar[static_cast<std::size_t>(n)];
        if ((row.colour & 0xFF000000u) != 0) list.draw_radar_marker(row.x, row.y, row.dx, row.dy, row.colour);
    }
}

void draw_map_picture(overlay_draw_list& list, const race_view& view) {
    // On the mirrored track the map is read right to left.
    const float centre = list.hud_shift + 547.5f;
    // The sign swaps the two texture edges: u runs from 0 to 254.5 normally and from 254.5 to 0
    // when mirrored.
    const float u_span = view.mirrored_track ? -127.25f : 127.25f;
    add_hud_picture(list, 10, race_display.map_textures.map, centre - 80.0f, centre + 80.0f, 211.25f, 371.25f,
                    127.25f - u_span, u_span + 127.25f, 0.0f, 254.5f);
}

void draw_map_text(overlay_draw_list& list, const race_view& view) {
    map_text_request_row& request = race_display.map_text;
    if (request.value == 0) return;
    text_writer writer = hud_writer(list, view, 6, 10);
    writer.alignment = align_centre;
    std::array<char, 16> buffer{};
    std::string_view text;
    if (request.value > 0) {
        writer.set_font(view.style[original_font] ? 12 : 23);
        writer.advance = {0.8f, 0.8f};
        writer.colour = 0xFF00FF00u;
        writer.pen_x = request.x * 1.25f;
        const auto out = fmt::format_to_n(buffer.data(), buffer.size(), "{}", request.value);
        text = {buffer.data(), out.size};
    } else {
        writer.set_font(18);
        request.x -= 6.0f;
        writer.pen_x = request.x * 1.25f;
        // Negative requests pick a character of font 18: -1 gives '0' and -3 gives '2'. The value
        // is widened first because negating the lowest 32-bit number would overflow.
        const std::int64_t glyph = -static_cast<std::int64_t>(request.value) - 1;
        buffer[0] = static_cast<char>('0' + glyph);
        text = {buffer.data(), 1};
    }
    writer.pen_y = request.y * 1.25f;
    writer.draw_text(text);
    // A request is used up by drawing it, so a text that should stay has to be requested again for
    // each frame.
    request.value = 0;
}

void draw_map_dots(overlay_draw_list& list, const race_view& view) {
    const bool updated = view.style[updated_markers_on_track_map];
    text_writer players = hud_writer(list, view, updated ? 22 : 17, 10);
    text_writer drones = hud_writer(list, view, updated ? 22 : 13, 10);
    players.alignment = align_centre;
    drones.alignment = align_centre;
    for (std::int32_t i = 0; i < view.car_count && i < 8; ++i) {
        const std::int16_t n = view.cars[static_cast<std::size_t>(i)];
        if (n <= 0 || n >= 8) continue;
        const track_map_dot_row& row = race_display.map_dots[static_cast<std::size_t>(n)];
        // An alpha of zero marks a row without a dot.
        if (row.colour < 0x01000000u) continue;
        const bool drone = view.stations[static_cast<std::size_t>(n)].role == 1;
        text_writer& writer = drone ? drones : players;
        // With the old markers each drone is a plus sign; in the updated style drones show their
        // station number like the players.
        const char glyph = drone && !updated ? '+' : static_cast<char>('1' + n);
        writer.colour = row.colour;
        writer.pen_x = 1.25f * row.x;
        writer.pen_y = 1.25f * row.y;
        writer.draw_text({&glyph, 1});
    }
    if (view.state != 8 || view.ghost_count <= 0 || !view.style[show_ghosts_on_track_map]) return;
    const race_display_state& d = race_display;
    for (std::int32_t k = 0; k < view.ghost_count && k < 9; ++k) {
        const race_view_ghost& ghost = view.ghosts[static_cast<std::size_t>(k)];
        if (ghost.inactive || !ghost.sampled) continue;
        float wx = ghost.position[0];
        float wz = ghost.position[2];
        // On track 6, ghosts beyond z 3000 are pinned to one fixed point instead of following
        // their real position.
        if (view.track == 6 && wz > 3000.0f) {
            wx = -450.0f;
            wz = 3000.0f;
        }
        float x = wx * d.map_scale[0] + d.map_offset[0];
        const float y = 383.0f - (wz * d.map_scale[1] + d.map_offset[1]);
        // Mirrored like the cars' dots, about the map's own axis.
        if (view.mirrored_track) x = 876.0f - x;
        std::uint32_t colour = car_marker_colour(view, 8 + k);
        if (updated) colour = (colour & 0x00FFFFFFu) | 0xBF000000u;
        // Ghosts borrow the drones' writer, so its colour and advance are changed only after the
        // car loop is done with it.
        drones.colour = colour;
        drones.advance = {1.0f, updated ? 0.75f : 1.0f};
        drones.pen_x = 1.25f * x;
        drones.pen_y = 1.25f * y;
        drones.draw_text(updated ? "0" : "o");
    }
}

}  // namespace

// Ends at the first NUL or after 13 bytes, whichever comes first. The result points into the
// caller's name.
std::string_view bounded_name(std::string_view name) {
    const std::size_t n = std::min(name.size(), name_bytes);
    const std::size_t end = name.substr(0, n).find('\0');
    return name.substr(0, end == std::string_view::npos ? n : end);
}

std::uint32_t ghost_label_alpha(float s) {
    if (!(s > 0.0f)) return 0;
    if (s == 1.0f) return 127;
    if (s < 1.0f) return static_cast<std::uint32_t>(std::round(127.0f * s));
    return static_cast<std::uint32_t>(std::round(127.0f + 99.0f * (std::min(s, 2.0f) - 1.0f)));
}

std::string_view label_text(std::string_view name, float inverse_depth, std::string_view short_label) {
    const std::string_view shown = bounded_name(name);
    // Longer names need a nearer car: five letters show above 0.006667, closer than about 150
    // units, and twelve above 0.014706, closer than about 68.
    if (!shown.empty() && shown.size() < name_length_thresholds.size() &&
        name_length_thresholds[shown.size()] < inverse_depth)
        return shown;
    return short_label;
}

char mark_glyph(std::uint8_t mark) {
    // These are character codes, not digits. Marks 0, 3 and anything higher give 0.
    constexpr std::array<char, 4> glyphs{0, 1, 6, 0};
    return mark < glyphs.size() ? glyphs[mark] : 0;
}

std::uint32_t hud_shadow_colour(const race_view& view) {
    return view.style[original_font] ? 0x7F000000u : 0xAF000000u;
}

void add_hud_picture(overlay_draw_list& list, std::uint16_t flags, texture_ref texture, float left, float right,
                     float bottom, float top, float u_left, float u_right, float v_top, float v_bottom) {
    // Cuts the part left of the screen and moves the texture edge by the same share, so the rest
    // isn't squeezed: from -10 to 90 with u 0 to 100, the picture starts at 0 with u 10.
    if (left < 0.0f) {
        u_left += -left * (u_right - u_left) / (right - left);
        left = 0.0f;
    }
    add_flat_quad(list, texture, flags, opaque_white, left, right, bottom, top, u_left, u_right, v_top, v_bottom);
}

text_writer hud_writer(overlay_draw_list& list, const race_view& view, std::int32_t font, std::uint8_t item_kind) {
    text_writer writer;
    // The writer keeps a pointer to the list, so the list must outlive it.
    writer.list = &list;
    writer.set_font(font);
    writer.shadow_colour = hud_shadow_colour(view);
    writer.item_flags = item_kind;
    return writer;
}

void draw_race_markers(overlay_draw_list& list, const race_view& view) {
    race_display_state& d = race_display;
    if (!is_race_state(view.state)) {
        // Leaving the race states makes the next race look up its textures and reset its rows
        // again.
        d.map_textures.loaded = false;
        return;
    }
    if (!d.map_textures.loaded) {
        // One millisecond past the blinking period, so labels don't blink when a race begins.
        d.label_stamps.fill(view.now_ms - 3000);
        for (std::size_t n = 0; n < 8; ++n) {
            // Zero alpha keeps the last race's markers and dots from being drawn before their rows
            // are filled again.
            d.radar[n].colour = 0;
            d.map_dots[n].colour = 0;
        }
        auto look_up = [](std::string_view name) {
            const decoded_texture* found = find_texture(name, texture_miss_silent);
            return found ? found->ref : texture_ref{0, 0};
        };
        // A negative track number turns into a huge index here and fails the bounds check, which
        // leaves the map without a texture and so undrawn.
        const auto track = static_cast<std::size_t>(view.track);
        d.map_textures.map = track < track_map_texture_names.size() ? look_up(track_map_texture_names[track])
                                                                     : texture_ref{0, 0};
        d.map_textures.frame = {look_up("MAPFRAME1"), look_up("MAPFRAME2"), look_up("MAPFRAME3")};
        d.map_textures.loaded = true;
    }
    // Cars absent from this frame's list are not visited below, so their rows would otherwise stay
    // visible.
    for (std::size_t n = 0; n < 8; ++n) d.labels[n].visible = 0;

    text_writer labels = hud_writer(list, view, label_font, 0);
    labels.alignment = align_centre;
    draw_car_labels(view, labels);
    if (view.state == 8) draw_ghost_labels(view, labels);
    // In state 10 and behind the results overlay only the labels remain.
    if (view.state == 10 || d.results_overlay_shown) return;

    // Driving alone without drones or ghosts leaves the radar nothing to show, so its frame is
    // left out too.
    if (!(view.solo && !view.drones_on && view.ghost_count == 0)) draw_radar(list, view);
    if (d.map_textures.map != texture_ref{0, 0}) draw_map_picture(list, view);
    if (view.state == 8 || view.state == 9 || view.state == 14) draw_map_text(list, view);
    draw_map_dots(list, view);
}

}  // namespace tvl
