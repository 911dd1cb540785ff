/*
 * Turns the current race view into the rows the track map and radar are drawn from. On each update
 * an element works out its marker, writes it to race_display and hides itself, so the element
 * serves as a calculator and not as a picture. Dots and blips have a row per car, while the flag
 * and the digit share map_text, and laps_left decides which of the two may write it. Published
 * heights are flipped, as in 383 - y, and mirrored tracks reflect map x around a fixed line.
 */
#include "games/vennix/flow/track_map_behaviours.h"

#include <array>
#include <cmath>

#include "games/vennix/cars/car_paint_palette.h"
#include "games/vennix/flow/race_display_state.h"
#include "games/vennix/flow/race_display_view.h"

namespace tvl {

namespace {

constexpr std::uint32_t plain_green = 0xFF00FF00u;
// Mirroring is map_mirror_x - x, a reflection about x = 438: 38 becomes 838.
constexpr float map_mirror_x = 876.0f;

bool style_on(const race_view& view, style_flag flag) { return view.style[flag]; }

// Sets the hidden flag, resynchronising the element when it changed.
void set_hidden(screen_element& element, bool hidden) {
    const std::uint8_t value = hidden ? 1 : 0;
    if (element.hidden == value) return;
    element.hidden = value;
    element.sync_instance();
}

// Syncs even when the element was hidden already, unlike set_hidden.
void hide(screen_element& element) {
    element.hidden = 1;
    element.sync_instance();
}

bool car_settled(const race_view& view, std::size_t c) { return view.stations[c].settled; }

// World (x, z) of a car on the map, with track 6's far end pulled in.
std::array<float, 2> map_point(const race_view& view, float x, float z) {
    // Beyond z = 3000 a car on track 6 is pinned to one spot: (200, 4100) is mapped as (-450,
    // 3000), while z = 3000 itself keeps its x.
    if (view.track == 6 && z > 3000.0f) {
        x = -450.0f;
        z = 3000.0f;
    }
    const race_display_state& d = race_display;
    return {d.map_offset[0] + d.map_scale[0] * x, d.map_offset[1] + d.map_scale[1] * z};
}

// Role 1 cars get a half-transparent white (alpha 0x7F) unless the style colours them like the
// rest.
std::uint32_t radar_colour(const race_view& view, std::size_t c) {
    if (style_on(view, color_drones_on_track_map_and_radar) || view.stations[c].role != 1)
        return car_marker_colour(view, static_cast<std::int32_t>(c));
    return 0x7FFFFFFFu;
}

// Writes a default row over the last one, so a car that is no longer shown leaves no old blip
// behind.
void clear_radar_row(std::size_t c) {
    if (c < 8) race_display.radar[c] = radar_marker_row{};
}

// The matrix is stored by rows, so a column's elements lie 3 apart: column 2 is m[2], m[5] and
// m[8].
float column_dot(const matrix3& m, std::size_t column, const vector3& v) {
    return m[column] * v[0] + m[3 + column] * v[1] + m[6 + column] * v[2];
}

// Truncates before mirroring: x = 100.7 gives 114, or 876 - 114 = 762 on a mirrored track.
float text_x(const race_view& view, float x) {
    const float t = std::trunc(x + 14.0f);
    return view.mirrored_track ? map_mirror_x - t : t;
}

}  // namespace

std::uint32_t car_marker_colour(const race_view& view, std::int32_t slot) {
    if (slot < 0) return plain_green;
    if (slot < 8) {
        const race_view_station& s = view.stations[static_cast<std::size_t>(slot)];
        return car_paint_colour(s.car_type, s.paint);
    }
    const std::int32_t g = slot - 8;
    // Slot 8 is ghost 0. The index must pass both the count in use and the array's size before it
    // is read.
    if (g >= view.ghost_count || g >= static_cast<std::int32_t>(view.ghosts.size())) return 0;
    const race_view_ghost& ghost = view.ghosts[static_cast<std::size_t>(g)];
    if ((ghost.kind == 7 || ghost.kind == 1) && !style_on(view, free_ghost_matches_car_color)) return plain_green;
    return car_paint_colour(ghost.car_type, ghost.paint);
}

// The hidden flag tested here is the one set_hidden has just worked out, not the one left by hide
// at the end of the last tick. Colour 0 goes out for a hidden car, at the element's last position.
bool map_dot_behaviour::update(screen_element& element) {
    const race_view& view = current_race_view;
    const std::size_t c = static_cast<std::size_t>(element.parameters[0] & 15);
    set_hidden(element, ((view.link_mask >> c) & 1u) == 0 && !view.drones_on);
    // The mask above lets 8 to 15 through, so this check must come before stations and map_dots
    // are indexed.
    if (c >= 8) {
        hide(element);
        return true;
    }
    auto publish = [&](std::uint32_t colour) {
        race_display.map_dots[c] = {view.mirrored_track ? map_mirror_x - element.x : element.x, 383.0f - element.y,
                                    colour};
    };
    if (element.hidden) {
        publish(0);
        return true;
    }
    const race_view_station& car = view.stations[c];
    const auto p = map_point(view, car.position[0], car.position[2]);
    element.x = p[0];
    element.y = p[1];

    const bool blinking = !car_settled(view, c);
    // Bit 8 of the clock flips every 256 ms, which gives a blink cycle of 512 ms.
    const bool lit_half = (view.now_ms & 0x100) != 0;
    const bool viewed = static_cast<std::int32_t>(c) == view.viewed;
    std::int32_t frame = 0;
    if (viewed) {
        element.depth = 0.0f;
        // The viewed car's dot blinks all the time, another car's just while it is unsettled.
        element.transparency = lit_half ? 160 : 0;
        frame = car.paint + 1;
    } else {
        element.depth = car.role == 2 ? 0.1f : 0.2f;
        element.transparency = lit_half && blinking ? 160 : 0;
        frame = car.role == 2 ? car.paint + 1 : 0;
    }
    // A data folder without the dot sheet leaves the element as it is.
    if (element.texture != texture_ref{0, 0}) element.set_frame(frame, 7, 7);

    std::uint32_t m = car.role == 1 && !style_on(view, color_drones_on_track_map_and_radar)
                          ? 0xFFFFFFFFu
                          : car_paint_colour(car.car_type, car.paint);
    if (style_on(view, flash_markers_on_track_map)) {
        if (!style_on(view, updated_markers_on_track_map)) {
            // Transparency becomes the alpha byte, halved for cars other than the viewed one: 160
            // gives 95 or 47, and 0 gives 255 or 127. With the updated markers the dot goes out
            // completely instead.
            const std::uint32_t a = 255u - element.transparency;
            m = (m & 0x00FFFFFFu) | ((viewed ? a : a / 2) << 24);
        } else if (element.transparency != 0) {
            m = 0;
        }
    }
    publish(m);
    hide(element);
    return true;
}

// Places a car relative to the viewed one, in the viewed car's own axes, so the radar turns with
// it. The viewed car itself sits at the centre with heading (0, 1).
bool traffic_marker_behaviour::update(screen_element& element) {
    const race_view& view = current_race_view;
    const std::size_t c = static_cast<std::size_t>(element.parameters[0] & 0xFF);
    race_display_state& d = race_display;
    if (c >= 8) {
        hide(element);
        return true;
    }
    if (static_cast<std::int32_t>(c) == view.viewed) {
        element.x = d.radar_centre[0];
        element.y = d.radar_centre[1];
        hide(element);
        d.radar[c] = {d.radar_centre[0], 383.0f - d.radar_centre[1], view.mirrored_track ? -0.0f : 0.0f, 1.0f,
                      radar_colour(view, c)};
        return true;
    }
    const race_view_station& car = view.stations[c];
    if (!car.in_race || (view.solo && !view.drones_on)) {
        // The row has to be cleared now, because no later update of this behaviour will run to do
        // it.
        clear_radar_row(c);
        hide(element);
        element.behaviour.reset();  // destroys this object: nothing of it is touched afterwards
        return true;
    }
    // An unsettled car vanishes from the radar, whereas its map dot blinks.
    set_hidden(element, !car_settled(view, c));
    if (element.hidden) {
        clear_radar_row(c);
        return true;
    }
    // A negative index turns into a huge unsigned one, fails the test and falls back to car 0.
    const std::size_t v = static_cast<std::size_t>(view.viewed) < 8 ? static_cast<std::size_t>(view.viewed) : 0;
    const race_view_station& viewer = view.stations[v];
    const vector3 delta{car.position[0] - viewer.position[0], car.position[1] - viewer.position[1],
                        car.position[2] - viewer.position[2]};
    // Columns 0 and 2 of the viewer's orientation give the sideways and forward offsets. With an
    // identity orientation and a delta of (10, 5, 20) they are 10 and 20; height plays no part.
    const float px = d.radar_centre[0] + d.radar_scale[0] * column_dot(viewer.orientation, 0, delta);
    const float py = d.radar_centre[1] + d.radar_scale[1] * column_dot(viewer.orientation, 2, delta);
    element.x = px;
    element.y = py;
    // Written as a negated range so that a NaN position is dropped too. The window's edges count
    // as inside.
    if (!(px >= 12.0f && px <= 62.0f && py >= 74.0f && py <= 312.0f)) {
        hide(element);
        clear_radar_row(c);
        return true;
    }
    // The car's forward axis seen from the viewer: a level car pointing the same way gives (0, 1).
    const vector3 forward{car.orientation[2], car.orientation[5], car.orientation[8]};
    float dx = column_dot(viewer.orientation, 0, forward);
    const float dy = column_dot(viewer.orientation, 2, forward);
    if (view.mirrored_track) dx = -dx;
    d.radar[c] = {px, 383.0f - py, dx, dy, radar_colour(view, c)};
    hide(element);
    return true;
}

// Shows only while laps_left is false, and the digit only while it is true, so the two don't
// overwrite each other's map_text.
bool map_flag_behaviour::update(screen_element& element) {
    const race_view& view = current_race_view;
    set_hidden(element, view.laps_left || view.cheat || view.explorer);
    if (element.hidden) return true;
    element.x = view.lap_line[0];
    element.y = view.lap_line[1];
    // Rounds the clock down to a 128 ms step, so 300 becomes 256. The picture advances once when
    // the step changes, however many steps have passed, and runs through 0 to 4.
    const std::int64_t slot = view.now_ms & ~std::int64_t{127};
    if (slot != element.parameters[1]) {
        element.parameters[1] = slot;
        element.parameters[0] = (element.parameters[0] + 1) % 5;
    }
    hide(element);
    // Flag pictures go out as -1 to -5, which keeps them apart from positive lap counts in the
    // same field.
    race_display.map_text = {static_cast<std::int32_t>(-1 - element.parameters[0]), text_x(view, element.x),
                             384.0f - std::trunc(element.y + 8.0f)};
    return true;
}

bool map_digit_behaviour::update(screen_element& element) {
    const race_view& view = current_race_view;
    set_hidden(element, !view.laps_left || view.demo_race || view.cheat || view.explorer);
    if (element.hidden) return true;
    element.x = view.lap_line[0];
    element.y = view.lap_line[1];
    hide(element);
    // With no laps remaining map_text is left as it was.
    if (view.remaining_laps == 0) return true;
    race_display.map_text = {view.remaining_laps, text_x(view, element.x), 384.0f - std::trunc(element.y + 14.0f)};
    return true;
}

std::unique_ptr<element_behaviour> make_map_dot_behaviour() { return std::make_unique<map_dot_behaviour>(); }
std::unique_ptr<element_behaviour> make_traffic_marker_behaviour() {
    return std::make_unique<traffic_marker_behaviour>();
}
std::unique_ptr<element_behaviour> make_map_digit_behaviour() { return std::make_unique<map_digit_behaviour>(); }
std::unique_ptr<element_behaviour> make_map_flag_behaviour() { return std::make_unique<map_flag_behaviour>(); }

// Rows i and 8 + i carry the same car index, so car 3 has its dot in row 3 and its blip in row 11.
void build_track_map_elements() {
    std::array<element_descriptor, 18> rows;
    for (std::int32_t i = 0; i < 8; ++i) {
        rows[static_cast<std::size_t>(i)] = {"TMAPDOT", -1, -1, 0, i, make_map_dot_behaviour};
        rows[static_cast<std::size_t>(8 + i)] = {"TRAFFIC", -1, -1, 0, i, make_traffic_marker_behaviour};
    }
    rows[16] = {"DIGIT5", -1, -1, 0, 0, make_map_digit_behaviour};
    rows[17] = {"FLAG", -1, -1, 0, 0, make_map_flag_behaviour};
    build_screen_element_group(race_display.map_group, rows);
}

}  // namespace tvl
