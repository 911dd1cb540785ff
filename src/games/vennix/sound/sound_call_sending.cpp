/*
 * Checks sound calls and puts them on the ring to the sound worker. send_sound_call tests the word
 * count, the code with its argument count and, for music, the sound switch, and only then packs
 * the words into one entry. next_sound_sequence serves replies here and music starts elsewhere
 * from a single counter, so both share one run of numbers.
 */
#include "games/vennix/sound/sound_call_sending.h"

#include <algorithm>
#include <array>

#include "audio/ostrel/sound_senders.h"
#include "runtime/event_ring.h"

namespace tvl {

namespace {

std::atomic<std::uint32_t> sequence_counter{0};

constexpr std::uint16_t first_system_code = 0x5500;
constexpr std::uint16_t cue_limit = 2048;

// Argument count of each system code 0x5500-0x5520; -1 not accepted.
constexpr std::array<std::int8_t, 0x21> system_code_arguments = [] {
    std::array<std::int8_t, 0x21> a{};
    a.fill(-1);
    for (int c : {0x00, 0x02, 0x03, 0x10, 0x11, 0x12, 0x14, 0x1C}) a[c] = 0;
    for (int c : {0x01, 0x13, 0x1A, 0x1B, 0x1D, 0x1E, 0x20}) a[c] = 1;
    for (int c = 0x07; c <= 0x0F; ++c) a[c] = 1;
    for (int c : {0x15, 0x17, 0x18, 0x19, 0x1F}) a[c] = 2;
    for (int c : {0x06, 0x16}) a[c] = 4;
    return a;
}();

bool music_code(std::uint16_t code) { return (code >= 0x5511 && code <= 0x5514) || code == 0x5520; }

}  // namespace

std::uint32_t next_sound_sequence() {
    std::uint32_t previous = sequence_counter.load();
    std::uint32_t next = 0;
    // A failed exchange reloads `previous`, so threads racing here get different numbers. 0 and
    // 0xFFFFFFFF are skipped: 0xFFFFFFFE is followed by 1.
    do {
        next = previous + 1;
        if (next == 0 || next == 0xFFFFFFFFu) next = 1;
    } while (!sequence_counter.compare_exchange_weak(previous, next));
    return next;
}

void set_sound_sequence(std::uint32_t value) { sequence_counter.store(value); }

bool sound_call_accepted(std::uint16_t code, int argument_count) {
    if (code < cue_limit) return argument_count == 2 || argument_count == 4;
    if (code < first_system_code || code >= first_system_code + system_code_arguments.size()) return false;
    // Codes that are not accepted hold -1, which no real argument count equals.
    return system_code_arguments[code - first_system_code] == argument_count;
}

int send_sound_call(std::span<const std::uint16_t> words, reply_record* reply, bool force) {
    if (words.empty() || words.size() > 5) return 0;
    const std::uint16_t code = words[0];
    const int arguments = static_cast<int>(words.size()) - 1;
    if (!sound_call_accepted(code, arguments)) return 0;
    // Only the music codes obey the sound switch; cues and voice calls pass while it is off.
    if (music_code(code) && !force && game_sound_enabled.load(std::memory_order_relaxed) == 0) return 0;
    // Without the ring (no audio system) nothing is sent, and no reply is numbered.
    sound_call_rings* rings = active_sound_rings();
    if (rings == nullptr) return 0;
    // Arguments the call does not use go out as 0.
    std::array<std::uint16_t, 4> a{};
    std::copy(words.begin() + 1, words.end(), a.begin());
    if (reply != nullptr) {
        reply->link = reply;
        reply->started = 0;
        reply->word = 0;
        reply->sequence = next_sound_sequence();
    }
    const sound_call_entry entry =
        make_sound_call_entry(code, a[0], a[1], a[2], a[3], static_cast<std::uint16_t>(arguments));
    rings->calls.push(entry.words, entry.tail);
    // The count includes the code word, so a call without arguments returns 1 and 0 is left to
    // mean that nothing was sent.
    return static_cast<int>(words.size());
}

}  // namespace tvl
