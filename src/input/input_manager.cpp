/*
 * Combines keyboard, mouse, joysticks and gamepads into one set of controls for the game. Events
 * change the state of single devices, and merge then joins those states; clear_edges has to run
 * once between two merges. In input mode 0 the result is copied to game_inputs, from which
 * sample_game_inputs takes the pedals, while it reads steering live from a device. The simulation
 * thread shares devices_ and the steering source with the event side, so changes to them are made
 * under game_mutex_.
 */
#include "input/input_manager.h"

#include "input/profiles/control_names.h"
#include "input/sdl_gamepad_device.h"
#include "input/sdl_joystick_device.h"

#include <SDL3/SDL_error.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdlib>

namespace tvl {

namespace {

constexpr std::uint64_t gear_button_bits = 0x1E; // gear1..gear4

// 0 means the event names no device handled here; SDL does not use 0 as a joystick id.
std::uint32_t event_device_id(const SDL_Event& e) {
    switch (e.type) {
    case SDL_EVENT_JOYSTICK_AXIS_MOTION: return e.jaxis.which;
    case SDL_EVENT_JOYSTICK_HAT_MOTION: return e.jhat.which;
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
    case SDL_EVENT_JOYSTICK_BUTTON_UP: return e.jbutton.which;
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: return e.gaxis.which;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
    case SDL_EVENT_GAMEPAD_BUTTON_UP: return e.gbutton.which;
    default: return 0;
    }
}

// SDL numbers joystick events from 0x600 and gamepad events from 0x650. A gamepad also sends
// joystick events under the same instance id, so without this test one press could be captured in
// the wrong form. Other kinds accept any type.
bool fits_capture_kind(std::uint8_t kind, std::uint32_t type) {
    switch (kind) {
    case binding_capture::kind_gamepad: return type >= 0x650 && type <= 0x6FF;
    case binding_capture::kind_joystick: return type >= 0x600 && type <= 0x64F;
    default: return true;
    }
}

void merge_menu(menu_masks& into, const menu_masks& from) {
    into.held |= from.held;
    into.pressed |= from.pressed;
    into.released |= from.released;
}

// Only adds bits, so the caller has to zero held first or a released control would stay held.
void merge_masks(game_input_block& merged, const control_state& state) {
    merged.held |= state.game_held;
    merged.pressed |= state.game_pressed;
    merged.released |= state.game_released;
}

} // namespace

// code keeps its earlier value until a matching event or cancel writes it, so armed tells whether
// the capture is still waiting.
void binding_capture::arm(std::uint32_t device, std::uint8_t kind, std::uint8_t want) {
    instance_id = device;
    device_kind = kind;
    wanted = want;
    armed = true;
}

// Also takes effect with nothing armed: a code left by a finished capture is then replaced by
// cancelled.
void binding_capture::cancel() {
    armed = false;
    device_kind = 0;
    wanted = want_nothing;
    code = cancelled;
}

input_manager::input_manager(device_profile_store profiles, std::mutex& game_mutex)
    : profiles_(profiles), game_mutex_(game_mutex), haptics_(&sdl_haptics()),
      keyboard_mouse_(std::make_unique<keyboard_mouse_device>(profiles, 0)) {}

// Devices are destroyed under the mutex because the simulation thread may be reading them. It is
// not recursive, so the destroying thread must not hold it.
input_manager::~input_manager() {
    keyboard_mouse_.reset();
    std::lock_guard lock(game_mutex_);
    devices_.clear();
}

input_device* input_manager::find_device(std::uint32_t instance_id) {
    for (auto& d : devices_) {
        if (d->instance_id == instance_id) {
            return d.get();
        }
    }
    return nullptr;
}

void input_manager::handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_KEY_DOWN:
    case SDL_EVENT_KEY_UP:
    // Mouse buttons can be bound on the keyboard-and-mouse profile, so they go
    // where the keys go.
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
        keyboard_mouse_->handle_event(event);
        return;
    case SDL_EVENT_JOYSTICK_ADDED:
        add_joystick(event.jdevice.which);
        return;
    case SDL_EVENT_JOYSTICK_REMOVED:
        remove_device(event.jdevice.which, "Joystick");
        return;
    case SDL_EVENT_GAMEPAD_ADDED:
        add_gamepad(event.gdevice.which);
        return;
    case SDL_EVENT_GAMEPAD_REMOVED:
        remove_device(event.gdevice.which, "Gamepad");
        return;
    default:
        break;
    }
    // Capture comes before the devices, so the input being bound does not also act as a control.
    // Keys and mouse buttons have already returned above and never reach it.
    if (try_capture(event)) {
        return;
    }
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        // Devices are asked in list order and the first to take the event ends the search. What is
        // remembered is the list index, not the instance id.
        if (devices_[i]->handle_event(event)) {
            last_event_device = static_cast<std::int64_t>(i);
            return;
        }
    }
}

// Returns true only when the event was used for the binding; an event that does not fit leaves the
// capture armed and goes on to the devices.
bool input_manager::try_capture(const SDL_Event& event) {
    if (!capture.armed || event_device_id(event) != capture.instance_id ||
        !fits_capture_kind(capture.device_kind, event.type)) {
        return false;
    }
    std::uint32_t code = 0;
    switch (event.type) {
    case SDL_EVENT_JOYSTICK_AXIS_MOTION: {
        const int magnitude = std::abs(static_cast<int>(event.jaxis.value));
        // Both ends of the travel are refused: 8191 is too small, 8192 and -24572 pass, 24573 is
        // too large. An axis resting at -32768 therefore cannot bind itself. Widening to int first
        // keeps the magnitude of -32768 representable.
        if (capture.wanted != binding_capture::want_axis || magnitude < 8192 || magnitude > 24572) {
            return false;
        }
        code = axis_capture_code(event.jaxis.axis, event.jaxis.value);
        break;
    }
    case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
        const int magnitude = std::abs(static_cast<int>(event.gaxis.value));
        // There is no upper limit here, so a trigger pulled to 32767 counts.
        if (capture.wanted != binding_capture::want_axis || magnitude < 8192) {
            return false;
        }
        code = axis_capture_code(event.gaxis.axis, event.gaxis.value);
        break;
    }
    case SDL_EVENT_JOYSTICK_HAT_MOTION:
        if (capture.wanted != binding_capture::want_button && capture.wanted != binding_capture::want_hat) {
            return false;
        }
        // Only the four directions can be bound: the return to centre or a
        // diagonal on the way leaves the capture waiting.
        if (event.jhat.value != SDL_HAT_UP && event.jhat.value != SDL_HAT_RIGHT && event.jhat.value != SDL_HAT_DOWN &&
            event.jhat.value != SDL_HAT_LEFT) {
            return false;
        }
        code = hat_capture_code(event.jhat.hat, event.jhat.value);
        break;
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
        if (capture.wanted != binding_capture::want_button) {
            return false;
        }
        code = button_capture_code(event.jbutton.button);
        break;
    case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
        if (capture.wanted != binding_capture::want_button) {
            return false;
        }
        code = button_capture_code(event.gbutton.button);
        break;
    default:
        return false;
    }
    // One event ends the capture; the next goes to the devices again.
    capture.code = code;
    capture.armed = false;
    capture.device_kind = 0;
    capture.wanted = binding_capture::want_nothing;
    return true;
}

// Keeps instance ids unique in devices_, which find_device and remove_device rely on, as both stop
// at the first match.
bool input_manager::is_new_device_instance(SDL_JoystickID id) const {
    if (id == 0) {
        spdlog::error("SDL: Received an invalid joystick index when attempting to determine if it was already "
                      "detected: {}",
                      id);
        return false;
    }
    for (const auto& d : devices_) {
        if (d->instance_id == id) {
            spdlog::warn("SDL: Input({}) - Attempted to add an input device that already existed. Ignoring...", id);
            return false;
        }
    }
    return true;
}

void input_manager::add_device(std::unique_ptr<input_device> device) {
    // The simulation thread may be reading the list.
    std::lock_guard lock(game_mutex_);
    // Appending leaves the list indices of the devices already present unchanged.
    devices_.push_back(std::move(device));
}

void input_manager::add_joystick(SDL_JoystickID id) {
    // SDL announces a gamepad as a joystick too. Skipping it here leaves it to add_gamepad, so it
    // is opened once.
    if (SDL_IsGamepad(id) || !is_new_device_instance(id)) {
        return;
    }
    const SDL_JoystickType sdl_type = SDL_GetJoystickTypeForID(id);
    SDL_Joystick* handle = SDL_OpenJoystick(id);
    if (handle == nullptr) {
        spdlog::error("SDL: Error while opening joystick with index {}: {}", id, SDL_GetError());
        return;
    }
    const char* name = SDL_GetJoystickName(handle);
    auto device = std::make_unique<sdl_joystick_device>(profiles_, name != nullptr ? name : "",
                                                        SDL_GetJoystickID(handle), joystick_device_type(sdl_type),
                                                        input_mode_, handle, *haptics_);
    // All setup is done before add_device, without the lock: until then the simulation thread
    // cannot see the device, and afterwards it finds it ready.
    device->open();
    device->load_profile();
    if (device->has_haptics()) {
        device->probe_force_feedback();
    }
    device->attach_wheel_control(sysfs_root_);
    spdlog::info("SDL: Joystick({}) - Available for use (Type: {})", device->instance_id,
                 device_type_display_name(device->type));
    add_device(std::move(device));
}

void input_manager::add_gamepad(SDL_JoystickID id) {
    if (!SDL_IsGamepad(id) || !is_new_device_instance(id)) {
        return;
    }
    SDL_Gamepad* handle = SDL_OpenGamepad(id);
    if (handle == nullptr) {
        spdlog::error("SDL: Error while opening gamepad with index {}: {}", id, SDL_GetError());
        return;
    }
    const char* name = SDL_GetGamepadNameForID(id);
    auto device = std::make_unique<sdl_gamepad_device>(
        profiles_, name != nullptr ? name : "", SDL_GetJoystickID(SDL_GetGamepadJoystick(handle)),
        gamepad_device_type(SDL_GetGamepadType(handle)), input_mode_, handle);
    device->open();
    device->apply_profile();
    spdlog::info("SDL: Gamepad({}) - Available for use (Type: {})", device->instance_id,
                 device_type_display_name(device->type));
    add_device(std::move(device));
}

// A gamepad's removal is reported as joystick and as gamepad with the same id; the second call
// finds no match and does nothing. The word is only for the log.
void input_manager::remove_device(SDL_JoystickID id, const char* word) {
    if (id == 0) {
        return;
    }
    for (auto it = devices_.begin(); it != devices_.end(); ++it) {
        if ((*it)->instance_id != id) {
            continue;
        }
        spdlog::info("SDL: {}({}) - Removed", word, id);
        // Declared outside the locked block so that the device is destroyed after the mutex is
        // released, while close still runs under it.
        std::unique_ptr<input_device> gone;
        {
            // Never while the simulation thread reads the device's steering.
            std::lock_guard lock(game_mutex_);
            (*it)->close(true);
            gone = std::move(*it);
            devices_.erase(it);
        }
        return;
    }
}

void input_manager::apply_profiles() {
    keyboard_mouse_->apply_profile();
    std::lock_guard lock(game_mutex_);
    for (auto& d : devices_) {
        d->apply_profile();
    }
}

// Held bits and analog values survive. game_inputs is not touched either, so it shows its edges
// until merge next overwrites it.
void input_manager::clear_edges() {
    merged.pressed = 0;
    merged.released = 0;
    merged_menu.clear_edges();
    merged_menu2.clear_edges();
    keyboard_mouse_->state.clear_edges();
    for (auto& d : devices_) {
        d->state.clear_edges();
    }
}

// Held is rebuilt from zero, so a control held on two devices stays held until both let go.
// Pressed and released accumulate, so a second merge without clear_edges repeats a gear step:
// gear_up would take gear 2 to 3 and then to 4.
void input_manager::merge() {
    merged.held = 0;
    merged_menu.held = 0;
    merged_menu2.held = 0;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        const control_state& s = devices_[i]->state;
        // With several gear presses in one frame the last device in the list becomes the source,
        // and a keyboard press, tested after the loop, overrides them all with -1.
        if (s.game_pressed & gear_button_bits) {
            gear_source = static_cast<std::int64_t>(i);
        }
        merge_masks(merged, s);
        merge_menu(merged_menu, s.menu);
        merge_menu(merged_menu2, s.menu2);
    }
    const control_state& k = keyboard_mouse_->state;
    if (k.game_pressed & gear_button_bits) {
        gear_source = -1;
    }
    merge_masks(merged, k);
    merge_menu(merged_menu, k.menu);
    merge_menu(merged_menu2, k.menu2);

    for (std::size_t i = 0; i < devices_.size(); ++i) {
        const control_state& s = devices_[i]->state;
        for (std::size_t slot = 0; slot < 4; ++slot) {
            // A device that reported nothing for a slot cannot overwrite another's value. If
            // devices 0 and 1 both moved the brake, device 1 wins because it comes later.
            if (!(s.analog_updated & (1u << slot))) {
                continue;
            }
            merged.analog[slot] = s.analog[slot].load();
            const auto index = static_cast<std::int64_t>(i);
            // The source rarely changes, so most merges never wait for the simulation thread.
            if (analog_source[slot] == index) {
                continue;
            }
            if (slot == analog_steering) {
                // The simulation thread picks its steering device by this index.
                std::lock_guard lock(game_mutex_);
                analog_source[slot] = index;
            } else {
                analog_source[slot] = index;
            }
        }
    }

    const std::uint64_t pressed = merged.pressed;
    std::uint8_t gear = merged.gear;
    // A direct gear press takes precedence over gear_up and gear_down, and gear_up over gear_down.
    if (pressed & gear_button_bits) {
        if (gear_source >= 0 && static_cast<std::size_t>(gear_source) < devices_.size()) {
            if (const profile_header* p = devices_[static_cast<std::size_t>(gear_source)]->profile()) {
                // The flag outlasts the frame. A press from the keyboard, or from a device with a
                // null profile, leaves it as it was; gear_up and gear_down reset it.
                gear_buttons_ignored = !p->hold_gear_after_press;
            }
        }
        if (!gear_buttons_ignored) {
            // The highest gear wins: gear2 and gear3 in one frame give 3. The last branch needs no
            // test, since one of the four bits is known to be set.
            gear = (pressed & game_bit(game_control::gear4))   ? 4
                   : (pressed & game_bit(game_control::gear3)) ? 3
                   : (pressed & game_bit(game_control::gear2)) ? 2
                                                               : 1;
        }
    } else if (pressed & game_bit(game_control::gear_up)) {
        gear_buttons_ignored = false;
        // Steps stop at the ends: up from 4 stays 4, down from 0 stays 0.
        gear = static_cast<std::uint8_t>(std::min(gear + 1, 4));
    } else if (pressed & game_bit(game_control::gear_down)) {
        gear_buttons_ignored = false;
        gear = static_cast<std::uint8_t>(gear > 0 ? gear - 1 : 0);
    }
    merged.gear = gear;

    // In interface mode game_inputs is left alone, while merged goes on following the devices and
    // is current on the return to the game.
    if (input_mode_ == 0) {
        game_inputs = merged;
    }
}

// Both copies are set, because the next merge in mode 0 would otherwise put the old gear back.
void input_manager::set_game_gear(std::uint8_t gear) {
    merged.gear = gear;
    game_inputs.gear = gear;
}

void input_manager::update_force_feedback(float wheel_force) {
    const std::int64_t source = analog_source[analog_steering];
    if (source >= 0 && static_cast<std::size_t>(source) < devices_.size()) {
        devices_[static_cast<std::size_t>(source)]->update_force_feedback(wheel_force);
    }
}

void input_manager::set_input_mode(std::uint8_t mode) {
    if (mode == input_mode_) {
        return;
    }
    // The mask has all bits except start's, so the lines below drop start and leave the other
    // controls as they are.
    const std::uint64_t keep_start = ~game_bit(game_control::start);
    if (mode == 1) {
        game_inputs.clear();
        merged.held &= keep_start;
        merged.pressed &= keep_start;
        merged.released &= keep_start;
        for (auto& d : devices_) {
            d->state.game_held &= keep_start;
            d->state.game_pressed &= keep_start;
            d->state.game_released &= keep_start;
        }
        merged_menu.clear();
    } else {
        merged.clear_masks();
        game_inputs.clear_masks();
        // merge did not publish while the interface was active, so a pedal moved to 0.5 meanwhile
        // has to be copied for the next sample to see it.
        for (std::size_t slot = 0; slot < 4; ++slot) {
            game_inputs.analog[slot] = merged.analog[slot].load();
        }
        game_inputs.gear = merged.gear.load();
        capture.cancel();
    }
    auto set_device_mode = [mode](input_device& d) {
        if (d.input_mode == mode) {
            return;
        }
        // Tests the device's old mode, so it has to come before the assignment. Leaving interface
        // mode drops held menu bits that would otherwise still be set on the next visit.
        if (d.input_mode == 1) {
            d.state.menu.clear();
        }
        d.input_mode = mode;
    };
    set_device_mode(*keyboard_mouse_);
    for (auto& d : devices_) {
        set_device_mode(*d);
    }
    input_mode_ = mode;
}

// Falls back to the first device when no source is known or its index is past the end. An empty
// list gives 0 too, so callers have to check for that first.
std::size_t input_manager::steering_index() const {
    const std::int64_t source = analog_source[analog_steering];
    return source >= 0 && static_cast<std::size_t>(source) < devices_.size() ? static_cast<std::size_t>(source) : 0;
}

// Takes no lock itself but reads devices_ and the steering source, so the calling thread has to
// hold game_mutex_. out also carries the previous steering sample, so the same object has to be
// passed each time.
void input_manager::sample_game_inputs(sampled_inputs& out, bool devices_current) {
    out.accelerator = game_inputs.analog[analog_accelerator];
    out.accelerator_fixed = pedal_fixed(out.accelerator);
    out.brake = game_inputs.analog[analog_brake];
    out.brake_copy = out.brake;
    out.brake_fixed = pedal_fixed(out.brake);
    out.clutch = game_inputs.analog[analog_clutch];
    out.clutch_copy = out.clutch;
    out.clutch_fixed = pedal_fixed(out.clutch);

    // Refreshes SDL's joystick state so that read_steering below does not return an old position.
    if (!devices_current && !devices_.empty()) {
        SDL_UpdateJoysticks();
    }

    float s = 0.0f;
    if (!devices_.empty()) {
        const std::size_t i = steering_index();
        input_device& d = *devices_[i];
        s = d.read_steering();
        // Stored in merged as well, or the next merge would publish an older steering value. In
        // interface mode the game keeps its last value.
        merged.analog[analog_steering] = s;
        if (input_mode_ == 1) {
            s = game_inputs.analog[analog_steering];
        } else {
            game_inputs.analog[analog_steering] = s;
        }
        const std::int64_t source = analog_source[analog_steering];
        const bool valid = source >= 0 && static_cast<std::size_t>(source) < devices_.size();
        // Uses the recorded source, not the fallback to device 0. Without a valid source the type
        // is unknown, which counts as a wheel.
        const device_type t = valid ? devices_[static_cast<std::size_t>(source)]->type : device_type::unknown;
        const bool pad = t == device_type::joystick_gamecontroller ||
                         (t >= device_type::gamecontroller_unknown && t <= device_type::switch_joycon_pair);
        out.steering_is_wheel = !pad;
        for (std::size_t k = 0; k < 3; ++k) {
            out.game_force_levels[k] = d.state.force_levels[k];
        }
    } else {
        out.steering_is_wheel = true;
        out.game_force_levels = {60.0f, 80.0f, 100.0f};
    }
    // Written as a negated comparison so that a NaN counts as a change.
    out.steering_changed = !(s == out.steering_sample);
    out.steering_sample = s;
}

sampled_inputs current_sampled_inputs;

// Converts to fixed point with 4096 steps per 1.0: 0.5 gives 2048 and 1.0 gives 4096.
std::int16_t pedal_fixed(float value) {
    const float scaled = value * 4096.0f;
    // Only NaN differs from itself. Past this test fmin would drop the NaN and return 32767, a
    // huge pedal value.
    if (!(scaled == scaled)) {
        return 0;
    }
    // Rounds to nearest, halves away from zero. The constant is the float just below 0.5: with 0.5
    // itself, a scaled 0.49999997 would add up to 1.0 and round to 1 instead of 0.
    const float rounded = std::trunc(scaled + std::copysign(0.49999997f, scaled));
    // Clamped before the cast, as a float outside the int16 range has no defined conversion: 8.0
    // scales to 32768 and becomes 32767.
    return static_cast<std::int16_t>(std::fmax(-32768.0f, std::fmin(32767.0f, rounded)));
}

} // namespace tvl
