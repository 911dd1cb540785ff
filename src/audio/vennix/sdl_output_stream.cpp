/*
 * Runs the thread that feeds mixed blocks to an output port at playing speed. Each round takes the
 * mixer's front block, converts it to the current channel count, compresses it if it is stereo and
 * the switch is on, and puts it in the port; pace then waits until the queue has room. The port is
 * either an SDL stream bound to a device or a silent one that imitates playback by the clock.
 * port_mutex_ keeps a block's layout and the port's source format in step when the device format
 * changes.
 */
#include "audio/vennix/sdl_output_stream.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <stdexcept>

#include <SDL3/SDL_error.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "audio/vennix/sound_mixer.h"
#include "runtime/time_source.h"

namespace tvl {

namespace {

// nanosleep writes the time left back into wait, so a signal does not shorten the sleep. The
// argument must stay below one second, as the seconds field is fixed at 0.
void sleep_ns(long nanoseconds) {
    timespec wait{0, nanoseconds};
    while (nanosleep(&wait, &wait) == -1 && errno == EINTR) {
    }
}

[[noreturn]] void throw_stream_error() {
    throw std::runtime_error(
        fmt::format("SDL: An error occurred while creating an audio stream. Error: {}", SDL_GetError()));
}

class sdl_port final : public output_port {
public:
    sdl_port(audio_device& device, const SDL_AudioSpec& source) {
        const SDL_AudioSpec target = device.format();
        stream_ = SDL_CreateAudioStream(&source, &target);
        if (stream_ == nullptr) throw_stream_error();
        if (!SDL_BindAudioStream(device.id(), stream_)) {
            // The destructor does not run for a constructor that throws, so the stream is freed
            // here.
            SDL_DestroyAudioStream(stream_);
            throw_stream_error();
        }
    }
    ~sdl_port() override { SDL_DestroyAudioStream(stream_); }

    void put(const void* data, std::size_t bytes) override {
        SDL_PutAudioStreamData(stream_, data, static_cast<int>(bytes));
    }
    // SDL reports -1 on failure, which pace takes as room for another block.
    int queued() override { return SDL_GetAudioStreamQueued(stream_); }
    void clear() override { SDL_ClearAudioStream(stream_); }
    bool set_source_format(const SDL_AudioSpec& source) override {
        // The null target leaves the device side of the conversion unchanged.
        return SDL_SetAudioStreamFormat(stream_, &source, nullptr);
    }

private:
    SDL_AudioStream* stream_ = nullptr;
};

class silent_port final : public output_port {
public:
    explicit silent_port(const SDL_AudioSpec& source) { set_source_format(source); }

    void put(const void*, std::size_t bytes) override {
        if (queued_bytes() == 0) {
            // Idle since the last block: playing starts again from now.
            start_ = clock::now();
            // Also forgets old bytes, because time spent idle would otherwise count as having
            // played the new block.
            put_bytes_ = 0;
        }
        put_bytes_ += static_cast<double>(bytes);
    }
    int queued() override { return static_cast<int>(queued_bytes()); }
    void clear() override { put_bytes_ = 0; }
    bool set_source_format(const SDL_AudioSpec& source) override {
        // Stereo floats are 8 bytes a frame, so 31250 Hz gives 250000 bytes a second and a
        // 2048-byte block lasts 8.192 ms.
        bytes_per_second_ = static_cast<double>(SDL_AUDIO_FRAMESIZE(source)) * source.freq;
        put_bytes_ = 0;
        return bytes_per_second_ > 0;
    }

private:
    using clock = std::chrono::steady_clock;
    // Bytes put less bytes the clock says have played, held at 0 once everything has run out.
    double queued_bytes() const {
        const double played = std::chrono::duration<double>(clock::now() - start_).count() * bytes_per_second_;
        return std::max(0.0, put_bytes_ - played);
    }

    clock::time_point start_ = clock::now();
    double put_bytes_ = 0;
    double bytes_per_second_ = 0;
};

// The block period is 8.192 ms; the thread sleeps most of it and then waits
// in short naps while more than three blocks are still queued.
constexpr long block_sleep_ns = 6553000;
constexpr long queue_nap_ns = 500000;

}  // namespace

std::unique_ptr<output_port> make_silent_output_port(const SDL_AudioSpec& source) {
    return std::make_unique<silent_port>(source);
}

std::unique_ptr<output_port> make_sdl_output_port(audio_device& device, const SDL_AudioSpec& source) {
    return std::make_unique<sdl_port>(device, source);
}

sdl_output_stream::sdl_output_stream(audio_device* device, sound_mixer& mixer,
                                     const std::atomic<bool>& compressor_switch, std::uint8_t channels,
                                     const output_port_factory& make_port)
    : device_(device),
      mixer_(mixer),
      compressor_switch_(compressor_switch),
      channels_(output_channels_for(channels)) {
    port_ = make_port(output_source_spec(channels_.load()));
    if (!port_) throw std::runtime_error("SDL: An error occurred while creating an audio stream. Error: no stream");
    // Registered last, because on_format_changed uses port_ and a constructor that throws earlier
    // must leave no listener behind.
    if (device_) device_->add_format_listener(this);
}

sdl_output_stream::~sdl_output_stream() {
    // The thread uses the port, so it is joined before the port goes. The listener is removed in
    // between, so that no format change reaches a port already destroyed.
    stop();
    if (device_) device_->remove_format_listener(this);
    port_.reset();
}

void sdl_output_stream::start() {
    // A second start does nothing. That also holds after run has left on an error, because
    // running_ stays true until stop is called.
    if (running_.exchange(true)) return;
    thread_ = std::thread([this] {
        name_this_thread("tvl-sound-out");
        run();
    });
}

void sdl_output_stream::stop() {
    running_.exchange(false);
    // Waits for the current block and its sleep to finish. It must not be called from the output
    // thread, which cannot join itself.
    if (thread_.joinable()) thread_.join();
}

void sdl_output_stream::on_format_changed(const SDL_AudioSpec& format) {
    const std::uint8_t n = output_channels_for(format.channels);
    if (n == channels_.load()) return;
    std::lock_guard lock(port_mutex_);
    // Blocks still queued have the old channel count, so they are dropped before the source format
    // changes.
    port_->clear();
    channels_.store(n);
    if (!port_->set_source_format(output_source_spec(n))) spdlog::error("SDL: Failed to update audio stream format");
    port_->clear();
}

void sdl_output_stream::output_one_block() {
    const bool compress = compressor_switch_.load();
    // Resets on the change from off to on, so levels followed before the pause do not colour the
    // new sound.
    if (compress && !compressor_on_) compressor_.reset();
    compressor_on_ = compress;

    // Held from reading the channel count until the put, so a format change cannot come between
    // converting a block and queueing it.
    std::lock_guard lock(port_mutex_);
    const std::uint8_t n = channels_.load();
    std::size_t bytes = 0;
    mixer_.take_front_block([&](const mix_block& front) { bytes = convert_block(front, n, converted_.data()); });
    if (n == 2 && compressor_on_) compressor_.process(reinterpret_cast<float*>(converted_.data()), mix_block_frames);
    port_->put(converted_.data(), bytes);
}

void sdl_output_stream::pace() {
    sleep_ns(block_sleep_ns);
    while (running_.load()) {
        int limit = 0;
        int queued = 0;
        {
            // Released before each nap so that a format change can get in; the limit is read again
            // each time because the channel count may then differ.
            std::lock_guard lock(port_mutex_);
            limit = output_layout_for(channels_.load()).queue_limit;
            queued = port_->queued();
        }
        // A queue of exactly three blocks still lets one more in, so four can be waiting just
        // after a put.
        if (queued <= limit) break;
        sleep_ns(queue_nap_ns);
    }
}

void sdl_output_stream::run() {
    sched_param param{};
    param.sched_priority = 99;
    // Real-time priority when the system grants it; normal priority otherwise.
    (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    try {
        // Makes the first block reset the compressor if it is switched on, also when the thread is
        // started again.
        compressor_on_ = false;
        while (running_.load()) {
            output_one_block();
            pace();
        }
    } catch (const std::exception& e) {
        // An exception leaving the thread function would end the whole program, so it is logged
        // and only the output stops.
        spdlog::error("Audio: output thread stopped: {}", e.what());
    } catch (...) {
        spdlog::error("Audio: output thread stopped: unknown error");
    }
}

}  // namespace tvl
