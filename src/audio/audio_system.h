#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/audio_device.h"
#include "audio/audio_engine_handle.h"
#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/ostrel_levels.h"
#include "audio/vennix/sound_bank_loader.h"
#include "audio/vennix/sound_call_worker.h"
#include "audio/vennix/sound_mixer.h"
#include "audio/vennix/volume_control.h"
#include "runtime/event_ring.h"

namespace tvl {

// The [audio] settings the engines use.
struct audio_settings {
    float game_volume = 1.0f;
    float attract_volume = 1.0f;
    float background_volume = 0.25f;
    bool reverb = true;
    bool stereo_compressor = true;
};

// The same settings as the engine threads read them: published by the
// settings when they are applied, read live by the engines.
struct live_audio_settings {
    std::atomic<float> game_volume{1.0f};
    std::atomic<float> attract_volume{1.0f};
    std::atomic<float> background_volume{0.25f};
    std::atomic<bool> reverb{true};
    std::atomic<bool> stereo_compressor{true};

    audio_settings load() const;
};

// Owns the playback device and the engine threads of both games.
class audio_system {
public:
    // Opens the default playback device. Without one the program runs
    // silent: the engines then play into nothing at their own pace.
    explicit audio_system(const audio_settings& settings);
    ~audio_system();
    audio_system(const audio_system&) = delete;
    audio_system& operator=(const audio_system&) = delete;

    audio_device& device() { return device_; }
    // Opens the chosen playback device in place of the current one (the
    // default device for SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK); running engines
    // start again over it. False, with the reason in device().failure(),
    // when it does not open. Main thread.
    bool open_device(SDL_AudioDeviceID which);
    // The main loop's duty: while no device is open, opens the default one
    // once a playback device has appeared. True when one opened.
    bool open_arrived_device();
    // The first game's levels, read by its engine once per block.
    ostrel_levels& first_game_levels() { return ostrel_levels_; }
    // The first game's command buffers (reached by its senders through
    // `sound_command_registry` while the audio system lives).
    command_buffer_registry& command_buffers() { return command_buffers_; }
    const live_audio_settings& settings() const { return settings_; }

    // The second game's sound system: its output levels, bank registry,
    // mixer and the rings game code talks to it through.
    volume_control& second_game_volume() { return volume_; }
    sound_bank_loader& sound_banks() { return banks_; }
    sound_mixer& second_game_mixer() { return mixer_; }
    sound_call_rings& sound_rings() { return rings_; }
    // What the second game's sound-call worker runs with (the body is set
    // with `set_engine_body`; tests swap the output port).
    sound_call_worker_setup second_game_worker_setup();

    // Publishes changed [audio] settings to the running engines (at start and
    // whenever the settings are applied).
    void apply_settings(const audio_settings& settings);
    // The main loop's per-frame duty: the first game's levels A and B from the
    // game and attract volumes, limited to the background volume while the
    // window has no input focus.
    void update_levels(bool has_focus);
    // The main loop's duty for the second game when the focus or the volume
    // settings changed: the background factor (enabled while the window has
    // no focus), the game level and, in attract mode, the attract level.
    void refresh_second_game_levels(bool has_focus);
    // Set when applied settings changed; taken by the main loop.
    bool take_levels_changed() { return levels_changed_.exchange(false); }

    // Which body runs as a game's engine thread (game 1 or 2). A game without
    // a body has no sound engine and starting it does nothing.
    void set_engine_body(std::uint8_t game, audio_engine_body body);

    // Starts a game's engine and waits until it is ready. Returns true when
    // the engine runs (also when it already ran); false (logging why) when it
    // failed while setting itself up, when the game has no engine, and for
    // other game numbers.
    bool start_audio_engine(std::uint8_t game);
    // Why the last start failed while the engine set itself up; empty when
    // it did not fail so (or did not get that far).
    const std::string& last_start_failure() const { return last_start_failure_; }
    // A game session's start of its engine: an engine that fails while it
    // sets itself up (e.g. "Missing Audio ROM file: audio.u62") throws that
    // failure, so the game does not run silent without a word. A game
    // without an engine, or with no playback device open, runs silent.
    void start_session_audio_engine(std::uint8_t game);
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
    live_audio_settings settings_;
    std::atomic<bool> levels_changed_{false};
    volume_control volume_;
    sound_bank_loader banks_;
    sound_mixer mixer_{volume_, banks_};
    sound_call_rings rings_;
    ostrel_levels ostrel_levels_;
    command_buffer_registry command_buffers_;
    std::array<audio_engine_body, 2> bodies_;
    std::array<std::unique_ptr<audio_engine_handle>, 2> engines_;
    bool shut_down_ = false;
    // Why the last start failed while the engine set itself up; else empty.
    std::string last_start_failure_;
};

// Rounds to the nearest integer, halves away from zero.
std::int32_t round_level(double value);

// An output level: the configured volume x the game's scale (rounded),
// limited by the background volume while the window has no focus.
std::int32_t focus_level(float volume, float background_volume, bool has_focus, double scale);

}  // namespace tvl
