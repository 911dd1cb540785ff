/*
 * Deals out voice keys to a session's sound sources from a running counter and copies the first
 * ones to the looping voice channels.
 */
#include "games/ostrel/sound/sound_sources.h"

#include "audio/ostrel/sound_senders.h"

namespace tvl {

namespace {

std::uint32_t sound_source_counter = 0;
std::array<std::uint8_t, ostrel_sound_source_count> sound_source_numbers{};

}  // namespace

void renumber_sound_sources() {
    for (std::size_t i = 0; i < ostrel_sound_source_count; ++i) {
        // In the second session the counter is 37, so source 10 gets key 63 and source 11 wraps to
        // 16. With 37 sources and 48 keys, none repeats within a session.
        const std::uint32_t step = (sound_source_counter + static_cast<std::uint32_t>(i)) % sound_source_key_span;
        sound_source_numbers[i] = static_cast<std::uint8_t>(first_sound_source_key + step);
    }
    sound_source_counter = (sound_source_counter + ostrel_sound_source_count) % sound_source_key_span;
    for (std::size_t c = 0; c < voice_channel_numbers.size(); ++c)
        voice_channel_numbers[c].store(sound_source_numbers[c], std::memory_order_relaxed);
}

const std::array<std::uint8_t, ostrel_sound_source_count>& ostrel_sound_sources() { return sound_source_numbers; }

}  // namespace tvl
