/*
 * Turns the game's sound requests into command words and passes them on by one of two routes.
 * Ordinary commands go through `send_words` into the shared queue, which keeps them in order,
 * while music commands and control records are handed over at once without entering it. The queue
 * route and the music command are held back while game sound is off, though the queue route can be
 * forced. The direct routes do nothing when there is no registry.
 */
#include "audio/ostrel/sound_senders.h"

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/sound_command_fifo.h"
#include "audio/ostrel/sound_command_table.h"

namespace tvl {

namespace {

constexpr std::array<std::uint16_t, 4> voice_source_commands = {0x8073, 0x8074, 0x806C, 0x8072};
constexpr std::array<std::uint16_t, 7> music_kind2_commands = {0x8052, 0x8050, 0x8056, 0x80D8,
                                                                0x8054, 0x8058, 0x805A};
constexpr std::array<std::uint16_t, 7> music_kind3_commands = {0x8053, 0x8051, 0x8057, 0x80D9,
                                                                0x8055, 0x8059, 0x805B};
constexpr std::uint16_t command_silence_voice = 0x801B;
constexpr std::uint16_t command_reset_word = 0x801A;
constexpr std::uint16_t music_fallback = 0x8055;

bool sound_allowed(std::uint8_t force) {
    return game_sound_enabled.load(std::memory_order_relaxed) != 0 || force != 0;
}

// Acquire ordering makes a registry that was published with a release store visible in its
// finished state.
command_buffer_registry* registry() { return sound_command_registry.load(std::memory_order_acquire); }

void send_words(const std::uint16_t* words, std::size_t count, std::uint8_t force) {
    if (!sound_allowed(force)) return;
    ostrel_sound_fifo().send(registry(), std::span<const std::uint16_t>(words, count));
}

// The voice number sits above the low seven bits of its word: voice 5 is sent as 5 * 128 = 0x280.
// The mask keeps the channel inside the table of eight.
void send_voice_channel(std::uint16_t command, std::uint8_t channel, std::uint16_t parameter, std::int16_t volume) {
    const auto voice = static_cast<std::uint16_t>(voice_channel_numbers[channel & 7].load(std::memory_order_relaxed)
                                                  << 7);
    if (volume != 0) {
        // A signed limit: 255 and more become 255, everything smaller passes.
        const auto level = static_cast<std::uint16_t>(volume >= 255 ? 255 : volume);
        const std::uint16_t words[4] = {command, voice, parameter, level};
        send_words(words, 4, 0);
    } else {
        // Silencing uses a command of its own with just the voice word, so `command` and
        // `parameter` play no part here.
        const std::uint16_t words[2] = {command_silence_voice, voice};
        send_words(words, 2, 0);
    }
}

}  // namespace

sound_command_fifo& ostrel_sound_fifo() {
    static sound_command_fifo fifo;
    return fifo;
}

void queue_sound_command(const std::uint16_t* words, std::size_t count, std::uint8_t force) {
    send_words(words, count, force);
}

void send_sound_command2(std::uint16_t command, std::uint16_t x, std::uint16_t y) {
    const std::uint16_t words[3] = {command, y, x};
    send_words(words, 3, 0);
}

void send_sound_command(std::uint16_t command, std::uint8_t force) {
    // Tested here as well as in `send_words`, because the control reset below does not pass
    // through that check.
    if (!sound_allowed(force)) return;
    if (command != full_sound_reset) {
        queue_sound_command(&command, 1, force);
        return;
    }
    queue_sound_command(&command_reset_word, 1, force);
    // The control node's full reset goes directly, queued commands or not.
    send_control_command(control_full_reset);
}

void send_control_command(std::uint8_t command) {
    // Does not look at `game_sound_enabled`, so callers that must respect it have to test it
    // themselves.
    if (command_buffer_registry* r = registry()) {
        command_record record;
        record.command = command;
        r->deliver(handler_control, record);
    }
}

void update_voice_channel(std::uint8_t source, std::uint16_t parameter, std::int16_t volume) {
    // The command table has four entries; a higher source is ignored.
    if (source > 3) return;
    send_voice_channel(voice_source_commands[source], source, parameter, volume);
}

void update_voice_channel4(std::uint16_t parameter, std::int16_t volume) {
    send_voice_channel(0x806F, 4, parameter, volume);
}
void update_voice_channel5(std::uint16_t parameter, std::int16_t volume) {
    send_voice_channel(0x8070, 5, parameter, volume);
}
void update_voice_channel6(std::uint16_t parameter, std::int16_t volume) {
    send_voice_channel(0x806E, 6, parameter, volume);
}
void update_voice_channel7(std::uint16_t parameter, std::int16_t volume) {
    send_voice_channel(0x8071, 7, parameter, volume);
}

void send_music_command(std::uint8_t kind, std::uint8_t selection) {
    // Selections 8 to 14 become 0 to 6, while 7 and 15 both become 7, one past the end of the
    // command lists, and are caught below.
    const auto index = static_cast<std::uint8_t>(selection < 8 ? selection : selection - 8);
    std::uint16_t word = music_fallback;
    bool flag = true;
    if (kind == 2) {
        // Index 7 keeps the fallback word and clears the race-music flag.
        flag = index <= 6;
        if (flag) word = music_kind2_commands[index];
    } else if (kind == 3) {
        // Index 7 takes the first entry here, and kind 3 clears the flag for any selection.
        word = music_kind3_commands[index > 6 ? 0 : index];
        flag = false;
    }
    // Updated before the sound check, so the game flag follows the request even while nothing may
    // be sent. The atomic operations leave the other bits as they are.
    if (flag) {
        ostrel_game_flags.fetch_or(game_flag_race_music);
    } else {
        ostrel_game_flags.fetch_and(~game_flag_race_music);
    }
    if (game_sound_enabled.load(std::memory_order_relaxed) == 0) return;
    if (command_buffer_registry* r = registry()) dispatch_sound_command(*r, std::span<const std::uint16_t>(&word, 1));
}

void drain_sound_commands() { ostrel_sound_fifo().drain(registry()); }

}  // namespace tvl
