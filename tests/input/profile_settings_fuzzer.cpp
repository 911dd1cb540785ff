// Settings-file input tables of any shape must read without crashing, and
// whatever was read must write back.
#include "base/settings_document.h"
#include "input/profiles/profile_settings.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    toml::value root;
    try {
        root = tvl::parse_settings_text(text, "fuzz.toml");
    } catch (const std::exception&) {
        return 0;
    }
    if (!root.is_table() || !root.contains("input")) {
        return 0;
    }
    tvl::joystick_profile_map joysticks;
    tvl::gamepad_profile_map gamepads;
    try {
        tvl::read_input_profiles(root.at("input"), joysticks, gamepads);
    } catch (const std::invalid_argument&) {
        return 0; // a key that is not a number: the file is unusable
    } catch (const std::out_of_range&) {
        return 0;
    }
    toml::value& input = root.at("input");
    tvl::write_input_profiles(input, joysticks, gamepads);
    (void)toml::format(root);
    return 0;
}
