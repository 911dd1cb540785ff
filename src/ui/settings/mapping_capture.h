#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tvl {

class input_manager;
struct mapping_state;
struct ui_shared;

// A 32-bit binding code: byte 0 the kind (0 button, 1 hat, 2 axis, 0xFF
// none), byte 1 the number, bytes 2-3 the value (hat direction bits; the
// signed axis value at capture; 0 for a button).
inline constexpr std::uint32_t empty_binding_code = 0x7FFFFFFF;
enum : std::uint8_t { code_button = 0, code_hat = 1, code_axis = 2, code_none = 0xFF };

constexpr std::uint8_t code_kind(std::uint32_t code) { return static_cast<std::uint8_t>(code & 0xFF); }
constexpr std::uint8_t code_number(std::uint32_t code) { return static_cast<std::uint8_t>((code >> 8) & 0xFF); }
constexpr std::uint16_t code_value(std::uint32_t code) { return static_cast<std::uint16_t>(code >> 16); }
constexpr std::int16_t code_axis_value(std::uint32_t code) { return static_cast<std::int16_t>(code >> 16); }

// Row names of game controls ("Unknown" outside -1..19; "None" for -1), of
// menu controls ("None" for 0xFFFF) and of analog targets ("Invalid" beyond 3).
std::string_view game_control_label(std::int32_t id);
std::string_view menu_control_label(std::uint16_t id);
std::string_view analog_target_label(std::uint8_t target);
// "Up", "Right", "Down", "Left", or "Unknown" for any other direction value.
std::string_view hat_direction_name(std::uint16_t direction);

// Controller families of gamepads, which pick button and axis names.
enum class controller_family : std::uint8_t { generic, xbox, playstation, nintendo };
controller_family family_of(std::uint8_t device_type);

// Arms the input manager's capture for one device (kind 2 joystick, 3
// gamepad) and input kind (0 button or hat, 2 axis) and clears the code.
void arm_capture(input_manager& input, std::uint32_t instance_id, std::uint8_t device_kind, std::uint8_t wanted);

// The instruction lines of the capture dialog for a device type and target
// (0..3 an analog target, 0xFF a button or hat); the second line may be empty.
struct capture_instruction {
    std::string_view first;
    std::string_view second;
};
capture_instruction capture_instruction_for(std::uint8_t device_type, std::uint8_t target);

// The modal "Input Mapping" while open: true when open this frame. The
// caller then reads the captured code, stores it when its kind is not 0xFF
// (closing the popup) and in every case calls end_modal_dialog.
bool mapping_capture_dialog(const ui_shared& ui, input_manager& input, std::uint8_t device_type,
                            std::string_view control_name, std::uint8_t target);

// The button of a button or hat binding; true when pressed. Draws nothing
// and returns false for other kinds.
bool binding_label(const ui_shared& ui, const mapping_state& state, std::uint32_t code);
// A control name right-aligned in its cell, its lines centred on the binding buttons.
void draw_row_label(const mapping_state& state, std::string_view text);
// A help marker whose tooltip shows three texts one under the other.
void help_marker_triple(const ui_shared& ui, const char* first, const char* second, const char* third);

// The text of a code's tooltip: "Button 3", "Hat 0 - Up".
std::string binding_tooltip(std::uint32_t code);

}  // namespace tvl
