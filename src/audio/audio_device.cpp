/*
 * Opens and closes one SDL playback device and keeps track of its format. open() lists the
 * devices, installs an event watch and opens the chosen device; the watch then stores format
 * changes and passes them to the listeners, or flags a new device while none is open. SDL can run
 * the watch on another thread, so what it shares with callers sits in atomics or behind a mutex.
 * An id of 0 means no device is open, and the watch sorts events by it.
 */
#include "audio/audio_device.h"

#include <algorithm>
#include <mutex>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_init.h>
#include <SDL3/SDL_stdinc.h>
#include <spdlog/spdlog.h>

namespace tvl {

namespace {

char format_letter(SDL_AudioFormat format) {
    // Float is tested before signed because SDL's float formats carry the sign bit too: 0x8120 is
    // F32 and would otherwise be labelled S, while 0x8010 is S16.
    if (format & 0x0100) return 'F';
    if (format & 0x8000) return 'S';
    return 'U';
}

// Logs the playback devices and returns their ids.
std::vector<SDL_AudioDeviceID> log_playback_devices() {
    int count = 0;
    // SDL allocates this array, so it is copied into `ids` and released with SDL_free.
    SDL_AudioDeviceID* devices = SDL_GetAudioPlaybackDevices(&count);
    if (devices == nullptr) {
        spdlog::error("SDL: Failed to determine available playback devices: {}", SDL_GetError());
        return {};
    }
    std::vector<SDL_AudioDeviceID> ids(devices, devices + count);
    for (int i = 0; i < count; ++i) {
        SDL_AudioSpec spec{};
        if (SDL_GetAudioDeviceFormat(devices[i], &spec, nullptr)) {
            const char* name = SDL_GetAudioDeviceName(devices[i]);
            spdlog::info(
                "SDL: Audio Device #{:d} - Sample Rate: {:d}, Channels: {:d}, Format: {}{:d} (0x{:04X}), Name: \"{}\"",
                i + 1, spec.freq, spec.channels, format_letter(spec.format), spec.format & 0xFF,
                static_cast<unsigned>(spec.format), name ? name : "");
        } else {
            // A device whose format cannot be read is only logged; its id stays in the returned
            // list.
            spdlog::error("SDL: Audio Device #{:d} - Failed to get specification: {}", i + 1, SDL_GetError());
        }
    }
    SDL_free(devices);
    return ids;
}

}  // namespace

audio_device::~audio_device() { close(); }

bool audio_device::open(SDL_AudioDeviceID which) {
    // Done before anything can fail, so a failed open leaves no device open.
    close_device();
    // The subsystem may have refused to start with the program (no driver
    // at all); a later choice of device tries it again.
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && !SDL_InitSubSystem(SDL_INIT_AUDIO)) {
        failure_ = SDL_GetError();
        spdlog::error("SDL: An error occurred while opening an audio device. Error: {}", failure_);
        return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    spdlog::info("SDL: Using \"{}\" audio driver...", driver ? driver : "");
    {
        // Gathered before the lock is taken, so the watch, which needs the same mutex, is not held
        // up by the queries.
        auto known = log_playback_devices();
        std::lock_guard lock(known_lock_);
        known_devices_ = std::move(known);
    }
    // The watch outlives a change of device, as close_device leaves it installed. If adding it
    // failed, the next open tries again.
    if (!watching_) {
        // Watched also while no device is open, so one that appears is noticed.
        watching_ = SDL_AddEventWatch(&audio_device::on_audio_device_event, this);
        if (!watching_) spdlog::error("SDL: Failed to add event watch for audio devices.");
    }

    if (which == SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK) {
        spdlog::info("SDL: Opening default audio device...");
    } else {
        const char* chosen = SDL_GetAudioDeviceName(which);
        spdlog::info("SDL: Opening audio device \"{}\"...", chosen ? chosen : "");
    }
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(which, nullptr);
    SDL_AudioSpec spec{};
    int frames = 0;
    // A device that opens but does not report its format counts as a failure too and is closed
    // again.
    if (id == 0 || !SDL_GetAudioDeviceFormat(id, &spec, &frames)) {
        failure_ = SDL_GetError();
        if (id != 0) SDL_CloseAudioDevice(id);
        spdlog::error("SDL: An error occurred while opening an audio device. Error: {}", failure_);
        return false;
    }
    const char* name = SDL_GetAudioDeviceName(id);
    spdlog::info("SDL: Finished opening default audio device. Name: \"{}\"", name ? name : "");
    {
        // Stored before id_ is set, so a thread that sees the new id does not read the previous
        // device's format.
        std::unique_lock lock(format_lock_);
        format_ = spec;
        sample_frames_ = frames;
    }
    failure_.clear();
    id_.store(id);
    open_.store(true);
    return true;
}

void audio_device::close_device() {
    // Fetching and clearing the id in one step means a second call finds 0 and closes nothing.
    const SDL_AudioDeviceID id = id_.exchange(0);
    if (id != 0) SDL_CloseAudioDevice(id);
    open_.store(false);
}

void audio_device::close() {
    // The watch goes first so no callback can reach a closed or destroyed device.
    if (watching_) {
        SDL_RemoveEventWatch(&audio_device::on_audio_device_event, this);
        watching_ = false;
    }
    close_device();
    std::unique_lock lock(listener_lock_);
    // Listeners are dropped here, so they must be added again if the device is reopened after
    // close().
    listeners_.clear();
}

std::string audio_device::name() const {
    const SDL_AudioDeviceID id = id_.load();
    if (id == 0) return {};
    const char* name = SDL_GetAudioDeviceName(id);
    return name != nullptr ? name : "";
}

SDL_AudioSpec audio_device::format() const {
    std::shared_lock lock(format_lock_);
    return format_;
}

int audio_device::sample_frames() const {
    std::shared_lock lock(format_lock_);
    return sample_frames_;
}

void audio_device::add_format_listener(audio_format_listener* listener) {
    std::unique_lock lock(listener_lock_);
    listeners_.push_back(listener);
}

void audio_device::remove_format_listener(audio_format_listener* listener) {
    std::unique_lock lock(listener_lock_);
    // Removes every entry for this pointer, including one added twice. The exclusive lock waits
    // for a running notification, so the listener is not called once this returns.
    std::erase(listeners_, listener);
}

bool audio_device::on_audio_device_event(void* user_data, SDL_Event* event) {
    auto* self = static_cast<audio_device*>(user_data);
    self->watched_events_.fetch_add(1, std::memory_order_relaxed);
    const SDL_AudioDeviceID id = self->id_.load();
    if (event->type == SDL_EVENT_AUDIO_DEVICE_ADDED && !event->adevice.recording && id == 0) {
        std::lock_guard lock(self->known_lock_);
        // Devices listed at the last open are skipped: with 3 and 4 known, an event for 4 changes
        // nothing and one for 7 sets the flag.
        if (std::find(self->known_devices_.begin(), self->known_devices_.end(), event->adevice.which) ==
            self->known_devices_.end()) {
            self->arrival_.store(true);  // opened by the main thread
        }
        return false;
    }
    if (event->type != SDL_EVENT_AUDIO_DEVICE_FORMAT_CHANGED || event->adevice.recording || id == 0 ||
        event->adevice.which != id) {
        return false;
    }
    SDL_AudioSpec spec{};
    int frames = 0;
    if (SDL_GetAudioDeviceFormat(id, &spec, &frames)) {
        std::unique_lock lock(self->format_lock_);
        self->format_ = spec;
        self->sample_frames_ = frames;
    } else {
        spdlog::error("SDL: Failed to determine new format during audio format change: {}", SDL_GetError());
    }
    // If the query failed, listeners still get a call, with the last stored format. The format
    // lock is free again by then, so they may call format().
    const SDL_AudioSpec current = self->format();
    std::shared_lock lock(self->listener_lock_);
    // The listener lock is held during these calls, so a listener must not add or remove listeners
    // from on_format_changed, which would deadlock.
    for (audio_format_listener* listener : self->listeners_) listener->on_format_changed(current);
    return false;
}

}  // namespace tvl
