#pragma once

#include <SDL3/SDL_joystick.h>

#include <cstdint>
#include <memory>
#include <string>

namespace tvl {

// The force-feedback calls a joystick device makes. SDL offers no virtual
// haptic device, so tests stand in their own.
class haptic_device {
public:
    virtual ~haptic_device() = default;
    virtual bool stop_all() = 0;
    virtual int axis_count() = 0;          // negative on failure
    virtual int max_effects() = 0;         // negative on failure
    virtual std::uint32_t features() = 0;  // 0 on failure
    // A constant force on the steering axis, running until stopped; the
    // effect id, negative on failure.
    virtual int create_constant_effect(std::int16_t level) = 0;
    virtual bool update_constant_effect(int effect, std::int16_t level) = 0;
    virtual bool run_effect(int effect) = 0;
    virtual bool stop_effect(int effect) = 0;
    virtual void destroy_effect(int effect) = 0;
    // Text of the last failure.
    virtual std::string last_error() = 0;
};

// Opens the haptics of a joystick.
class haptics_opener {
public:
    virtual ~haptics_opener() = default;
    virtual bool is_haptic(SDL_Joystick* joystick) = 0;
    // Null on failure.
    virtual std::unique_ptr<haptic_device> open(SDL_Joystick* joystick) = 0;
};

// SDL's haptics.
haptics_opener& sdl_haptics();

} // namespace tvl
