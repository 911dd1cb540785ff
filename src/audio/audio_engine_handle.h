#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace tvl {

class audio_device;

// One running audio engine thread of a game. The engine sets `ready` once it
// has set itself up and runs while `running` holds; an engine that fails
// before it is ready leaves its reason in `failure` and sets `failed`, so the
// starter never waits for it forever.
struct audio_engine_handle {
    audio_device* device = nullptr;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> ready{false};
    std::atomic<bool> failed{false};
    std::string failure;  // written before `failed` is set, read after
};

// The body of one game's engine thread.
using audio_engine_body = std::function<void(audio_engine_handle&)>;

}  // namespace tvl
