#pragma once

#include <atomic>
#include <cstdint>
#include <span>

namespace tvl {

// What a call that wants an answer carries: the handle its sender numbered
// it with and whether its start call has been queued.
struct sound_reply {
    std::uint32_t handle = 0;
    std::uint32_t started = 0;
};

// The second game's way into the sound-call ring, as the cue layer uses it.
// The race code puts its checked sender in place, whose reply numbers come
// from the one sequence counter of the sound calls.
class sound_call_sender {
public:
    virtual ~sound_call_sender() = default;
    // Queues a call (words: the code and up to four arguments), numbering
    // `reply` (when given) with the next handle. Returns the word count, 0
    // when the call was refused.
    virtual int send(std::span<const std::uint16_t> words, sound_reply* reply, bool force) = 0;
    // Queues one entry straight into the ring.
    virtual void push(std::uint16_t code, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2, std::uint16_t a3,
                      std::uint16_t count) = 0;
    // The launcher's music players switch the game's own sound off.
    virtual bool game_sound_on() const { return true; }
};

// Set by the game flow while a session starts: the cue layer starts nothing.
inline std::atomic<std::uint8_t> sound_calls_muted{0};

}  // namespace tvl
