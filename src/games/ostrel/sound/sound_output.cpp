/*
 * Turns the race code's sound requests into calls on the sound-command senders, with one thin
 * virtual method for each kind of request. Control commands take another path: they go straight to
 * the control handler through the registry, whose pointer is loaded anew on each call and may be
 * null. One static object serves the callers of sender_sound_output.
 */
#include "games/ostrel/sound/sound_output.h"

#include <spdlog/spdlog.h>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/sound_senders.h"

namespace tvl {

void ostrel_sound_output::queue(std::span<const std::uint16_t> words) {
    if (!words.empty()) queue_sound_command(words.data(), words.size(), 0);
}

void ostrel_sound_output::send(std::uint16_t word) { send_sound_command(word, 0); }

void ostrel_sound_output::voice(std::uint8_t channel, std::uint16_t parameter, std::int16_t volume) {
    switch (channel) {
    case 4: update_voice_channel4(parameter, volume); break;
    case 5: update_voice_channel5(parameter, volume); break;
    case 6: update_voice_channel6(parameter, volume); break;
    case 7: update_voice_channel7(parameter, volume); break;
    default: update_voice_channel(channel, parameter, volume); break;
    }
}

void ostrel_sound_output::stop_tune() { send_sound_command(full_sound_reset, 0); }

void ostrel_sound_output::push_control(std::uint8_t command) {
    constexpr std::uint8_t control_handler = 4;
    command_buffer_registry* registry = sound_command_registry.load(std::memory_order_acquire);
    command_record record;
    record.command = command;
    // No registry and a refused delivery end the same way. The exchange returns the flag's old
    // value, so one output object logs its first drop and stays quiet afterwards.
    if (registry != nullptr && registry->deliver(control_handler, record)) return;
    if (!control_drop_logged_.exchange(true))
        spdlog::warn("Audio: no sound handler {:d} runs; control command {:d} dropped", control_handler, command);
}

void ostrel_sound_output::music(std::uint8_t kind, std::uint8_t tune) { send_music_command(kind, tune); }

ostrel_sound_output& sender_sound_output() {
    static ostrel_sound_output output;
    return output;
}

}  // namespace tvl
