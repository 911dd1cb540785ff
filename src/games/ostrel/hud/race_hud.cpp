/*
 * Lays out the race HUD as a table of rows, builds the element group from it, and moves or removes
 * that group later. Opening and resizing both take their places from hud_rows, so the two cannot
 * disagree on the layout. row_places remembers the places last used, which lets a resize shift
 * each element by a difference instead of setting its position. The group, the places and the
 * shared HUD state begin with open_race_hud and are wound up by close_race_hud.
 */
#include "games/ostrel/hud/race_hud.h"

#include <functional>

#include "games/ostrel/flow/ostrel_flow.h"
#include "games/ostrel/hud/hud_behaviours.h"
#include "games/ostrel/hud/race_hud_state.h"
#include "games/ostrel/screens/digit_groups.h"
#include "runtime/frame_helpers.h"
#include "runtime/screen/screen_element_list.h"
#include "runtime/screen_areas.h"

namespace tvl {

namespace {

// Empty means no HUD is up; resizing and closing both test it.
screen_element_group hud_group;
// Where each of the group's rows was last placed, in row order: a resize
// moves the rows.
std::vector<std::array<std::int32_t, 2>> row_places;

using hud_factory = std::unique_ptr<element_behaviour> (*)(ostrel_flow&);

// The HUD block's units in pixels.
std::int32_t hud_x(float units) { return static_cast<std::int32_t>(units * hud_area.scale_x); }
std::int32_t hud_y(float units) { return static_cast<std::int32_t>(units * hud_area.scale_y); }

// The rows; without a flow they carry no behaviours, only their places.
std::vector<element_descriptor> hud_rows(ostrel_flow* f) {
    // Places are whole pixels: the fractions are cut off here and again in hud_x and hud_y, before
    // the two are added.
    const auto cx = static_cast<std::int32_t>(hud_area.centre_x);
    const auto cy = static_cast<std::int32_t>(hud_area.centre_y);
    const auto left = static_cast<std::int32_t>(hud_area.inset_left);
    const auto right = static_cast<std::int32_t>(hud_area.inset_right);
    const auto top = static_cast<std::int32_t>(hud_area.inset_top);
    const auto bottom = static_cast<std::int32_t>(hud_area.inset_bottom);
    std::vector<element_descriptor> rows;
    // One slot for each row added below; a new row changes this count.
    rows.reserve(63);
    const auto add = [&](std::string_view texture, std::int32_t x, std::int32_t y, std::uint8_t transparency,
                         std::int32_t parameter, hud_factory make) {
        behaviour_factory factory;
        // The factory holds the flow's address, not a copy, so the flow must outlive it. Without a
        // flow it stays empty, which is enough when only the places are wanted.
        if (make != nullptr && f != nullptr) factory = [f, make] { return make(*f); };
        rows.push_back({texture, x, y, transparency, parameter, std::move(factory)});
    };

    // The row's parameter tells elements with the same behaviour apart, here as 0 to 7. Rows at 0,
    // 0 get their real position from the behaviour.
    for (std::int32_t i = 0; i < 8; ++i) add("MARKERS", 0, 0, 0, i, hud::make_car_marker);
    add("NEWTACH15L", cx - hud_x(69), top - hud_y(7), 0, 0, hud::make_tachometer);
    add("NEWTACH15R", cx + hud_x(59), top - hud_y(7), 0, 1, hud::make_tachometer);
    add("MPH", cx - hud_x(15), top + hud_y(20), 0, 2, hud::make_tachometer);
    add("DOT", cx - hud_x(16), top + hud_y(50), 0, 0, hud::make_rev_dot);
    const std::int32_t speed_x[3] = {-33, -11, 11};
    for (std::int32_t i = 0; i < 3; ++i) add("DIGIT0", cx + hud_x(speed_x[i]), top, 0, i, hud::make_speed_digit);
    for (std::int32_t p = 1; p <= 2; ++p) add("TMAPDOT", 0, 0, 128, p, hud::make_track_map);
    for (std::int32_t i = 0; i < 8; ++i) add("TMAPDOT", 0, 0, 0, i, hud::make_map_dot);
    add("MAPFRAME1", left, top + hud_y(60), 0, 1, hud::make_map_frame);
    add("MAPFRAME2", left + hud_x(1), top + hud_y(92), 0, 2, hud::make_map_frame);
    add("MAPFRAME2", left + hud_x(60), top + hud_y(92), 0, 3, hud::make_map_frame);
    add("MAPFRAME3", left, top + hud_y(300), 0, 4, hud::make_map_frame);
    for (std::int32_t s = 0; s < 8; ++s) add("TRAFFIC", 0, 0, 0, s, hud::make_traffic);
    add("SHIFTER", right - hud_x(50), bottom - hud_y(64), 0, -1, hud::make_shifter);
    const std::int32_t limit_x[3] = {105, 72, 39};
    for (std::int32_t i = 0; i < 3; ++i)
        add("DIGIT9", right - hud_x(limit_x[i]), top, 0, 0x90 + i, hud::make_time_limit_digit);
    add("OUTOF8", right - hud_x(37), top + hud_y(40), 0, 1, hud::make_place);
    add("DIGIT8", right - hud_x(55), top + hud_y(40), 0, 0x80, hud::make_place);
    add("TIMETOP", left + hud_x(1), top, 128, 0, nullptr);
    const std::int32_t time_x[3] = {3, 18, 29};
    for (std::int32_t i = 0; i < 3; ++i) add("DIGIT1", left + hud_x(time_x[i]), top, 0, 0x10 + i, hud::make_race_time_digit);
    add("DIGIT2", left + hud_x(45), top + hud_y(6), 0, 0x23, hud::make_race_time_digit);
    add("DIGIT2", left + hud_x(54), top + hud_y(6), 0, 0x24, hud::make_race_time_digit);
    add("TIMEBOT", left - hud_x(25), top + hud_y(27), 128, 6, hud::make_lap_time);
    const std::int32_t lap_x[3] = {11, 28, 39};
    for (std::int32_t i = 0; i < 3; ++i) add("DIGIT3", left + hud_x(lap_x[i]), top + hud_y(27), 0, 0x30 + i, hud::make_lap_time);
    add("DIGIT4", left + hud_x(56), top + hud_y(33), 0, 0x43, hud::make_lap_time);
    add("DIGIT4", left + hud_x(65), top + hud_y(33), 0, 0x44, hud::make_lap_time);
    // Index 0 is the text and 1 to 3 are the arrows, matching parameter 0 in the wrong-way
    // behaviour. All four rows start with the arrow picture; the behaviour puts the text picture
    // on element 0. These places hold only until the warning shows, when the behaviour sets its
    // own.
    const std::int32_t arrow_x[4] = {-128, 130, -150, -170};
    for (std::int32_t k = 0; k < 4; ++k)
        add("HUDARROW", cx + hud_x(arrow_x[k]), cy - hud_y(32), 96, k, hud::make_wrong_way);
    add("BONUS", cx - hud_x(128), cy + hud_y(64), 0, 0, hud::make_bonus);
    // The tens come first with parameter 1, then the units with 0; the behaviour adds the digit
    // group itself on attaching.
    add("DIGIT5", 0, 0, 0, 1, hud::make_lap_count_digit);
    add("DIGIT5", 0, 0, 0, 0, hud::make_lap_count_digit);
    add("FLAG", 0, 0, 0, 0, hud::make_lap_flag);
    return rows;
}

}  // namespace

std::vector<element_descriptor> build_race_hud(ostrel_flow& flow) { return hud_rows(&flow); }

void open_race_hud(ostrel_flow& flow) {
    // Closing must come before the state is reset: first_place_lit tells it to put the lamp and
    // LEDs out, and a fresh state has lost that.
    close_race_hud(flow);
    ostrel_hud = race_hud_state{};
    reset_digit_groups();
    const std::vector<element_descriptor> rows = build_race_hud(flow);
    build_screen_element_group(hud_group, rows);
    row_places.clear();
    // Stored in the order the group was built from, since a resize matches elements and places by
    // position.
    for (const element_descriptor& row : rows) row_places.push_back({row.x, row.y});
}

void follow_race_hud_resize() {
    if (!hud_group) return;
    // No flow is passed, so no behaviours are made; those already attached carry on.
    const std::vector<element_descriptor> rows = hud_rows(nullptr);
    // Each element moves by its row's change, so one a behaviour placed
    // keeps its offset from the row; those placed wholly by their behaviour
    // (rows at 0, 0) stay put and follow the metrics on their own.
    std::size_t i = 0;
    for (screen_element* e = hud_group.get(); e != nullptr && i < row_places.size(); e = e->next.get(), ++i) {
        // The shift is relative: if a row goes from x 100 to 140, an element its behaviour had
        // moved to 105 ends at 145.
        const std::int32_t dx = rows[i].x - row_places[i][0];
        const std::int32_t dy = rows[i].y - row_places[i][1];
        // The new place becomes the base for the next resize; without this the same shift would be
        // added again.
        row_places[i] = {rows[i].x, rows[i].y};
        if (dx == 0 && dy == 0) continue;
        e->x += static_cast<float>(dx);
        e->y += static_cast<float>(dy);
        e->sync_instance();
    }
}

void close_race_hud(ostrel_flow& flow) {
    // This stands before the group test, so the lamp and LEDs go out even when no group is up.
    // Clearing the flag makes a second close do nothing here.
    if (ostrel_hud.first_place_lit != 0) {
        cabinet_lamps &= ~first_place_lamp;
        flow.services->set_leds(0, 0, 0);
        ostrel_hud.first_place_lit = 0;
    }
    if (!hud_group) return;
    // The group comes off the screen while the handle still refers to it; only then is the handle
    // dropped.
    remove_screen_element(hud_group);
    hud_group.reset();
    row_places.clear();
}

// The reference is to the file's own handle, so it follows later opens and closes.
const screen_element_group& race_hud_group() { return hud_group; }

}  // namespace tvl
