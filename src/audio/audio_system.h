#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "audio/audio_device.h"
#include "audio/audio_engine_handle.h"

namespace tvl {

// The first game's output levels: the configured fractions x 120, rounded.
struct ostrel_volume_levels {
    std::int32_t game_level = 120;
    std::int32_t attract_level = 120;
    bool reverb = true;
};

// The settings the audio system starts from.
struct audio_settings {
    float game_volume = 1.0f;
    float attract_volume = 1.0f;
    float background_volume = 0.25f;
    bool reverb = true;
};

// Owns the playback device and the engine threads of both games.
class audio_system {
public:
    // Opens the default playback device; throws when none opens.
    explicit audio_system(const audio_settings& settings);
    ~audio_system();
    audio_system(const audio_system&) = delete;
    audio_system& operator=(const audio_system&) = delete;

    audio_device& device() { return device_; }
    ostrel_volume_levels& ostrel_levels() { return ostrel_levels_; }

    // Which body runs as a game's engine thread (game 1 or 2). A game without
    // a body has no sound engine and starting it does nothing.
    void set_engine_body(std::uint8_t game, audio_engine_body body);

    // Starts a game's engine and waits until it is ready. Returns false (and
    // logs why) when the engine failed while setting itself up. Does nothing
    // and returns true when it already runs; other game numbers do nothing.
    bool start_audio_engine(std::uint8_t game);
    // Stops and joins one game's engine; nothing when it does not run.
    void stop_audio_engine(std::uint8_t game);
    // Clears both engines' running flags (the main loop's exit).
    void clear_running_flags();
    // Joins and frees both engines, first game first.
    void join_audio_engines();
    // The whole teardown: stop both engines, close the device.
    void shutdown_audio();

    bool engine_running(std::uint8_t game) const;

private:
    audio_device device_;
    ostrel_volume_levels ostrel_levels_;
    std::array<audio_engine_body, 2> bodies_;
    std::array<std::unique_ptr<audio_engine_handle>, 2> engines_;
    bool shut_down_ = false;
};

// Rounds to the nearest integer, halves away from zero.
std::int32_t round_level(double value);

}  // namespace tvl
