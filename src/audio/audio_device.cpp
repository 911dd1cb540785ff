#include "audio/audio_device.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include <SDL3/SDL_error.h>
#include <SDL3/SDL_stdinc.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace tvl {

namespace {

char format_letter(SDL_AudioFormat format) {
    if (format & 0x0100) return 'F';
    if (format & 0x8000) return 'S';
    return 'U';
}

void log_playback_devices() {
    int count = 0;
    SDL_AudioDeviceID* devices = SDL_GetAudioPlaybackDevices(&count);
    if (devices == nullptr) {
        spdlog::error("SDL: Failed to determine available playback devices: {}", SDL_GetError());
        return;
    }
    for (int i = 0; i < count; ++i) {
        SDL_AudioSpec spec{};
        if (SDL_GetAudioDeviceFormat(devices[i], &spec, nullptr)) {
            const char* name = SDL_GetAudioDeviceName(devices[i]);
            spdlog::info(
                "SDL: Audio Device #{:d} - Sample Rate: {:d}, Channels: {:d}, Format: {}{:d} (0x{:04X}), Name: \"{}\"",
                i + 1, spec.freq, spec.channels, format_letter(spec.format), spec.format & 0xFF,
                static_cast<unsigned>(spec.format), name ? name : "");
        } else {
            spdlog::error("SDL: Audio Device #{:d} - Failed to get specification: {}", i + 1, SDL_GetError());
        }
    }
    SDL_free(devices);
}

[[noreturn]] void throw_open_error() {
    throw std::runtime_error(
        fmt::format("SDL: An error occurred while opening an audio device. Error: {}", SDL_GetError()));
}

}  // namespace

audio_device::~audio_device() { close(); }

void audio_device::open() {
    const char* driver = SDL_GetCurrentAudioDriver();
    spdlog::info("SDL: Using \"{}\" audio driver...", driver ? driver : "");
    log_playback_devices();

    spdlog::info("SDL: Opening default audio device...");
    id_ = SDL_OpenAudioDevice(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, nullptr);
    if (id_ == 0) throw_open_error();
    const char* name = SDL_GetAudioDeviceName(id_);
    spdlog::info("SDL: Finished opening default audio device. Name: \"{}\"", name ? name : "");

    SDL_AudioSpec spec{};
    int frames = 0;
    if (!SDL_GetAudioDeviceFormat(id_, &spec, &frames)) throw_open_error();
    {
        std::unique_lock lock(format_lock_);
        format_ = spec;
        sample_frames_ = frames;
    }
    open_.store(true);

    watching_ = SDL_AddEventWatch(&audio_device::on_audio_device_event, this);
    if (!watching_) spdlog::error("SDL: Failed to add event watch for audio devices.");
}

void audio_device::close() {
    // The watch goes first so no callback can reach a closed or destroyed device.
    if (watching_) {
        SDL_RemoveEventWatch(&audio_device::on_audio_device_event, this);
        watching_ = false;
    }
    if (id_ != 0) {
        SDL_CloseAudioDevice(id_);
        id_ = 0;
    }
    open_.store(false);
    std::unique_lock lock(listener_lock_);
    listeners_.clear();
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
    std::erase(listeners_, listener);
}

bool audio_device::on_audio_device_event(void* user_data, SDL_Event* event) {
    auto* self = static_cast<audio_device*>(user_data);
    self->watched_events_.fetch_add(1, std::memory_order_relaxed);
    if (event->type != SDL_EVENT_AUDIO_DEVICE_FORMAT_CHANGED || event->adevice.recording ||
        self->id_ == 0 || event->adevice.which != self->id_) {
        return false;
    }
    SDL_AudioSpec spec{};
    int frames = 0;
    if (SDL_GetAudioDeviceFormat(self->id_, &spec, &frames)) {
        std::unique_lock lock(self->format_lock_);
        self->format_ = spec;
        self->sample_frames_ = frames;
    } else {
        spdlog::error("SDL: Failed to determine new format during audio format change: {}", SDL_GetError());
    }
    const SDL_AudioSpec current = self->format();
    std::shared_lock lock(self->listener_lock_);
    for (audio_format_listener* listener : self->listeners_) listener->on_format_changed(current);
    return false;
}

}  // namespace tvl
