#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include <SDL3/SDL_audio.h>
#include <SDL3/SDL_events.h>

namespace tvl {

// Told when the playback device changes its format (sample rate, channels).
class audio_format_listener {
public:
    virtual ~audio_format_listener() = default;
    virtual void on_format_changed(const SDL_AudioSpec& format) = 0;
};

// The one SDL playback device all sound leaves through: the default device,
// opened while the application context is built. The program runs without
// one (no sound card, a sound server that is down): the games are then
// silent until a device is chosen or one appears.
class audio_device {
public:
    audio_device() = default;
    ~audio_device();
    audio_device(const audio_device&) = delete;
    audio_device& operator=(const audio_device&) = delete;

    // Lists the playback devices in the log, opens `which` (the default
    // device unless told otherwise), reads its format and watches for format
    // changes and arriving devices. False when no device opens: the reason is
    // logged and kept in failure(). A device already open is closed first.
    bool open(SDL_AudioDeviceID which = SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK);
    // Removes the event watch and closes the device; safe to call twice.
    void close();

    SDL_AudioDeviceID id() const { return id_.load(); }
    // Why the last open failed; empty after a successful one.
    const std::string& failure() const { return failure_; }
    // The open device's name; empty when none is open.
    std::string name() const;
    // Whether a playback device appeared since the last call (the event
    // watch notes it while no device is open).
    bool take_arrival() { return arrival_.exchange(false); }
    SDL_AudioSpec format() const;
    int sample_frames() const;
    bool is_open() const { return open_.load(); }

    // Listeners are not owned; a listener added twice is called twice.
    void add_format_listener(audio_format_listener* listener);
    void remove_format_listener(audio_format_listener* listener);

    // The SDL event watch; public so tests can drive it with made-up events.
    static bool on_audio_device_event(void* user_data, SDL_Event* event);
    // Events of any kind the watch has been called with; tells whether the
    // watch is installed.
    std::uint64_t watched_events() const { return watched_events_.load(); }

private:
    void close_device();

    std::atomic<SDL_AudioDeviceID> id_{0};
    std::string failure_;
    std::atomic<bool> arrival_{false};
    // The playback devices there were at the last open: SDL announces them
    // as arriving too, but they are no news.
    std::mutex known_lock_;
    std::vector<SDL_AudioDeviceID> known_devices_;
    mutable std::shared_mutex format_lock_;
    SDL_AudioSpec format_{};
    int sample_frames_ = 0;
    std::atomic<bool> open_{false};
    bool watching_ = false;
    std::atomic<std::uint64_t> watched_events_{0};
    std::shared_mutex listener_lock_;
    std::vector<audio_format_listener*> listeners_;
};

}  // namespace tvl
