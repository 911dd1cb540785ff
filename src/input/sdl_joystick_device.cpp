/*
 * Connects an SDL joystick or wheel to the shared input state and drives its force feedback. open
 * gets the handle, identity and haptics; load_profile copies the profile for that identity, and
 * probe_force_feedback decides whether the device can play a constant force. Button, hat and axis
 * events are then looked up in the copied profile and change state, while read_steering asks SDL
 * for the steering axis directly. update_force_feedback keeps at most one haptic effect, and
 * release takes everything down in the reverse order of its setup.
 */
#include "input/sdl_joystick_device.h"

#include "input/profiles/axis_response.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_haptic.h>
#include <SDL3/SDL_properties.h>
#include <spdlog/spdlog.h>

#include <cmath>

namespace tvl {

namespace {

// Has static lifetime so that binding_for_axis can return a reference to it.
const axis_binding unbound_axis{};

struct hat_transition {
    std::uint32_t id;
    bool pressed;
};

// The first binding of hat h, in the map's order, whose direction changed.
template <typename Map>
std::optional<hat_transition> find_hat_transition(const Map& map, std::uint8_t hat, std::uint8_t old_value,
                                                  std::uint8_t new_value) {
    // Only the bits that differ count. From up (1) to up and right (3), a binding for up is passed
    // over and one for right is reported as pressed; going back to 1 reports it as released.
    for (const auto& [code, id] : map) {
        if (binding_hat(code) != hat) {
            continue;
        }
        const std::uint8_t d = binding_direction(code);
        const bool was = (old_value & d) != 0;
        const bool now = (new_value & d) != 0;
        if (was != now) {
            return hat_transition{static_cast<std::uint32_t>(id), now};
        }
    }
    return std::nullopt;
}

} // namespace

// SDL numbers these types 1 to 9 and device_type holds them in the same order two higher, giving 3
// to 11. A change in the order of device_type breaks this cast.
device_type joystick_device_type(SDL_JoystickType type) {
    if (type >= SDL_JOYSTICK_TYPE_GAMEPAD && type <= SDL_JOYSTICK_TYPE_THROTTLE) {
        return static_cast<device_type>(static_cast<int>(type) + 2);
    }
    return device_type::joystick_unknown;
}

std::string joystick_guid_string(SDL_Joystick* joystick) {
    // A GUID is written as 32 hexadecimal digits, plus the terminating zero.
    char text[33] = {};
    SDL_GUIDToString(SDL_GetJoystickGUID(joystick), text, sizeof text);
    return text;
}

// Turns a force level into SDL's signed 16-bit level with the sign reversed: 1.0 gives -32768 and
// -1.0 gives 32767. The two factors differ because the negative side of the range is one longer.
// Levels beyond -1..1 are clamped before the cast, which could not hold them.
std::int16_t constant_force_level(float level) {
    float magnitude = level > 0.0f ? level * -32768.0f : level * -32767.0f;
    magnitude = std::fmax(-32768.0f, std::fmin(32767.0f, magnitude));
    // Rounds to nearest, halves away from zero: level 0.1 gives -3276.8, which becomes -3277. The
    // constant is the largest float below 0.5; adding 0.5 itself would lift a value just under one
    // half up to 1.
    return static_cast<std::int16_t>(std::trunc(magnitude + std::copysign(0.49999997f, magnitude)));
}

sdl_joystick_device::sdl_joystick_device(device_profile_store profiles, std::string name, std::uint32_t instance_id,
                                         device_type type, std::uint8_t input_mode, SDL_Joystick* joystick,
                                         haptics_opener& haptics)
    : input_device(profiles, std::move(name), instance_id, type, input_mode), joystick_(joystick),
      haptics_(haptics) {}

sdl_joystick_device::~sdl_joystick_device() { release(true); }

void sdl_joystick_device::open() {
    if (joystick_ == nullptr) {
        joystick_ = SDL_GetJoystickFromID(instance_id);
        if (joystick_ == nullptr) {
            spdlog::error("SDL: Joystick({}) - Error while opening \"{}\": {}", instance_id, name, SDL_GetError());
            // Stops before identify, so the key and ids stay as they were and no haptics are
            // opened.
            return;
        }
    }
    identify();
    spdlog::info("SDL: Joystick({}) - Identified as \"{}\"", instance_id, name);
    if (haptics_.is_haptic(joystick_)) {
        // A null result is only logged. The device still works as an input, and
        // probe_force_feedback and update_force_feedback return at once without haptics.
        haptic_ = haptics_.open(joystick_);
        if (haptic_ == nullptr) {
            spdlog::error("SDL: Joystick({}) - Error while opening haptics: {}", instance_id, SDL_GetError());
        } else {
            spdlog::info("SDL: Joystick({}) - Haptics available", instance_id);
        }
    } else {
        spdlog::info("SDL: Joystick({}) - Haptics not available", instance_id);
    }
}

void sdl_joystick_device::identify() {
    vendor_id = SDL_GetJoystickVendor(joystick_);
    product_id = SDL_GetJoystickProduct(joystick_);
    key = vendor_product_key(vendor_id, product_id);
    // Without a usable vendor and product key, the GUID names the profile instead.
    if (key.empty()) {
        key = joystick_guid_string(joystick_);
    }
}

// A device that is gone cannot take a range any more, so the range is restored only when it is
// still there.
void sdl_joystick_device::close(bool device_gone) { release(!device_gone); }

// Order matters here: the effect goes before the haptic device that holds it, and that device
// before the joystick it was opened from. The members are reset on the way, so the destructor can
// run this again after close.
void sdl_joystick_device::release(bool restore_range) {
    // Zero stands for no range in both fields, so a wheel whose range was not changed, or whose
    // first range is not known, is left alone.
    if (restore_range && wheel_ && wheel_->applied_range != 0 && wheel_->original_range != 0) {
        wheel_->set_range(wheel_->original_range);
    }
    if (haptic_ && effect_id_ >= 0) {
        haptic_->destroy_effect(effect_id_);
    }
    effect_id_ = -1;
    haptic_.reset();
    if (joystick_ != nullptr) {
        SDL_CloseJoystick(joystick_);
        joystick_ = nullptr;
    }
}

// Copies the stored profile, creating it when the key has none, and derives the steering axis and
// force levels from the copy. It does not touch the wheel; apply_profile does that as well.
void sdl_joystick_device::load_profile() {
    const joystick_profile& stored = get_or_create_joystick_profile(profiles_.joysticks, key, name, type);
    profile_copy_ = stored;
    steering_axis_ = 0;
    const std::size_t searched = profile_copy_.axis_bindings.size() % 256;
    for (std::size_t i = 0; i < searched; ++i) {
        if (profile_copy_.axis_bindings[i].target == axis_target::steering) {
            // Bit 16 marks that an axis was found, which keeps axis 0 (0x10000) apart from no axis
            // (0). Axis 2 is kept as 0x10002.
            steering_axis_ = static_cast<std::uint32_t>(i) | 0x10000;
            break;
        }
    }
    for (std::size_t k = 0; k < 3; ++k) {
        // Both gains work as percentages: a global gain of 80 with a level of 50 gives 80 * 50 /
        // 100 = 40.
        state.force_levels[k] = static_cast<float>(profile_copy_.global_gain) *
                                static_cast<float>(profile_copy_.gain_levels[k]) / 100.0f;
    }
}

void sdl_joystick_device::apply_profile() {
    load_profile();
    // A range of 0 in the profile leaves the wheel as it is. The error text is cleared only when
    // the new range was accepted, so a failure does not wipe it.
    if (profile_copy_.wheel_range != 0 && wheel_ && wheel_->set_range(profile_copy_.wheel_range)) {
        wheel_->last_error.clear();
    }
}

// Asks the haptic device what it can do and stores the answers; update_force_feedback plays
// nothing until this has found support. Each query that fails is logged and leaves its member
// unchanged, and the remaining queries still run.
void sdl_joystick_device::probe_force_feedback() {
    if (!haptic_) {
        return;
    }
    rumble = SDL_GetBooleanProperty(SDL_GetJoystickProperties(joystick_), SDL_PROP_JOYSTICK_CAP_RUMBLE_BOOLEAN, false);
    if (const char* path = SDL_GetJoystickPath(joystick_); path != nullptr) {
        spdlog::info("SDL: Joystick({}) - Device path: {}", instance_id, path);
    } else {
        spdlog::warn("SDL: Joystick({}) - Device path unavailable: {}", instance_id, SDL_GetError());
    }
    if (haptic_->stop_all()) {
        spdlog::info("SDL: Joystick({}) - Stopped all haptics", instance_id);
    } else {
        spdlog::error("SDL: Joystick({}) - Failed to stop all haptic effects. Error: {}", instance_id,
                      haptic_->last_error());
    }
    const int axes = haptic_->axis_count();
    if (axes < 0) {
        spdlog::error("SDL: Joystick({}) - Failed to determine number of haptic axes: {}", instance_id,
                      haptic_->last_error());
    } else {
        spdlog::info("SDL: Joystick({}) - Haptic axes available: {}", instance_id, axes);
        haptic_axes_ = axes;
    }
    const int effects = haptic_->max_effects();
    if (effects < 0) {
        spdlog::error("SDL: Joystick({}) - Failed to determine number of haptic effects that can be stored: {}",
                      instance_id, haptic_->last_error());
    } else {
        spdlog::info("SDL: Joystick({}) - Number of haptics effects that can be stored: {}", instance_id, effects);
        haptic_max_effects_ = effects;
    }
    bool constant = false;
    const std::uint32_t features = haptic_->features();
    if (features == 0) {
        spdlog::error("SDL: Joystick({}) - Failed to determine supported haptic effects and features: {}",
                      instance_id, haptic_->last_error());
    } else {
        haptic_effect_kinds_ = features & 0x8FFB;
        haptic_feature_bits_ = features & 0xF0000;
        constant = (features & SDL_HAPTIC_CONSTANT) != 0;
    }
    // An axis to push on, room for one effect and the constant kind are all needed, because
    // update_force_feedback plays a single constant effect.
    force_feedback_supported_ = haptic_axes_ >= 1 && haptic_max_effects_ >= 1 && constant;
    if (force_feedback_supported_) {
        spdlog::info("SDL: Joystick({}) - Device has necessary support for force feedback!", instance_id);
    } else {
        spdlog::info("SDL: Joystick({}) - Device lacks the necessary support for force feedback", instance_id);
    }
}

// Needs an open joystick and the ids from identify, and the profile should be loaded first, since
// its wheel range is applied at the end. Devices for which make_wheel_control gives nothing keep
// wheel_ as it was.
void sdl_joystick_device::attach_wheel_control(const std::filesystem::path& sysfs_root) {
    const char* path = SDL_GetJoystickPath(joystick_);
    std::optional<std::string> joystick_path;
    if (path != nullptr) {
        joystick_path = path;
    }
    // When SDL has no path, its error text goes along in place of one.
    auto control = make_wheel_control(vendor_id, product_id, std::move(joystick_path),
                                      path == nullptr ? SDL_GetError() : "", sysfs_root);
    if (!control) {
        return;
    }
    // Comes before set_range below, so the control has handled the arrival by the time it is given
    // the profile's range.
    control->arrive();
    wheel_ = std::move(control);
    if (profile_copy_.wheel_range != 0 && wheel_->set_range(profile_copy_.wheel_range)) {
        wheel_->last_error.clear();
    }
}

// The profile may list fewer axes than the device has; those past its end count as unbound.
const axis_binding& sdl_joystick_device::binding_for_axis(std::size_t axis) const {
    return axis < profile_copy_.axis_bindings.size() ? profile_copy_.axis_bindings[axis] : unbound_axis;
}

// Returns true when a button or hat event meets a usable binding, and the result of
// apply_axis_binding for an axis. Events of other devices and unbound controls return false.
bool sdl_joystick_device::handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
    case SDL_EVENT_JOYSTICK_BUTTON_UP: {
        if (event.jbutton.which != instance_id) {
            return false;
        }
        const std::size_t b = event.jbutton.button;
        const bool down = event.type == SDL_EVENT_JOYSTICK_BUTTON_DOWN;
        // The lists can be shorter than the device's button count, so the size is checked before
        // indexing. In input mode 1 a menu binding comes first, and a button without one falls
        // through to its game binding.
        if (input_mode == 1 && b < profile_copy_.nav_button_bindings.size() &&
            profile_copy_.nav_button_bindings[b] != menu_control::none) {
            const auto id = profile_copy_.nav_button_bindings[b];
            if (menu_bit(id) == 0) {
                spdlog::debug("SDL: Joystick({}) - Button {} is bound to unknown menu control {}", instance_id, b, id);
            }
            down ? press_menu(state, id) : release_menu(state, id);
            return true;
        }
        if (b < profile_copy_.button_bindings.size() && profile_copy_.button_bindings[b] != game_control::none) {
            const auto id = static_cast<std::uint32_t>(profile_copy_.button_bindings[b]);
            // A control without a bit is only logged: the call below is still made and the event
            // counts as handled.
            if (game_bit(id) == 0) {
                spdlog::debug("SDL: Joystick({}) - Button {} is bound to unknown game control {}", instance_id, b,
                              profile_copy_.button_bindings[b]);
            }
            down ? press_game(state, id) : release_game(state, id);
            // Works from the state just changed, so it has to follow the press or release.
            apply_digital_pedals(state);
            return true;
        }
        return false;
    }
    case SDL_EVENT_JOYSTICK_HAT_MOTION: {
        if (event.jhat.which != instance_id) {
            return false;
        }
        const std::uint8_t hat = event.jhat.hat;
        if (hat >= hat_count) {
            spdlog::debug("SDL: Joystick({}) - Ignoring hat {}", instance_id, hat);
            return false;
        }
        // SDL reports the whole position of the hat, so presses and releases are found by
        // comparing it with the last one. The old value is read before it is overwritten, and the
        // new one is kept even when no binding matches, so the next comparison starts from the
        // right place.
        const std::uint8_t old_value = hat_state_[hat];
        const std::uint8_t value = event.jhat.value;
        hat_state_[hat] = value;
        if (input_mode == 1) {
            auto t = find_hat_transition(profile_copy_.nav_hat_bindings, hat, old_value, value);
            // A menu transition with an id past the last menu control is not used, and the event
            // goes on to the game bindings.
            if (t && t->id <= menu_control::last) {
                t->pressed ? press_menu(state, t->id) : release_menu(state, t->id);
                return true;
            }
        }
        auto t = find_hat_transition(profile_copy_.hat_bindings, hat, old_value, value);
        // Only ids 0 to 31 are accepted; a larger one leaves the event unhandled.
        if (t && t->id <= 31) {
            t->pressed ? press_game(state, t->id) : release_game(state, t->id);
            return true;
        }
        return false;
    }
    case SDL_EVENT_JOYSTICK_AXIS_MOTION: {
        if (event.jaxis.which != instance_id) {
            return false;
        }
        const axis_binding& b = binding_for_axis(event.jaxis.axis);
        if (b.target == axis_target::none) {
            return false;
        }
        return apply_axis_binding(state, b, event.jaxis.value);
    }
    default:
        return false;
    }
}

// Reads the axis as it stands now, shapes it with the profile's response and stores the result in
// state as well as returning it. With no steering axis it returns 0 and leaves the stored value
// alone.
float sdl_joystick_device::read_steering() {
    const int axis = steering_axis();
    if (axis < 0) {
        return 0.0f;
    }
    const std::int16_t raw = SDL_GetJoystickAxis(joystick_, axis);
    const float s = steering_response(binding_for_axis(static_cast<std::size_t>(axis)), raw);
    state.analog[analog_steering] = s;
    return s;
}

// Follows the wheel force with one effect: the first nonzero level creates and runs it, further
// nonzero levels update it, and zero stops and destroys it. Levels 0, 0.3, 0.5, 0 thus lead to
// nothing, create and run, update, then stop and destroy.
void sdl_joystick_device::update_force_feedback(float wheel_force) {
    if (!haptic_ || !force_feedback_supported_ || !profile_copy_.force_feedback_enabled) {
        return;
    }
    // Input mode 1 counts as zero force, so an effect that is playing ends at the next call after
    // the switch.
    const float level = input_mode == 1 ? 0.0f : wheel_force;
    // An unchanged force sends nothing to the device.
    if (level == last_force_level_) {
        return;
    }
    if (level == 0.0f) {
        if (effect_id_ >= 0) {
            if (!haptic_->stop_effect(effect_id_)) {
                spdlog::error("SDL: Joystick({}) - Could not stop haptic effect: {}", instance_id,
                              haptic_->last_error());
            }
            // Destroyed even when stopping failed, so that effect_id_ below 0 always means there
            // is no effect.
            haptic_->destroy_effect(effect_id_);
            effect_id_ = -1;
        }
    } else {
        const std::int16_t magnitude = constant_force_level(level);
        if (effect_id_ >= 0) {
            if (!haptic_->update_constant_effect(effect_id_, magnitude)) {
                spdlog::error("SDL: Joystick({}) - Could not update haptic effect: {}", instance_id,
                              haptic_->last_error());
            }
        } else {
            // A failed creation leaves the id negative, so the next different nonzero level tries
            // to create it again.
            effect_id_ = haptic_->create_constant_effect(magnitude);
            if (effect_id_ < 0) {
                spdlog::error("SDL: Joystick({}) - Could not create haptic effect: {}", instance_id,
                              haptic_->last_error());
            } else if (!haptic_->run_effect(effect_id_)) {
                spdlog::error("SDL: Joystick({}) - Could not run haptic effect: {}", instance_id,
                              haptic_->last_error());
            }
        }
    }
    // Recorded after a failure too, so the same level is neither sent nor logged again until the
    // force changes.
    last_force_level_ = level;
}

} // namespace tvl
