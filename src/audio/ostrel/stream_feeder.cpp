#include "audio/ostrel/stream_feeder.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include <SDL3/SDL_error.h>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "runtime/time_source.h"

namespace tvl {

namespace {

constexpr SDL_AudioSpec source_spec{SDL_AUDIO_F32LE, 2, sdl_stream_sink::frequency};

[[noreturn]] void throw_stream_error() {
    throw std::runtime_error(
        fmt::format("SDL: An error occurred while creating an audio stream. Error: {}", SDL_GetError()));
}

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleep_ns(std::int64_t ns) {
    timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (nanosleep(&wait, &wait) == -1 && errno == EINTR) {
    }
}

}  // namespace

sdl_stream_sink::sdl_stream_sink(audio_device& device) {
    const SDL_AudioSpec device_spec = device.format();
    stream_ = SDL_CreateAudioStream(&source_spec, &device_spec);
    if (stream_ == nullptr) throw_stream_error();
    if (!SDL_BindAudioStream(device.id(), stream_)) {
        SDL_DestroyAudioStream(stream_);
        stream_ = nullptr;
        throw_stream_error();
    }
}

sdl_stream_sink::~sdl_stream_sink() {
    if (stream_ != nullptr) SDL_DestroyAudioStream(stream_);
}

void sdl_stream_sink::put(std::span<const float> interleaved) {
    SDL_PutAudioStreamData(stream_, interleaved.data(), static_cast<int>(interleaved.size_bytes()));
}

void sdl_stream_sink::clear() { SDL_ClearAudioStream(stream_); }

void sdl_stream_sink::restore_format() {
    SDL_ClearAudioStream(stream_);
    if (!SDL_SetAudioStreamFormat(stream_, &source_spec, nullptr)) {
        spdlog::error("SDL: Failed to update audio stream format");
    }
    SDL_ClearAudioStream(stream_);
}

stream_feeder::stream_feeder(audio_device* device, sink_factory make_sink)
    : device_(device), make_sink_(std::move(make_sink)) {}

stream_feeder::~stream_feeder() { close(); }

void stream_feeder::open(block_producer produce) {
    produce_ = std::move(produce);
    channels_.store(2);
    sink_ = make_sink_();
    if (device_ != nullptr) {
        device_->add_format_listener(this);
        listening_ = true;
    }
    running_.store(true);
    thread_ = std::thread([this] {
        name_this_thread("tvl-sound-feed");
        run();
    });
}

void stream_feeder::close() {
    if (running_.exchange(false) && thread_.joinable()) thread_.join();
    if (listening_) {
        device_->remove_format_listener(this);
        listening_ = false;
    }
    sink_.reset();
}

void stream_feeder::clear() {
    if (sink_) sink_->clear();
}

void stream_feeder::on_format_changed(const SDL_AudioSpec&) {
    // The stream converts to whatever the device now wants; only a stream
    // whose source side was changed needs setting back.
    if (channels_.exchange(2) == 2) return;
    if (sink_) sink_->restore_format();
}

void stream_feeder::produce() {
    if (channels_.load(std::memory_order_relaxed) != 2) return;
    float block[block_frames * 2] = {};
    produce_(std::span<float, block_frames * 2>(block, block_frames * 2));
    sink_->put(std::span<const float>(block, block_frames * 2));
    blocks_.fetch_add(1, std::memory_order_relaxed);
}

void stream_feeder::run() {
    try {
        std::int64_t t0 = now_ns();
        double share = 0.1;
        while (running_.load(std::memory_order_relaxed)) {
            const auto sleep = static_cast<std::int64_t>(share * period_ms * 1e6);
            if (sleep > 0) sleep_ns(sleep);
            double step = 0.01;
            if (now_ns() - t0 >= period_ns) {
                step = -0.2;
            } else {
                while (now_ns() - t0 < period_ns) {
                }
            }
            produce();
            t0 += period_ns;
            share = std::clamp(share + step, 0.0, 0.99);
        }
    } catch (const std::exception& e) {
        spdlog::error("Audio: the first game's stream feeder stopped: {}", e.what());
    } catch (...) {
        spdlog::error("Audio: the first game's stream feeder stopped");
    }
}

}  // namespace tvl
