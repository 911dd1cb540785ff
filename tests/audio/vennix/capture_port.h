/*
 * Stands in for the sound device by keeping in memory what the output code queues. A capture_port
 * appends the bytes and formats it is given to a capture_state, which the test owns jointly with
 * it: the factory gives the port away in a unique_ptr, so the shared state is the test's way to
 * read the results. The mutex guards the two vectors, while the counters and switches are atomics
 * and need no lock.
 */
#pragma once

// An output port that keeps what the output thread queues, for tests that
// must not depend on a sound card or on real time.

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/vennix/sdl_output_stream.h"

namespace tvl::test {

struct capture_state {
    std::mutex mutex;
    std::vector<std::uint8_t> bytes;
    std::vector<SDL_AudioSpec> formats;
    std::atomic<int> clears{0};
    std::atomic<int> queued{0};       // what the port reports as waiting
    std::atomic<bool> refuse_format{false};

    std::size_t size() {
        std::lock_guard lock(mutex);
        return bytes.size();
    }
    // Waits (generously: a loaded machine is slow) until `count` bytes came.
    bool wait_for(std::size_t count, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // size() takes and drops the lock on each turn, so the queuing thread can append between
        // polls.
        while (size() < count) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    std::vector<float> floats() {
        std::lock_guard lock(mutex);
        std::vector<float> out(bytes.size() / 4);
        // Whole floats only: 10 bytes give 2 floats and the last 2 bytes are left out.
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }
};

class capture_port final : public output_port {
public:
    explicit capture_port(std::shared_ptr<capture_state> state, const SDL_AudioSpec& source) : state_(std::move(state)) {
        std::lock_guard lock(state_->mutex);
        // The opening format is entry 0, so a test that causes no change still finds one format.
        state_->formats.push_back(source);
    }
    void put(const void* data, std::size_t bytes) override {
        std::lock_guard lock(state_->mutex);
        const auto* p = static_cast<const std::uint8_t*>(data);
        state_->bytes.insert(state_->bytes.end(), p, p + bytes);
    }
    int queued() override { return state_->queued.load(); }
    void clear() override { ++state_->clears; }
    bool set_source_format(const SDL_AudioSpec& source) override {
        // A refusal returns before the push, so formats lists accepted formats only.
        if (state_->refuse_format.load()) return false;
        std::lock_guard lock(state_->mutex);
        state_->formats.push_back(source);
        return true;
    }

private:
    std::shared_ptr<capture_state> state_;
};

inline output_port_factory capture_factory(std::shared_ptr<capture_state> state) {
    return [state](const SDL_AudioSpec& source) { return std::make_unique<capture_port>(state, source); };
}

}  // namespace tvl::test
