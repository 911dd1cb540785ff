#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <thread>

#include <SDL3/SDL_audio.h>

#include "audio/audio_device.h"
#include "audio/ostrel/audio_output.h"
#include "audio/ostrel/feeder_pacer.h"
#include "runtime/time_source.h"

namespace tvl {

// Where the feeder puts its blocks: the SDL stream, or a capture in tests.
class block_sink {
public:
    virtual ~block_sink() = default;
    virtual void put(std::span<const float> interleaved) = 0;
    virtual void clear() = 0;
    // Sets the source side back to 22050 Hz float stereo after a device change.
    virtual void restore_format() {}
};

// An SDL audio stream from 22050 Hz float stereo to the device's own format,
// bound to the device.
class sdl_stream_sink final : public block_sink {
public:
    static constexpr int frequency = 22050;
    // Throws "SDL: An error occurred while creating an audio stream. Error: {}".
    explicit sdl_stream_sink(audio_device& device);
    ~sdl_stream_sink() override;
    void put(std::span<const float> interleaved) override;
    void clear() override;
    void restore_format() override;

private:
    SDL_AudioStream* stream_ = nullptr;
};

// Where blocks go while no playback device is open: nowhere. The feeder
// keeps its own pace, so the engine runs as it would with sound.
class discarding_sink final : public block_sink {
public:
    void put(std::span<const float>) override {}
    void clear() override {}
};

// The output node's playback: a thread that, every 64 frames at 22050 Hz,
// asks the engine for one block and puts it into the sink, paced by a
// `feeder_pacer` on the given clock.
class stream_feeder final : public audio_output, public audio_format_listener {
public:
    static constexpr double period_ms = feeder_pacer::period_ms;
    static constexpr std::int64_t period_ns = feeder_pacer::period_ns;

    using sink_factory = std::function<std::unique_ptr<block_sink>()>;

    // `device` may be null (no format watch); `make_sink` builds the sink at open.
    stream_feeder(audio_device* device, sink_factory make_sink, time_source& clock = steady_time_source());
    ~stream_feeder() override;

    void open(block_producer produce) override;
    void close() override;
    void clear() override;
    void on_format_changed(const SDL_AudioSpec& format) override;

    std::uint64_t blocks_produced() const { return blocks_.load(); }

private:
    void run();
    void produce();

    audio_device* device_;
    sink_factory make_sink_;
    time_source& clock_;
    std::unique_ptr<block_sink> sink_;
    block_producer produce_;
    std::atomic<std::uint8_t> channels_{0};
    std::atomic<bool> running_{false};
    std::atomic<std::uint64_t> blocks_{0};
    bool listening_ = false;
    std::thread thread_;
};

}  // namespace tvl
