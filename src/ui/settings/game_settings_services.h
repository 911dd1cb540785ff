#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace tvl {

class audio_system;

// What the games' settings windows need of the program besides the
// configuration and the running game's globals. Every member may be empty:
// a page then works on the configuration alone.
struct game_settings_services {
    // Bit n: asset slot n was found at start-up. Slot 5 is the predecessor
    // game's optional drive (the white car), slot 8 the Halvern edition.
    std::function<std::uint32_t()> found_slots;
    audio_system* audio = nullptr;
    // The mutex the simulation thread holds for each period: the second
    // game's cue layer is used under it.
    std::mutex* game_mutex = nullptr;
    // The free-game ghost setting applied while the second game runs: the
    // game's team percentage follows it (15 or 0), and the team thresholds
    // are computed again when that changed the percentage.
    std::function<void(bool on)> free_game_ghost_applied;
    // A race of the second game runs: its ghost cars take this opacity byte.
    std::function<void(std::uint8_t opacity)> ghost_opacity_changed;
    // Plays a sound cue of the running second game, or stops its playing
    // instances.
    std::function<void(std::int32_t cue)> play_cue;
    std::function<void(std::int32_t cue)> stop_cue;

    // The first game's player was turned off in its attract mode: the game's
    // attract music goes on with its next tune (the attract screens' tune
    // counter; empty until those screens keep one).
    std::function<void()> resume_ostrel_attract_music;

    bool predecessor_drive() const { return found_slots && (found_slots() & (1u << 5)) != 0; }
    bool halvern_assets() const { return found_slots && (found_slots() & (1u << 8)) != 0; }
};

}  // namespace tvl
