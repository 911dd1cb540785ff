#pragma once

#include <atomic>
#include <cstdint>
#include <span>

namespace tvl {

// A caller's record that receives the sequence number of its call; the
// number is not part of the ring entry.
struct reply_record {
    reply_record* link = this;
    std::uint32_t sequence = 0;
    std::uint32_t started = 0;
    std::uint16_t word = 0;
    const void* owner = nullptr;
};

// The next number of the global sequence counter: 1, 2, ... skipping 0 and
// 0xFFFFFFFF on wrap. Any thread.
std::uint32_t next_sound_sequence();
// Sets the counter (tests of the wrap).
void set_sound_sequence(std::uint32_t value);

// Whether the ring takes this code with this many arguments: a cue (below
// 2048) with 2 or 4, each system code with its own count.
bool sound_call_accepted(std::uint16_t code, int argument_count);

// Queues one sound call of the second game: the code and up to four
// arguments (1 to 5 words). A code the table does not accept with that many
// arguments is dropped, and so are the music codes 0x5511-0x5514 and 0x5520
// while game sound is off unless forced, and every call while no ring exists.
// Numbers `reply` when given and sent. Returns the word count, 0 when
// dropped. Any thread; the ring takes its own lock.
int send_sound_call(std::span<const std::uint16_t> words, reply_record* reply = nullptr, bool force = false);

}  // namespace tvl
