#pragma once

#include "input/haptics.h"
#include "input/input_device.h"
#include "input/keyboard_mouse_device.h"
#include "input/sampled_inputs.h"

#include <SDL3/SDL_events.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace tvl {

// Game controls as one frame leaves them.
struct game_input_block {
    relaxed<std::uint64_t> held;
    relaxed<std::uint64_t> pressed;
    relaxed<std::uint64_t> released;
    std::array<relaxed<float>, 4> analog{};
    relaxed<std::uint8_t> gear;

    void clear_masks() {
        held = 0;
        pressed = 0;
        released = 0;
    }
    void clear() {
        clear_masks();
        for (auto& a : analog) {
            a = 0.0f;
        }
        gear = 0;
    }
};

// A request of the input-mapping page for the next input of one device.
struct binding_capture {
    static constexpr std::uint8_t kind_joystick = 2;
    static constexpr std::uint8_t kind_gamepad = 3;
    static constexpr std::uint8_t want_button = 0; // joystick hats too
    static constexpr std::uint8_t want_hat = 1;
    static constexpr std::uint8_t want_axis = 2;
    static constexpr std::uint8_t want_nothing = 0xFF;
    static constexpr std::uint32_t cancelled = 0x7FFFFFFF;

    relaxed<std::uint32_t> instance_id;
    relaxed<bool> armed;
    relaxed<std::uint8_t> device_kind;
    relaxed<std::uint8_t> wanted{want_nothing};
    relaxed<std::uint32_t> code{cancelled};

    void arm(std::uint32_t device, std::uint8_t kind, std::uint8_t want);
    void cancel();
};

// Binding codes of captured inputs.
constexpr std::uint32_t button_capture_code(std::uint8_t button) { return std::uint32_t{button} << 8; }
constexpr std::uint32_t hat_capture_code(std::uint8_t hat, std::uint8_t value) {
    return (std::uint32_t{value} << 16) | (std::uint32_t{hat} << 8) | 1;
}
constexpr std::uint32_t axis_capture_code(std::uint8_t axis, std::int16_t value) {
    return (std::uint32_t{static_cast<std::uint16_t>(value)} << 16) | (std::uint32_t{axis} << 8) | 2;
}

// Owns the input devices, routes SDL events to them and holds the merged
// control state the games read.
class input_manager {
public:
    // game_mutex is the lock the simulation thread holds while it samples;
    // device removal and steering-source changes take it too.
    input_manager(device_profile_store profiles, std::mutex& game_mutex);
    ~input_manager();
    input_manager(const input_manager&) = delete;
    input_manager& operator=(const input_manager&) = delete;

    void handle_event(const SDL_Event& event);

    // Per frame, main thread: clear the edges, merge after the events, then
    // steer the force feedback. Call these, handle_event and apply_profiles
    // without holding the game mutex: they take it where the simulation
    // thread could see a change.
    void clear_edges();
    void merge();
    void update_force_feedback(float wheel_force);
    // 1 while launcher screens take navigation over a running game, else 0.
    void set_input_mode(std::uint8_t mode);
    std::uint8_t input_mode() const { return input_mode_; }

    // A gear the game chooses (a race starts in first): the merged gear the
    // gear controls step from and the game's copy, so the next merge keeps
    // it. Main thread.
    void set_game_gear(std::uint8_t gear);

    // Simulation thread, with the game mutex held. SDL's joysticks are
    // brought up to date first, unless `devices_current` says a sample moments
    // ago did (periods run back to back) or no SDL device is listed (the main
    // loop's event pump still finds new ones).
    void sample_game_inputs(sampled_inputs& out, bool devices_current = false);

    // Lists an opened device with its profile applied; the arrival events do
    // this for SDL's devices.
    void add_device(std::unique_ptr<input_device> device);

    // Re-applies every device's stored profile after the mapping pages edited them.
    void apply_profiles();

    keyboard_mouse_device& keyboard() { return *keyboard_mouse_; }
    std::size_t device_count() const { return devices_.size(); }
    input_device& device(std::size_t index) { return *devices_.at(index); }
    // The listed device with this instance id, or null.
    input_device* find_device(std::uint32_t instance_id);

    // Seams: haptics and the sysfs folder of wheel controls.
    void set_haptics_opener(haptics_opener& opener) { haptics_ = &opener; }
    void set_sysfs_root(std::filesystem::path root) { sysfs_root_ = std::move(root); }

    game_input_block merged;
    game_input_block game_inputs;
    menu_masks merged_menu;
    menu_masks merged_menu2;
    binding_capture capture;
    // Listed device each merged analog value came from; -1 until one did.
    std::array<relaxed<std::int64_t>, 4> analog_source{-1, -1, -1, -1};
    std::int64_t gear_source = 0;       // last device to press gear1..gear4, -1 the keyboard
    bool gear_buttons_ignored = false;  // the gear source does not hold gears after release
    std::int64_t last_event_device = 0;

private:
    void add_joystick(SDL_JoystickID id);
    void add_gamepad(SDL_JoystickID id);
    void remove_device(SDL_JoystickID id, const char* word);
    bool is_new_device_instance(SDL_JoystickID id) const;
    bool try_capture(const SDL_Event& event);
    // The device a steering read goes to: the steering source, else the first.
    std::size_t steering_index() const;

    device_profile_store profiles_;
    std::mutex& game_mutex_;
    haptics_opener* haptics_;
    std::filesystem::path sysfs_root_ = "/sys";
    std::vector<std::unique_ptr<input_device>> devices_;
    std::unique_ptr<keyboard_mouse_device> keyboard_mouse_;
    relaxed<std::uint8_t> input_mode_;
};

} // namespace tvl
