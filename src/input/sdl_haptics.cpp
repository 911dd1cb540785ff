/*
 * Implements the haptic interfaces with SDL's haptic API. The opener turns an open joystick into a
 * haptic device object, which owns the SDL handle and passes calls on to it. Constant force is the
 * one effect kind it builds: create gives an id, and update, run, stop and destroy take that id.
 */
#include "input/haptics.h"

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_haptic.h>

namespace tvl {

namespace {

// Owns the handle and closes it on destruction; copying is deleted because two owners would close
// it twice.
class sdl_haptic_device final : public haptic_device {
public:
    explicit sdl_haptic_device(SDL_Haptic* haptic) : haptic_(haptic) {}
    ~sdl_haptic_device() override { SDL_CloseHaptic(haptic_); }
    sdl_haptic_device(const sdl_haptic_device&) = delete;
    sdl_haptic_device& operator=(const sdl_haptic_device&) = delete;

    bool stop_all() override { return SDL_StopHapticEffects(haptic_); }
    int axis_count() override { return SDL_GetNumHapticAxes(haptic_); }
    int max_effects() override { return SDL_GetMaxHapticEffects(haptic_); }
    std::uint32_t features() override { return SDL_GetHapticFeatures(haptic_); }

    int create_constant_effect(std::int16_t level) override {
        SDL_HapticEffect effect = constant_effect(level);
        return SDL_CreateHapticEffect(haptic_, &effect);
    }
    bool update_constant_effect(int id, std::int16_t level) override {
        SDL_HapticEffect effect = constant_effect(level);
        return SDL_UpdateHapticEffect(haptic_, id, &effect);
    }
    // Repeats without end, so the force holds until it is stopped or destroyed.
    bool run_effect(int id) override { return SDL_RunHapticEffect(haptic_, id, SDL_HAPTIC_INFINITY); }
    bool stop_effect(int id) override { return SDL_StopHapticEffect(haptic_, id); }
    void destroy_effect(int id) override { SDL_DestroyHapticEffect(haptic_, id); }
    std::string last_error() override { return SDL_GetError(); }

private:
    // Create and update both build the effect here, so an update changes nothing but the level.
    static SDL_HapticEffect constant_effect(std::int16_t level) {
        SDL_HapticEffect effect{};
        // SDL_HapticEffect is a union whose members all begin with the type, so this line and the
        // next write the same field.
        effect.type = SDL_HAPTIC_CONSTANT;
        effect.constant.type = SDL_HAPTIC_CONSTANT;
        effect.constant.direction.type = SDL_HAPTIC_STEERING_AXIS;
        effect.constant.length = SDL_HAPTIC_INFINITY;
        effect.constant.level = level;
        return effect;
    }

    SDL_Haptic* haptic_;
};

class sdl_haptics_opener final : public haptics_opener {
public:
    bool is_haptic(SDL_Joystick* joystick) override { return SDL_IsJoystickHaptic(joystick); }
    // Gives null when SDL cannot open the haptics; the reason is then in SDL_GetError.
    std::unique_ptr<haptic_device> open(SDL_Joystick* joystick) override {
        SDL_Haptic* haptic = SDL_OpenHapticFromJoystick(joystick);
        if (haptic == nullptr) {
            return nullptr;
        }
        return std::make_unique<sdl_haptic_device>(haptic);
    }
};

} // namespace

haptics_opener& sdl_haptics() {
    // Built on the first call and shared by later callers, who get a reference and do not own it.
    static sdl_haptics_opener opener;
    return opener;
}

} // namespace tvl
