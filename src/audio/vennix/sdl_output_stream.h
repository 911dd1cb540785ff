#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <SDL3/SDL_audio.h>

#include "audio/audio_device.h"
#include "audio/vennix/output_layout.h"
#include "audio/vennix/stereo_compressor.h"

namespace tvl {

class sound_mixer;

// Where converted blocks go: an SDL audio stream bound to the playback
// device, or a capture in tests.
class output_port {
public:
    virtual ~output_port() = default;
    virtual void put(const void* data, std::size_t bytes) = 0;
    // Bytes waiting to be played.
    virtual int queued() = 0;
    virtual void clear() = 0;
    // Changes the source side's format; false when refused.
    virtual bool set_source_format(const SDL_AudioSpec& source) = 0;
};

// Builds the port for a source format; throws when it cannot.
using output_port_factory = std::function<std::unique_ptr<output_port>(const SDL_AudioSpec& source)>;

// An SDL audio stream from `source` to the device's format, bound to the
// device. Throws "SDL: An error occurred while creating an audio stream.
// Error: {}" when it cannot be created or bound.
std::unique_ptr<output_port> make_sdl_output_port(audio_device& device, const SDL_AudioSpec& source);

// Where blocks go while no playback device is open: nowhere, but at the
// pace a device would play them, so the output thread waits as it would
// with sound instead of racing.
std::unique_ptr<output_port> make_silent_output_port(const SDL_AudioSpec& source);

// The second game's output: a real-time thread that turns each mixed block
// into the device's channel layout, optionally compresses stereo, and keeps
// at most three blocks queued. Follows the device's channel count.
class sdl_output_stream final : public audio_format_listener {
public:
    // `device` may be null (no format changes then); `compressor_switch` is
    // the live setting.
    sdl_output_stream(audio_device* device, sound_mixer& mixer, const std::atomic<bool>& compressor_switch,
                      std::uint8_t channels, const output_port_factory& make_port);
    ~sdl_output_stream() override;
    sdl_output_stream(const sdl_output_stream&) = delete;
    sdl_output_stream& operator=(const sdl_output_stream&) = delete;

    // Starts the output thread.
    void start();
    // Stops and joins it; safe to call twice.
    void stop();

    void on_format_changed(const SDL_AudioSpec& format) override;

    std::uint8_t channels() const { return channels_.load(); }

    // One pass of the thread without its pacing: convert the front block,
    // hand it back, queue it. Public for tests.
    void output_one_block();

private:
    void run();
    void pace();

    audio_device* device_;
    sound_mixer& mixer_;
    const std::atomic<bool>& compressor_switch_;
    std::unique_ptr<output_port> port_;
    std::atomic<std::uint8_t> channels_;
    std::atomic<bool> running_{false};
    bool compressor_on_ = false;
    stereo_compressor compressor_;
    // Held while a block is queued and while the format changes, so no block
    // is put in a format the stream no longer has.
    std::mutex port_mutex_;
    alignas(16) std::array<std::uint8_t, max_output_block_bytes> converted_{};
    std::thread thread_;
};

}  // namespace tvl
