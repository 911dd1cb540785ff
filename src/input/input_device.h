#pragma once

#include "input/control_state.h"
#include "input/device_profile_store.h"
#include "input/profiles/device_profiles.h"

#include <SDL3/SDL_events.h>

#include <cstdint>
#include <string>

namespace tvl {

// One source of player input, turning its SDL events into a control_state
// through a private copy of its profile.
class input_device {
public:
    input_device(device_profile_store profiles, std::string name, std::uint32_t instance_id, device_type type,
                 std::uint8_t input_mode);
    virtual ~input_device() = default;
    input_device(const input_device&) = delete;
    input_device& operator=(const input_device&) = delete;

    virtual void open() = 0;
    virtual void close(bool device_gone) = 0;
    // Sets key, vendor_id and product_id.
    virtual void identify() = 0;
    // Returns whether the event was taken.
    virtual bool handle_event(const SDL_Event& event);
    // Called once per frame on the steering device with the game's requested
    // wheel force (-1..1).
    virtual void update_force_feedback(float wheel_force);
    virtual void set_led(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    virtual void apply_profile() = 0;
    // The header of the device's profile copy, or null.
    virtual const profile_header* profile() const;
    // Live steering value for the simulation thread.
    virtual float read_steering();

    std::string name;
    std::string key;
    std::uint32_t instance_id;
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    device_type type;
    relaxed<std::uint8_t> input_mode; // 0 game play, 1 interface navigation
    bool rumble = false;
    control_state state;

protected:
    device_profile_store profiles_;
};

// Stores an axis reading into the analog slot of its binding; false for an
// unbound target. A value equal to the current one and not above 0 is not
// stored again, so a device claims an analog source only by moving it.
bool apply_axis_binding(control_state& state, const axis_binding& binding, std::int16_t raw);

// "{:04X}-{:04X}" of vendor and product, or empty when either is 0.
std::string vendor_product_key(std::uint16_t vendor, std::uint16_t product);

} // namespace tvl
