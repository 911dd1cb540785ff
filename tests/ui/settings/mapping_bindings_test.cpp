/*
 * Checks the functions between a captured input and what the mapping pages show, with no window
 * and no device. Each test builds its own profile in memory, or reads one from TOML text, so no
 * state passes between them. The usual path is a packed input code going through a store function
 * into a profile's table, and then a gather or lookup function reading that table back for
 * display. The axis tests go on from the stored range to the response curve and the live point,
 * and the last ones cover the device list and the capture texts.
 */
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "input/profiles/profile_settings.h"
#include "ui/settings/axis_bindings.h"
#include "ui/settings/button_bindings.h"
#include "ui/settings/gamepad_names.h"
#include "ui/settings/input_device_entries.h"
#include "ui/settings/mapping_capture.h"

namespace tvl {
namespace {

// The three helpers pack input codes by hand. The low byte is the kind (0 button, 1 hat, 2 axis),
// the next byte the number, and the upper 16 bits hold a hat direction or an axis value. So
// button(3) is 0x0300 and axis_code(5, -9000) is 0xDCD80502. They have to follow the layout the
// tested functions read.
constexpr std::uint32_t button(std::uint8_t n) { return std::uint32_t{n} << 8; }
constexpr std::uint32_t hat(std::uint8_t n, std::uint8_t direction) {
    return (std::uint32_t{direction} << 16) | (std::uint32_t{n} << 8) | 1;
}
constexpr std::uint32_t axis_code(std::uint8_t n, std::int16_t value) {
    // The cast to an unsigned 16-bit value keeps the bits of a negative reading and lets the
    // braces widen it; a signed value straight into std::uint32_t would be a narrowing conversion,
    // which braces refuse.
    return (std::uint32_t{static_cast<std::uint16_t>(value)} << 16) | (std::uint32_t{n} << 8) | 2;
}

// A control without a row gives rows.size(), one past the end. The callers index with the result
// unchecked, so they may ask only for controls that are in the list.
std::size_t row_of(std::span<const std::int32_t> rows, std::int32_t control) {
    return static_cast<std::size_t>(std::find(rows.begin(), rows.end(), control) - rows.begin());
}

// Starts with nothing bound to a game control, and with a button table of at least nine slots; the
// first test writes to slots up to 8 directly.
joystick_profile blank_joystick() {
    joystick_profile p = init_joystick_profile("Stick", "K", device_type::wheel_and_pedals);
    return p;
}

TEST(button_bindings, at_most_three_per_control_first_come_first_served) {
    joystick_profile p = blank_joystick();
    // Writes to the table directly, as a loaded profile might look, so that more bindings exist
    // than a row can show.
    for (std::size_t b : {2, 4, 6, 8}) p.button_bindings[b] = game_control::gear1;
    p.button_bindings[1] = game_control::steer_left;  // no row on the page
    p.hat_bindings.insert(make_binding_code(0, hat_up), game_control::gear1);
    // The flag selects the tables: false reads the game bindings, true the navigation ones. The
    // row list has to match it.
    const row_bindings rows = gather_joystick_bindings(p, false, joystick_game_rows);
    const auto& gear1 = rows[row_of(joystick_game_rows, game_control::gear1)];
    // Buttons are gathered in order of their number and before hats, so 2, 4 and 6 fill the row
    // and button 8 and the hat find it full.
    EXPECT_EQ(gear1, (std::vector<std::uint32_t>{button(2), button(4), button(6)}));
    std::size_t shown = 0;
    for (const auto& r : rows) shown += r.size();
    EXPECT_EQ(shown, 3u);  // the fourth button, the hat and the steering button stay bound but unshown
    // The limit applies to the display only; the profile keeps the fourth binding.
    EXPECT_EQ(p.button_bindings[8], game_control::gear1);
}

TEST(button_bindings, binding_an_input_moves_it_and_clearing_the_middle_shifts_the_rest) {
    joystick_profile p = blank_joystick();
    ASSERT_TRUE(store_joystick_binding(p, false, button(3), game_control::gear1));
    // The table has one slot for each button, so the second store overwrites the first and button
    // 3 leaves gear 1 without a separate clear.
    ASSERT_TRUE(store_joystick_binding(p, false, button(3), game_control::gear2));
    auto rows = gather_joystick_bindings(p, false, joystick_game_rows);
    EXPECT_TRUE(rows[row_of(joystick_game_rows, game_control::gear1)].empty());
    EXPECT_EQ(rows[row_of(joystick_game_rows, game_control::gear2)], std::vector<std::uint32_t>{button(3)});

    for (std::uint8_t b : {5, 7}) ASSERT_TRUE(store_joystick_binding(p, false, button(b), game_control::gear2));
    // Clearing goes by input code, not by position in the row. The rows are a snapshot, so they
    // are gathered again: 3, 5, 7 becomes 3, 7 with no gap.
    clear_joystick_binding(p, false, button(5));
    rows = gather_joystick_bindings(p, false, joystick_game_rows);
    EXPECT_EQ(rows[row_of(joystick_game_rows, game_control::gear2)], (std::vector<std::uint32_t>{button(3), button(7)}));

    // Buttons past the table grow it with unbound slots.
    ASSERT_TRUE(store_joystick_binding(p, false, button(200), game_control::quit));
    ASSERT_EQ(p.button_bindings.size(), 201u);
    EXPECT_EQ(p.button_bindings[199], game_control::none);
}

TEST(button_bindings, codes_the_tables_cannot_hold_are_refused) {
    gamepad_profile pad = init_gamepad_profile("Pad", "P", device_type::standard);
    const gamepad_profile before = pad;
    joystick_profile stick = blank_joystick();
    const joystick_profile stick_before = stick;
    struct case_row {
        std::uint32_t code;
        bool gamepad_takes;
        bool joystick_takes;
    };
    // A gamepad table ends at button 25 and takes no hats, while a joystick takes any button
    // number that fits in a byte. A hat needs exactly one known direction: 0 has none, 3 has two
    // bits set, and 0x10 lies beyond the four. Axis codes and the empty code belong in neither
    // table.
    const case_row rows[] = {
        {button(25), true, true},         {button(26), false, true},       {button(255), false, true},
        {hat(0, hat_left), false, true},  {hat(0, 0), false, false},       {hat(0, 3), false, false},
        {hat(2, 0x10), false, false},     {axis_code(0, 9000), false, false}, {empty_binding_code, false, false},
    };
    for (const case_row& r : rows) {
        // Fresh copies for each row, so a code that was accepted can't hide a change made by a
        // later one.
        gamepad_profile g = before;
        joystick_profile j = stick_before;
        EXPECT_EQ(store_gamepad_binding(g, false, r.code, game_control::abort), r.gamepad_takes) << std::hex << r.code;
        EXPECT_EQ(store_joystick_binding(j, true, r.code, menu_control::back), r.joystick_takes) << std::hex << r.code;
        // A refusal must leave the whole profile as it was, so a caller may rely on the returned
        // flag and has nothing to undo.
        if (!r.gamepad_takes) EXPECT_EQ(g, before);
        if (!r.joystick_takes) EXPECT_EQ(j, stick_before);
    }
    clear_gamepad_binding(pad, false, button(40));  // out of range: nothing happens
    EXPECT_EQ(pad, before);
}

TEST(button_bindings, settings_file_values_outside_the_rows_are_skipped_not_indexed) {
    // A profile as the settings file can leave it: a steering control on a
    // button, a button number at the top of the byte range, a hat beyond 9.
    const toml::value input = toml::parse_str(R"(
[joysticks.K]
buttons = { "1" = "steer_left", "255" = "view2", "4" = "abort" }
hats = { "300" = { up = "quit" } }
nav-buttons = { "1000" = "back" }
)");
    joystick_profile_map sticks;
    gamepad_profile_map pads;
    read_input_profiles(input, sticks, pads);
    const joystick_profile& p = sticks.at("K");
    const auto rows = gather_joystick_bindings(p, false, joystick_game_rows);
    // 255 is the largest number the code's one byte can hold, and it arrives unchanged.
    EXPECT_EQ(rows[row_of(joystick_game_rows, game_control::view2)], std::vector<std::uint32_t>{button(255)});
    EXPECT_EQ(rows[row_of(joystick_game_rows, game_control::abort)], std::vector<std::uint32_t>{button(4)});
    // Hat 300 is read as its low byte, 44.
    EXPECT_EQ(rows[row_of(joystick_game_rows, game_control::quit)], std::vector<std::uint32_t>{hat(44, hat_up)});
    const auto nav = gather_joystick_bindings(p, true, navigation_rows);
    // Only the low byte of 1000 is kept, 1000 - 3 * 256 = 232, so the binding shows as button 232
    // in the Back row.
    EXPECT_EQ(nav[5], std::vector<std::uint32_t>{button(1000 & 0xFF)});
    // Labels are asked for with values past the end and below zero; both must give a text and not
    // index the name table.
    EXPECT_EQ(game_control_label(20), "Unknown");
    EXPECT_EQ(game_control_label(-2), "Unknown");
    EXPECT_EQ(menu_control_label(9), "Unknown");
    EXPECT_EQ(binding_tooltip(hat(0, hat_up)), "Hat 0 - Up");
    // 5 combines two direction bits, which has no name of its own, so only the direction reads
    // "Unknown" and the hat number is still shown.
    EXPECT_EQ(binding_tooltip(hat(1, 5)), "Hat 1 - Unknown");
    EXPECT_EQ(binding_tooltip(button(7)), "Button 7");
}

TEST(gamepad_names, by_family_and_model) {
    struct case_row {
        std::uint8_t type;
        std::uint8_t button;
        std::string_view name;
    };
    // The same button number has different names by type: button 4 is "Select" on type 14 and
    // "Create" on type 19. A button that one model lacks is "Unknown" there even if its relative
    // has it, as with button 15 on types 14 and 15. Number 200 lies far beyond the names.
    for (const case_row& r : {case_row{13, 0, "A Button"}, case_row{14, 4, "Select"}, case_row{15, 15, "Share"},
                              case_row{14, 15, "Unknown"}, case_row{16, 5, "Unknown"}, case_row{17, 20, "Touchpad"},
                              case_row{19, 4, "Create"}, case_row{18, 5, "HOME Button"}, case_row{22, 16, "Unknown"},
                              case_row{13, 21, "Unknown"}, case_row{13, 200, "Unknown"}})
        EXPECT_EQ(gamepad_button_name(r.type, r.button), r.name) << int{r.type} << " " << int{r.button};
    EXPECT_EQ(gamepad_axis_name(15, 4), "LT (Left Trigger)");
    EXPECT_EQ(gamepad_axis_name(17, 5), "R2 (Right Trigger)");
    EXPECT_EQ(gamepad_axis_name(20, 4), "ZL Button");
    EXPECT_EQ(gamepad_axis_name(12, 0), "Left Analog Stick X-Axis");
    EXPECT_EQ(gamepad_axis_name(12, 6), "Unknown");
    // A button number without a mark gives "?", so there is still something to draw.
    EXPECT_EQ(gamepad_button_mark(13, 25), "?");
}

TEST(axis_bindings, joystick_capture_direction_decides_the_range) {
    struct case_row {
        axis_target target;
        std::int16_t value;
        response_kind kind;
        std::int16_t start, end;
    };
    // The sign means different things for the two sorts of target. For steering it is the
    // direction of the turn, so 12000 gives a range that rises. For a pedal it is the end the
    // pedal rests at, so 9000 gives one that starts at 32767 and falls.
    const case_row rows[] = {
        {axis_target::steering, 12000, response_kind::negative_to_positive, -32768, 32767},
        {axis_target::steering, -12000, response_kind::positive_to_negative, 32767, -32768},
        {axis_target::brake, -9000, response_kind::negative_to_positive, -32768, 32767},
        {axis_target::brake, 9000, response_kind::positive_to_negative, 32767, -32768},
    };
    for (const case_row& r : rows) {
        joystick_profile p = blank_joystick();
        p.axis_bindings[0].target = r.target;  // another axis had the target: it lets go
        ASSERT_TRUE(store_joystick_axis(p, axis_code(5, r.value), r.target));
        ASSERT_EQ(p.axis_bindings.size(), 6u);
        // The axis that had the target before goes back to a complete unbound record, not just to
        // an empty target. Slot 4, which was never bound, must look the same.
        EXPECT_EQ(p.axis_bindings[0], unbound_axis_record());
        EXPECT_EQ(p.axis_bindings[4], unbound_axis_record());
        const axis_binding& b = p.axis_bindings[5];
        EXPECT_EQ(b.target, r.target);
        EXPECT_EQ(b.kind, r.kind);
        EXPECT_EQ(b.range_start, r.start);
        EXPECT_EQ(b.range_end, r.end);
        // The distance between the ends, 32767 + 32768 = 65535, is the same in both directions and
        // too large for a signed 16-bit value.
        EXPECT_EQ(b.range_span, 65535);
        EXPECT_EQ(b.is_pedal, r.target != axis_target::steering);
        EXPECT_EQ(bound_axis(p.axis_bindings, r.target), std::optional<std::size_t>(5));
    }
    joystick_profile p = blank_joystick();
    // The kind in the code's low byte is checked, so a button can't be stored as an axis.
    EXPECT_FALSE(store_joystick_axis(p, button(1), axis_target::brake));
}

TEST(axis_bindings, gamepad_capture_direction_and_axis_range) {
    gamepad_profile p = init_gamepad_profile("Pad", "P", device_type::standard);
    // A pedal on a gamepad stick uses only the half it was pushed into: -20000 gives 0 to -32768,
    // a span of 32768. Steering, further down, gets the full range from the same value, starting
    // at 32767.
    ASSERT_TRUE(store_gamepad_axis(p, axis_code(1, -20000), axis_target::accelerator));
    EXPECT_EQ(p.axis_bindings[1].kind, response_kind::positive_to_negative);
    EXPECT_EQ(p.axis_bindings[1].range_start, 0);
    EXPECT_EQ(p.axis_bindings[1].range_end, -32768);
    EXPECT_EQ(p.axis_bindings[1].range_span, 32768);
    ASSERT_TRUE(store_gamepad_axis(p, axis_code(0, -20000), axis_target::steering));
    EXPECT_EQ(p.axis_bindings[0].kind, response_kind::positive_to_negative);
    EXPECT_EQ(p.axis_bindings[0].range_start, 32767);
    // The accelerator moves to axis 3; axis 1 lets go of it.
    ASSERT_TRUE(store_gamepad_axis(p, axis_code(3, 30000), axis_target::accelerator));
    EXPECT_EQ(p.axis_bindings[1].target, axis_target::none);
    EXPECT_EQ(p.axis_bindings[3].kind, response_kind::zero_to_positive);
    // A gamepad has axes 0 to 5. Higher numbers are refused, where a joystick's table would grow
    // to hold them.
    EXPECT_FALSE(store_gamepad_axis(p, axis_code(6, 30000), axis_target::brake));
    EXPECT_FALSE(store_gamepad_axis(p, axis_code(255, 30000), axis_target::brake));
}

TEST(axis_bindings, range_kinds_and_stored_dead_zones) {
    axis_binding b = unbound_axis_record();
    b.linearity = 9.0f;
    // Sets the target, pedal flag, range and span together, and also brings the linearity into its
    // limits: the 9.0 set above comes out as 5.0.
    set_range_kind(b, axis_target::clutch, response_kind::zero_to_positive);
    EXPECT_EQ(b.target, axis_target::clutch);
    EXPECT_TRUE(b.is_pedal);
    EXPECT_EQ(b.range_start, 0);
    EXPECT_EQ(b.range_end, 32767);
    EXPECT_EQ(b.range_span, 32767);
    EXPECT_EQ(b.linearity, 5.0f);
    // Uses the same record again, so whatever the pedal setting left behind has to be overwritten:
    // the pedal flag goes off and the range starts at 32767.
    set_range_kind(b, axis_target::steering, response_kind::positive_to_negative);
    EXPECT_FALSE(b.is_pedal);
    EXPECT_EQ(b.range_start, 32767);
    EXPECT_EQ(b.range_end, -32768);
}

TEST(axis_bindings, curves_stay_finite_for_every_range_and_respect_the_dead_zones) {
    // A dead-zone sum of 1 or more: 0 up to the rest dead zone, 1 beyond.
    axis_binding pedal = unbound_axis_record();
    set_range_kind(pedal, axis_target::brake, response_kind::zero_to_positive);
    // The zones overlap: 1 - (0.4 + 0.7) is -0.1, which leaves no width to scale the output over.
    // The curve turns into a step at the rest dead zone.
    pedal.rest_deadzone = 0.4f;
    pedal.end_deadzone = 0.7f;
    axis_preview preview;
    compute_response_curve(preview, pedal, false);
    for (std::size_t i = 0; i < response_samples; ++i)
        EXPECT_EQ(preview.outputs[i], preview.inputs[i] <= 0.4f ? 0.0f : 1.0f) << i;

    // Records the settings file can hold: a zero range, a range with one side
    // missing, and a range kind this program never writes.
    axis_binding zero = unbound_axis_record();
    zero.target = axis_target::steering;
    axis_binding one_sided = zero;
    one_sided.target = axis_target::accelerator;
    one_sided.kind = response_kind::negative_to_positive;
    one_sided.range_end = 20000;
    axis_binding odd_kind = pedal;
    odd_kind.kind = static_cast<response_kind>(7);
    // Each odd record goes through both the joystick and the gamepad calculation, since either may
    // meet it in a settings file.
    for (const axis_binding& r : {zero, one_sided, odd_kind}) {
        for (bool gamepad : {false, true}) {
            compute_response_curve(preview, r, gamepad);
            for (std::size_t i = 0; i < response_samples; ++i) {
                ASSERT_TRUE(std::isfinite(preview.outputs[i])) << i;
                ASSERT_TRUE(std::isfinite(preview.inputs[i])) << i;
            }
            // Both ends, the centre and its neighbours. The ends are not symmetric, as -32768 has
            // no positive counterpart in 16 bits.
            for (int raw : {-32768, -1, 0, 1, 32767}) {
                const axis_point p = live_axis_point(r, raw, gamepad);
                EXPECT_TRUE(std::isfinite(p.input) && std::isfinite(p.output)) << raw;
            }
        }
    }
    // With no range to divide by, any reading counts as 0 instead of as infinity.
    EXPECT_EQ(live_axis_point(zero, 1000, false).input, 0.0f);
}

TEST(axis_bindings, steering_curve_and_live_point_keep_the_sign) {
    axis_binding steer = unbound_axis_record();
    set_range_kind(steer, axis_target::steering, response_kind::negative_to_positive);
    axis_preview preview;
    compute_response_curve(preview, steer, false);
    EXPECT_FLOAT_EQ(preview.inputs.front(), -1.0f);
    EXPECT_FLOAT_EQ(preview.inputs.back(), 1.0f);
    // The curve holds the size of the output without its sign, so full left gives 1 at an input of
    // -1. The live point below does keep the sign.
    EXPECT_NEAR(preview.outputs.front(), 1.0f, 1e-4);
    // Sample 511 lies near the centre but need not fall exactly on 0, hence the wider tolerance.
    EXPECT_NEAR(preview.outputs[511], 0.0f, 2e-3);
    const axis_point left = live_axis_point(steer, -16384, false);
    // -16384 / 32768 is exactly -0.5, and with no dead zones and the default linearity the output
    // equals the input.
    EXPECT_FLOAT_EQ(left.input, -0.5f);
    EXPECT_FLOAT_EQ(left.output, -0.5f);
    // The preview keeps the record its curve was computed from, so a later record can be compared
    // with it to tell whether the curve still fits.
    EXPECT_TRUE(same_curve_record(preview.record, steer));
    axis_binding wider = steer;
    wider.range_span = 1;  // the span is not part of the curve
    EXPECT_TRUE(same_curve_record(preview.record, wider));
    wider.linearity = 2.0f;
    EXPECT_FALSE(same_curve_record(preview.record, wider));
}

TEST(device_entries, listed_devices_then_stored_profiles_sorted_by_name_then_instance) {
    gamepad_profile_map pads;
    pads.emplace("P1", init_gamepad_profile("Pad", "P1", device_type::xbox_one));
    pads.emplace("LISTED", init_gamepad_profile("Listed", "LISTED", device_type::xbox_one));
    joystick_profile_map sticks;
    sticks.emplace("J1", init_joystick_profile("Wheel", "J1", device_type::wheel_and_pedals));
    // The fields are name, key, type and instance. LISTED has a stored profile too but must appear
    // once, under the device's name "Pad": under its stored name "Listed" it would sort ahead of
    // P1.
    const std::vector<listed_device> devices = {{"Wheel", "J2", 4, 9}, {"Pad", "LISTED", 15, 3}, {"Wheel", "J3", 4, 2}};
    const auto entries = build_device_entries(devices, pads, sticks);
    std::vector<std::pair<std::string, std::uint32_t>> order;
    for (const auto& e : entries) order.emplace_back(e.key, e.instance_id);
    // Equal names are ordered by instance, and a profile without a device has 0, so it comes
    // before connected devices of the same name: J1 with 0, then J3 with 2, then J2 with 9.
    EXPECT_EQ(order, (std::vector<std::pair<std::string, std::uint32_t>>{
                         {"P1", 0}, {"LISTED", 3}, {"J1", 0}, {"J3", 2}, {"J2", 9}}));
    EXPECT_EQ(entries[0].kind, kind_gamepad);
    EXPECT_EQ(entries[2].kind, kind_joystick);

    EXPECT_EQ(device_kind_of(1), kind_keyboard);
    // Types 11 and 12 are neighbours on either side of the border between joysticks and gamepads.
    EXPECT_EQ(device_kind_of(11), kind_joystick);
    EXPECT_EQ(device_kind_of(12), kind_gamepad);
    EXPECT_EQ(device_kind_of(23), kind_other);
    EXPECT_EQ(input_type_text(4), "Wheel");
    EXPECT_EQ(input_type_text(0), "Unknown");
    EXPECT_EQ(input_type_text(99), "Unknown");
}

TEST(capture_instruction, by_device_and_target) {
    // The target 0xFF asks for the text for a button; small numbers are axis targets, where 3 is
    // steering and 0 and 1 are pedals. The result is a pair of lines, the second continuing the
    // first, and the wording depends on the device: a pedal on a wheel is a trigger on a gamepad.
    EXPECT_EQ(capture_instruction_for(4, 0xFF).first, "Press the relevant button.");
    EXPECT_EQ(capture_instruction_for(4, 3).second, "would to turn right.");
    EXPECT_EQ(capture_instruction_for(4, 1).first, "Press the relevant pedal.");
    EXPECT_EQ(capture_instruction_for(13, 3).first, "Move the analog stick as you would");
    EXPECT_EQ(capture_instruction_for(13, 0).first, "Press the relevant trigger.");
}

}  // namespace
}  // namespace tvl
