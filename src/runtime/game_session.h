#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "runtime/thread_control.h"

namespace tvl {

// What a session start needs of the program around the runtime: the
// launcher, the audio engines, the asset library. The application context
// implements it; tests record the calls.
class session_services {
public:
    virtual ~session_services() = default;

    // Pushes the launcher's main menu (screen 0).
    virtual void open_launcher() = 0;
    virtual void start_audio_engine(std::uint8_t game) = 0;
    // Empties the screen element list and the scene tree.
    virtual void reset_scene() = 0;
    // Releases every registered object loader.
    virtual void clear_asset_library() = 0;
    // Where the loaders made from now on read: the game's data folder, and
    // the running variant the folder rules test. Loaders of another data
    // folder (the other game's) are dropped with their GPU data.
    virtual void set_loader_origin(std::uint8_t game, std::uint8_t running_variant) = 0;
    // The second game's configured edition (1-5; 5 the Kestine edition).
    virtual std::uint8_t configured_variant() const = 0;
    // Loads a data folder of the running game with its models and textures;
    // failures are passed on.
    virtual void load_object_loader(std::string_view folder) = 0;
    // The loaders registered so far survive the game's later loader clears.
    virtual void mark_persistent_loaders() = 0;
    virtual std::filesystem::path save_folder() const = 0;

    // The second game's sound system, for its session start: the session's
    // banks (and the cue durations they give), the level calls of the
    // configured volumes in game or attract mode, the reset of the cue layer
    // and the worker.
    virtual void load_sound_bank_set() = 0;
    virtual void send_volume_levels(bool attract) = 0;
    virtual void reset_sound_system() = 0;
};

// The folders the first game loads at every start; the first three stay loaded.
inline constexpr std::string_view ostrel_persistent_folders[] = {"STATIC", "MOVIES/MOVIE7", "MOVIES/MOVIE8"};
inline constexpr std::string_view ostrel_attract_folder = "ATTRACT";

// The colour of the fog (and of the cleared frame) at each game start.
inline constexpr float start_fog_level = 127.0f / 255.0f;

// Starts a session of game 1 or 2: the game's audio engine, every piece of
// shared runtime state back to its start value (the game clock included), the
// game's data and the simulation thread. Any other value
// opens the launcher and starts nothing. Main thread; the previous game's
// simulation thread has been joined.
void start_game_session(std::uint8_t game, session_services& services, sim_thread_control& sim_thread);

// Application command 7: abandons the running race through the running
// game's state (the caller closes the UI screens).
void abort_race(std::uint8_t game);

}  // namespace tvl
