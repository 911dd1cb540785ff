/*
 * Builds the device box's lines from two sources, the connected devices and the stored profiles. A
 * profile is left out when a connected device has its key, so a plugged-in device does not show a
 * second time as a disconnected one. Instance id 0 marks the lines that come from a profile alone.
 */
#include "ui/settings/input_device_entries.h"

#include <algorithm>
#include <unordered_set>

#include "input/profiles/control_names.h"

namespace tvl {
namespace {

input_device_entry entry_of(std::string name, std::string key, std::uint8_t type, std::uint8_t kind,
                            std::uint32_t instance) {
    input_device_entry e;
    e.display_name = std::move(name);
    e.key = std::move(key);
    e.type = type;
    e.kind = kind;
    e.instance_id = instance;
    return e;
}

}  // namespace

// The ranges are inclusive: type 11 is still a joystick, 12 the first gamepad, and 0 or 23 falls
// to kind_other.
std::uint8_t device_kind_of(std::uint8_t type) {
    if (type == 1) return kind_keyboard;
    if (type >= 2 && type <= 11) return kind_joystick;
    if (type >= 12 && type <= 22) return kind_gamepad;
    return kind_other;
}

std::string_view input_type_text(std::uint8_t type) {
    return device_type_display_name(static_cast<device_type>(type));
}

std::vector<input_device_entry> build_device_entries(const std::vector<listed_device>& devices,
                                                     const gamepad_profile_map& gamepads,
                                                     const joystick_profile_map& joysticks) {
    std::vector<input_device_entry> entries;
    entries.reserve(devices.size() + gamepads.size() + joysticks.size());
    // Holds keys of connected devices only. Two connected devices with the same key therefore both
    // get a line, while their stored profile adds none.
    std::unordered_set<std::string> listed;
    for (const listed_device& d : devices) {
        entries.push_back(entry_of(d.display_name, d.key, d.type, device_kind_of(d.type), d.instance_id));
        listed.insert(d.key);
    }
    for (const auto& [key, profile] : gamepads)
        if (!listed.contains(key))
            entries.push_back(entry_of(profile.header.display_name, key,
                                       static_cast<std::uint8_t>(profile.header.type), kind_gamepad, 0));
    for (const auto& [key, profile] : joysticks)
        if (!listed.contains(key))
            entries.push_back(entry_of(profile.header.display_name, key,
                                       static_cast<std::uint8_t>(profile.header.type), kind_joystick, 0));
    // With equal names, disconnected profiles (id 0) come before connected devices. Lines equal in
    // both name and id keep the order in which they were added, gamepads before joysticks, so the
    // list does not shuffle between rebuilds.
    std::stable_sort(entries.begin(), entries.end(), [](const input_device_entry& a, const input_device_entry& b) {
        if (a.display_name != b.display_name) return a.display_name < b.display_name;
        return a.instance_id < b.instance_id;
    });
    return entries;
}

}  // namespace tvl
