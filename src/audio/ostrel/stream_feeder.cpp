/*
 * Runs the playback thread that asks for one block of stereo samples per period and puts it into a
 * sink, usually an SDL stream that converts to the device's format. `open` prepares the producer,
 * sink and format listener before it starts the thread, and `close` undoes this in the reverse
 * order. The channel count is shared between the thread and the format callback: blocks are made
 * only while it is 2.
 */
#include "audio/ostrel/stream_feeder.h"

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

// The feeder's sleeps end a little before a block is due and the rest is
// spun, so they are asked to wake close to their deadline (the kernel's
// default slack of 50 microseconds is more than the margin the top share leaves).
constexpr std::int64_t feeder_timer_slack_ns = 10'000;

}  // namespace

sdl_stream_sink::sdl_stream_sink(audio_device& device) {
    const SDL_AudioSpec device_spec = device.format();
    stream_ = SDL_CreateAudioStream(&source_spec, &device_spec);
    if (stream_ == nullptr) throw_stream_error();
    if (!SDL_BindAudioStream(device.id(), stream_)) {
        // The destructor does not run when a constructor throws, so the stream has to be released
        // here.
        SDL_DestroyAudioStream(stream_);
        stream_ = nullptr;
        throw_stream_error();
    }
}

sdl_stream_sink::~sdl_stream_sink() {
    if (stream_ != nullptr) SDL_DestroyAudioStream(stream_);
}

// SDL copies the samples into the stream, so the caller's buffer may go away after the call.
void sdl_stream_sink::put(std::span<const float> interleaved) {
    SDL_PutAudioStreamData(stream_, interleaved.data(), static_cast<int>(interleaved.size_bytes()));
}

void sdl_stream_sink::clear() { SDL_ClearAudioStream(stream_); }

void sdl_stream_sink::restore_format() {
    SDL_ClearAudioStream(stream_);
    // The null destination leaves the device side of the conversion unchanged.
    if (!SDL_SetAudioStreamFormat(stream_, &source_spec, nullptr)) {
        spdlog::error("SDL: Failed to update audio stream format");
    }
    SDL_ClearAudioStream(stream_);
}

stream_feeder::stream_feeder(audio_device* device, sink_factory make_sink, time_source& clock)
    : device_(device), make_sink_(std::move(make_sink)), clock_(clock) {}

stream_feeder::~stream_feeder() { close(); }

void stream_feeder::open(block_producer produce) {
    produce_ = std::move(produce);
    channels_.store(2);
    sink_ = make_sink_();
    if (device_ != nullptr) {
        device_->add_format_listener(this);
        listening_ = true;
    }
    // Set before the thread starts, as `run` tests it at once and would otherwise leave straight
    // away.
    running_.store(true);
    thread_ = std::thread([this] {
        name_this_thread("tvl-sound-feed");
        // Called inside the new thread because it applies to the calling thread.
        set_thread_timer_slack(feeder_timer_slack_ns);
        run();
    });
}

void stream_feeder::close() {
    // The exchange makes a second close harmless, such as the destructor's after an explicit one.
    // The join has to come before the sink is reset, since `produce` uses the sink without a null
    // check.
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

// The exchange both reads the old count and restores 2, so production resumes even when there is
// no sink to reset.
void stream_feeder::on_format_changed(const SDL_AudioSpec&) {
    // The stream converts to whatever the device now wants; only a stream
    // whose source side was changed needs setting back.
    if (channels_.exchange(2) == 2) return;
    if (sink_) sink_->restore_format();
}

void stream_feeder::produce() {
    if (channels_.load(std::memory_order_relaxed) != 2) return;
    // Zeroed first, so samples the producer leaves unwritten are silence.
    float block[block_frames * 2] = {};
    produce_(std::span<float, block_frames * 2>(block, block_frames * 2));
    sink_->put(std::span<const float>(block, block_frames * 2));
    blocks_.fetch_add(1, std::memory_order_relaxed);
}

// An exception that left the thread function would end the whole program, so it is logged here and
// only the feeder stops.
void stream_feeder::run() {
    try {
        feeder_pacer pacer(clock_);
        // The flag is tested before the wait, so one more block may still be produced after
        // `close` clears it.
        while (running_.load(std::memory_order_relaxed)) {
            pacer.wait_for_block();
            produce();
        }
        spdlog::info("Audio: the stream feeder stopped after {} blocks, {} late after their sleep, {} overdue before it",
                      blocks_.load(), pacer.late_blocks(), pacer.overdue_blocks());
    } catch (const std::exception& e) {
        spdlog::error("Audio: the first game's stream feeder stopped: {}", e.what());
    } catch (...) {
        spdlog::error("Audio: the first game's stream feeder stopped");
    }
}

}  // namespace tvl
