/*
 * Turns a device type and an SDL button or axis number into fixed text, long for tooltips and
 * short for binding buttons. The number is the position in a table, and the type picks the table:
 * button names go by model first and then by family, while marks and axis texts go by family
 * alone. Nothing here keeps state, and the returned views point at string literals, so callers may
 * hold them for as long as they like.
 */
#include "ui/settings/gamepad_names.h"

#include <array>

#include "ui/settings/mapping_capture.h"

namespace tvl {
namespace {

using name_column = std::array<std::string_view, 26>;  // "" where the pad has no such button

// Position is the SDL gamepad button number: 0 is the south face button, 11 is D-Pad Up, 20 is the
// touchpad. Entries left off the end become empty views, which the lookups treat as no such
// button; this column fills 21 of the 26 places.
constexpr name_column generic_names = {
    "A Button", "B Button", "X Button", "Y Button", "Back", "Guide", "Start", "L3 Button", "R3 Button",
    "L1 Button", "R1 Button", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "Misc", "Paddle 1",
    "Paddle 2", "Paddle 3", "Paddle 4", "Touchpad"};
constexpr name_column xbox_360_names = {
    "A Button", "B Button", "X Button", "Y Button", "Select", "Guide", "Start", "Left Stick Button",
    "Right Stick Button", "LB (Left Bumper)", "RB (Right Bumper)", "D-Pad Up", "D-Pad Down", "D-Pad Left",
    "D-Pad Right"};
constexpr name_column xbox_one_names = {
    "A Button", "B Button", "X Button", "Y Button", "Back", "Guide", "Start", "Left Stick Button",
    "Right Stick Button", "LB (Left Bumper)", "RB (Right Bumper)", "D-Pad Up", "D-Pad Down", "D-Pad Left",
    "D-Pad Right", "Share", "Paddle 1", "Paddle 2", "Paddle 3", "Paddle 4"};
// The empty text at 5 holds the guide button's place. Without it Start would slide from 6 to 5 and
// every later name would be off by one.
constexpr name_column ps3_names = {
    "Cross", "Circle", "Square", "Triangle", "Select", "", "Start", "L3 Button", "R3 Button", "L1 Button",
    "R1 Button", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"};
// The four empty texts stand for paddles 16 to 19, so that Touchpad lands on 20.
constexpr name_column ps4_names = {
    "Cross", "Circle", "Square", "Triangle", "Share", "", "Options", "L3 Button", "R3 Button", "L1 Button",
    "R1 Button", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "Mute", "", "", "", "", "Touchpad"};
constexpr name_column ps5_names = {
    "Cross", "Circle", "Square", "Triangle", "Create", "Guide", "Options", "L3 Button", "R3 Button", "L1 Button",
    "R1 Button", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right", "Mute", "Paddle 1", "Paddle 2",
    "Paddle 3", "Paddle 4", "Touchpad"};
constexpr name_column nintendo_names = {
    "A Button", "B Button", "X Button", "Y Button", "+ Button", "HOME Button", "- Button", "Left Stick Button",
    "Right Stick Button", "L Button", "R Button", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right",
    "Capture Button"};

// The marks follow the same button order as the names and must keep it, or a binding button would
// show one control and its tooltip another.
constexpr name_column generic_marks = {"A",  "B",  "X",  "Y",  "Back", "Guide", "Start", "L3", "R3", "L1", "R1",
                                       "Up", "Dn", "Lt", "Rt", "Misc", "P1",    "P2",    "P3", "P4", "Pad"};
constexpr name_column xbox_marks = {"A",  "B",  "X",  "Y",  "Back", "Guide", "Start", "LS", "RS", "LB", "RB",
                                    "Up", "Dn", "Lt", "Rt", "Share", "P1",   "P2",    "P3", "P4"};
// The fourth mark is two characters, a slash and an escaped backslash, which together suggest a
// triangle.
constexpr name_column playstation_marks = {"X",  "O",  "[]", "/\\", "Sel", "PS", "Opt", "L3", "R3", "L1", "R1",
                                           "Up", "Dn", "Lt", "Rt",  "Mute", "P1", "P2", "P3", "P4", "Pad"};
constexpr name_column nintendo_marks = {"A",  "B",  "X",  "Y",  "+",   "Home", "-", "LS", "RS", "L", "R",
                                        "Up", "Dn", "Lt", "Rt", "Cap"};

// Models with a column of their own are matched first and the family decides the rest. The result
// may be null, which gamepad_button_name must test before it reads the column.
const name_column* names_for(std::uint8_t type) {
    switch (type) {
    case 14: return &xbox_360_names;
    case 15: return &xbox_one_names;
    case 16: return &ps3_names;
    case 17: return &ps4_names;
    case 19: return &ps5_names;
    default: break;
    }
    switch (family_of(type)) {
    case controller_family::nintendo: return &nintendo_names;
    case controller_family::generic: return &generic_names;
    default: return nullptr;  // an Xbox or PlayStation type without its own column
    }
}

// Every type gets a table here, since unknown families fall back to the generic one. Marks are
// shared by a whole family, so a model can have a mark for a button its name column leaves empty:
// type 16 has no name for button 5, yet playstation_marks holds "PS" there.
const name_column& marks_for(std::uint8_t type) {
    switch (family_of(type)) {
    case controller_family::xbox: return xbox_marks;
    case controller_family::playstation: return playstation_marks;
    case controller_family::nintendo: return nintendo_marks;
    default: return generic_marks;
    }
}

// Both arrays are indexed by SDL axis number: 0 and 1 are the left stick's X and Y, 2 and 3 the
// right stick's, 4 and 5 the left and right triggers.
struct axis_names {
    std::array<std::string_view, 6> names;
    std::array<std::string_view, 6> marks;
};
constexpr axis_names generic_axes = {
    {"Left Analog Stick X-Axis", "Left Analog Stick Y-Axis", "Right Analog Stick X-Axis",
     "Right Analog Stick Y-Axis", "Left Analog Trigger", "Right Analog Trigger"},
    {"LX", "LY", "RX", "RY", "LT", "RT"}};
constexpr axis_names xbox_axes = {{"Left Thumb Stick X-Axis", "Left Thumb Stick Y-Axis", "Right Thumb Stick X-Axis",
                                   "Right Thumb Stick Y-Axis", "LT (Left Trigger)", "RT (Right Trigger)"},
                                  {"LX", "LY", "RX", "RY", "LT", "RT"}};
constexpr axis_names playstation_axes = {{"Left Stick X-Axis", "Left Stick Y-Axis", "Right Stick X-Axis",
                                          "Right Stick Y-Axis", "L2 (Left Trigger)", "R2 (Right Trigger)"},
                                         {"LX", "LY", "RX", "RY", "L2", "R2"}};
constexpr axis_names nintendo_axes = {{"Left Stick X-Axis", "Left Stick Y-Axis", "Right Stick X-Axis",
                                       "Right Stick Y-Axis", "ZL Button", "ZR Button"},
                                      {"LX", "LY", "RX", "RY", "ZL", "ZR"}};

const axis_names& axes_for(std::uint8_t type) {
    switch (family_of(type)) {
    case controller_family::xbox: return xbox_axes;
    case controller_family::playstation: return playstation_axes;
    case controller_family::nintendo: return nintendo_axes;
    default: return generic_axes;
    }
}

}  // namespace

// The order of the tests matters: the null test guards the size test, and that one guards the
// index. For type 14, button 9 gives "LB (Left Bumper)", button 20 finds an empty place and gives
// "Unknown", and button 26 is turned away by the size.
std::string_view gamepad_button_name(std::uint8_t type, std::uint8_t button) {
    const name_column* column = names_for(type);
    if (!column || button >= column->size() || (*column)[button].empty()) return "Unknown";
    return (*column)[button];
}

std::string_view gamepad_button_mark(std::uint8_t type, std::uint8_t button) {
    const name_column& marks = marks_for(type);
    if (button >= marks.size() || marks[button].empty()) return "?";
    return marks[button];
}

// The range test comes first, so axis 6 and above never index the six-entry table. Axis 4 of a
// Nintendo pad gives "ZL Button".
std::string_view gamepad_axis_name(std::uint8_t type, std::uint8_t axis) {
    return axis < 6 ? axes_for(type).names[axis] : "Unknown";
}

std::string_view gamepad_axis_mark(std::uint8_t type, std::uint8_t axis) {
    return axis < 6 ? axes_for(type).marks[axis] : "?";
}

}  // namespace tvl
