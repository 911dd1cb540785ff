/*
 * Translates between a profile's binding tables, which are indexed by physical input, and the
 * button pages' view, which is indexed by control. The gather functions invert the tables into a
 * short list of codes per row. The store and clear functions take such a code, split it back into
 * kind, number and direction, and edit the one table entry it names. Nothing is kept between
 * calls, so rows gathered before a store or clear show the old state until they are gathered
 * again.
 */
#include "ui/settings/button_bindings.h"

#include <algorithm>

#include "ui/settings/mapping_capture.h"

namespace tvl {

const std::array<std::int32_t, 18> gamepad_game_rows = {
    game_control::view1,       game_control::view2,  game_control::view3,  game_control::gear_up,
    game_control::gear_down,   game_control::gear_reverse, game_control::abort, game_control::radio,
    game_control::start,       game_control::quit,   game_control::accelerator, game_control::brake,
    game_control::clutch,      game_control::ghost_visibility, game_control::gear1, game_control::gear2,
    game_control::gear3,       game_control::gear4,
};
const std::array<std::int32_t, 17> joystick_game_rows = {
    game_control::view1, game_control::view2,   game_control::view3,        game_control::abort,
    game_control::radio, game_control::gear_up, game_control::gear_down,    game_control::gear1,
    game_control::gear2, game_control::gear3,   game_control::gear4,        game_control::gear_reverse,
    game_control::start, game_control::quit,    game_control::ghost_visibility, game_control::accelerator,
    game_control::brake,
};
const std::array<std::int32_t, 7> navigation_rows = {0, 1, 2, 3, 4, 5, 6};

namespace {

// Button 5 becomes 0x500: the number sits in bits 8 to 15, and the low bits, where a hat code
// carries code_hat, stay zero.
constexpr std::uint32_t button_code(std::size_t number) { return static_cast<std::uint32_t>(number) << 8; }
// Hat 1 pushed down (4) becomes 0x40100 with code_hat or-ed in, so direction and hat number can be
// read apart again.
constexpr std::uint32_t hat_code(binding_code key) {
    return (std::uint32_t{binding_direction(key)} << 16) | (std::uint32_t{binding_hat(key)} << 8) | code_hat;
}

// Gives `code` to the row of `control` when it has one with a free slot.
void give(row_bindings& out, std::span<const std::int32_t> rows, std::int32_t control, std::uint32_t code) {
    // The row's position is also its index in `out`, which holds because the gatherers size `out`
    // to rows.size().
    auto it = std::find(rows.begin(), rows.end(), control);
    if (it == rows.end()) return;
    auto& slots = out[static_cast<std::size_t>(it - rows.begin())];
    if (slots.size() < bindings_per_control) slots.push_back(code);
}

// Turns the menu tables' own empty mark into -1, so menu and game bindings can share one sign test
// and one lookup.
std::int32_t nav_control(std::uint16_t id) { return id == menu_control::none ? -1 : static_cast<std::int32_t>(id); }

}  // namespace

// A centred hat (0) and diagonals such as 3 (up and right) fail.
bool is_single_hat_direction(std::uint16_t value) { return value == 1 || value == 2 || value == 4 || value == 8; }

row_bindings gather_gamepad_bindings(const gamepad_profile& p, bool navigation, std::span<const std::int32_t> rows) {
    row_bindings out(rows.size());
    for (std::size_t b = 0; b < gamepad_button_count; ++b) {
        // Buttons are visited in rising order, so a control bound to buttons 2, 5, 7 and 9 shows
        // 2, 5 and 7.
        const std::int32_t control = navigation ? nav_control(p.nav_button_bindings[b]) : p.button_bindings[b];
        if (control >= 0) give(out, rows, control, button_code(b));
    }
    return out;
}

row_bindings gather_joystick_bindings(const joystick_profile& p, bool navigation, std::span<const std::int32_t> rows) {
    row_bindings out(rows.size());
    // Button numbers are one byte: a longer table (from nowhere the program
    // writes) shows no more than 256 buttons.
    if (navigation) {
        for (std::size_t b = 0; b < p.nav_button_bindings.size() && b < 256; ++b)
            if (const std::int32_t control = nav_control(p.nav_button_bindings[b]); control >= 0)
                give(out, rows, control, button_code(b));
        // Hats come after the buttons and get only the slots those left: a control with two
        // buttons and two hat directions shows one direction. An unbound id arrives as -1, which
        // matches no row.
        for (const auto& [key, id] : p.nav_hat_bindings) give(out, rows, nav_control(id), hat_code(key));
    } else {
        for (std::size_t b = 0; b < p.button_bindings.size() && b < 256; ++b)
            if (p.button_bindings[b] >= 0) give(out, rows, p.button_bindings[b], button_code(b));
        for (const auto& [key, id] : p.hat_bindings) give(out, rows, id, hat_code(key));
    }
    return out;
}

bool store_gamepad_binding(gamepad_profile& p, bool navigation, std::uint32_t code, std::int32_t control) {
    const std::uint8_t number = code_number(code);
    // This has to come before the indexing: a gamepad's table is not grown here as a joystick's
    // is.
    if (code_kind(code) != code_button || number >= gamepad_button_count) return false;
    if (navigation)
        p.nav_button_bindings[number] = static_cast<std::uint16_t>(control);
    else
        p.button_bindings[number] = control;
    return true;
}

bool store_joystick_binding(joystick_profile& p, bool navigation, std::uint32_t code, std::int32_t control) {
    const std::uint8_t number = code_number(code);
    if (code_kind(code) == code_button) {
        if (navigation) {
            // Grows just far enough and marks the gap unbound: button 12 on a table of 10 makes it
            // 13 long, with 10 and 11 set to none.
            if (p.nav_button_bindings.size() <= number) p.nav_button_bindings.resize(number + 1u, menu_control::none);
            p.nav_button_bindings[number] = static_cast<std::uint16_t>(control);
        } else {
            if (p.button_bindings.size() <= number) p.button_bindings.resize(number + 1u, game_control::none);
            p.button_bindings[number] = control;
        }
        return true;
    }
    // Past this check the direction is 1, 2, 4 or 8, so narrowing it to one byte loses nothing.
    if (code_kind(code) != code_hat || !is_single_hat_direction(code_value(code))) return false;
    const binding_code key = make_binding_code(number, static_cast<std::uint8_t>(code_value(code)));
    if (navigation) {
        // Removing the old entry first leaves the key free for the insert, so the direction ends
        // up with the new control alone.
        p.nav_hat_bindings.erase(key);
        p.nav_hat_bindings.insert(key, static_cast<std::uint16_t>(control));
    } else {
        p.hat_bindings.erase(key);
        p.hat_bindings.insert(key, control);
    }
    return true;
}

void clear_gamepad_binding(gamepad_profile& p, bool navigation, std::uint32_t code) {
    const std::uint8_t number = code_number(code);
    if (code_kind(code) != code_button || number >= gamepad_button_count) return;
    if (navigation)
        p.nav_button_bindings[number] = menu_control::none;
    else
        p.button_bindings[number] = game_control::none;
}

void clear_joystick_binding(joystick_profile& p, bool navigation, std::uint32_t code) {
    const std::uint8_t number = code_number(code);
    if (code_kind(code) == code_button) {
        if (navigation) {
            // A number past the end has no binding to remove, so the table keeps its length
            // instead of growing as in a store.
            if (number < p.nav_button_bindings.size()) p.nav_button_bindings[number] = menu_control::none;
        } else if (number < p.button_bindings.size()) {
            p.button_bindings[number] = game_control::none;
        }
    } else if (code_kind(code) == code_hat) {
        // Unlike the store, this does not test the direction: any hat key the profile holds, a
        // diagonal included, can be removed.
        const binding_code key = make_binding_code(number, static_cast<std::uint8_t>(code_value(code)));
        if (navigation)
            p.nav_hat_bindings.erase(key);
        else
            p.hat_bindings.erase(key);
    }
}

}  // namespace tvl
