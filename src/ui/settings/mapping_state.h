#pragma once

#include <cstdint>

#include <imgui.h>

#include "input/profiles/device_profiles.h"

namespace tvl {

class config;
class input_manager;
class input_device;
struct input_device_entry;
struct ui_shared;

// What the Input page shares with its four sub-pages: the pending profiles,
// the dirty flag and the layout sizes of the mapping tables.
struct mapping_state {
    mapping_state(config& c, input_manager* manager) : settings(&c), input(manager) {}

    config* settings;
    input_manager* input;  // null: no devices, no capture

    ImVec2 binding_button_size{0, 0};
    ImVec2 clear_button_size{0, 0};
    ImVec2 graph_size{0, 0};
    float binding_column_width = 0;

    bool dirty = false;
    gamepad_profile_map gamepads;
    joystick_profile_map joysticks;

    // Layout sizes from the style, the prompt font and the interface scale.
    void compute_sizes(const ui_shared& ui);
    // Dirty unless both pending maps hold exactly the configuration's profiles.
    void recompute_dirty();
};

// Whether two profile maps hold the same profiles (same keys, equal fields).
bool same_profiles(const gamepad_profile_map& a, const gamepad_profile_map& b);
bool same_profiles(const joystick_profile_map& a, const joystick_profile_map& b);

// What a sub-page draws for: the selected entry, its device and whether it is connected.
struct mapping_target {
    input_device_entry& entry;
    std::uint8_t type;
    bool connected;
    std::uint32_t instance_id;
    input_device* device;  // the live device, null when not connected
};

}  // namespace tvl
