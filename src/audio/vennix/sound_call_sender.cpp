/*
 * Numbers sound calls and queues them on the active rings: send checks the word count, assigns a
 * handle if a reply is given and passes the zero-padded words to push, which packs the ring entry.
 */
#include "audio/vennix/sound_call_sender.h"

#include "runtime/event_ring.h"

namespace tvl {

int ring_sound_call_sender::send(std::span<const std::uint16_t> words, sound_reply* reply, bool force) {
    (void)force;
    if (words.empty() || words.size() > 5) return 0;
    std::uint16_t w[5] = {0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < words.size(); ++i) w[i] = words[i];
    if (reply) {
        std::uint32_t previous = last_handle_.load();
        std::uint32_t next = 0;
        // The exchange gives concurrent senders different handles. 0 and 0xFFFFFFFF are skipped,
        // so 0xFFFFFFFE is followed by 1.
        do {
            next = previous + 1;
            if (next == 0 || next == 0xFFFFFFFFu) next = 1;
        } while (!last_handle_.compare_exchange_weak(previous, next));
        reply->handle = next;
    }
    push(w[0], w[1], w[2], w[3], w[4], static_cast<std::uint16_t>(words.size() - 1));
    return static_cast<int>(words.size());
}

void ring_sound_call_sender::push(std::uint16_t code, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2,
                                  std::uint16_t a3, std::uint16_t count) {
    sound_call_rings* rings = active_sound_rings();
    // Without active rings the call is dropped silently.
    if (rings == nullptr) return;
    const sound_call_entry e = make_sound_call_entry(code, a0, a1, a2, a3, count);
    rings->calls.push(e.words, e.tail);
}

}  // namespace tvl
