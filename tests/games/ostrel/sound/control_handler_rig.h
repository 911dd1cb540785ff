#pragma once

#include <cstdint>
#include <vector>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/sound_senders.h"
#include "games/ostrel/sound/sound_output.h"

namespace tvl::test {

// The program's sound output over the real senders, with a control handler
// (number 4) that keeps the direct commands it is given, and game sound on
// or off as the test says; both back at rest afterwards.
struct control_handler_rig {
    command_buffer_registry registry;
    ostrel_sound_output output;

    explicit control_handler_rig(bool game_sound) {
        registry.add(4);
        sound_command_registry.store(&registry);
        game_sound_enabled.store(game_sound ? 1 : 0);
    }
    ~control_handler_rig() {
        sound_command_registry.store(nullptr);
        game_sound_enabled.store(1);
        drain_sound_commands();
    }
    control_handler_rig(const control_handler_rig&) = delete;
    control_handler_rig& operator=(const control_handler_rig&) = delete;

    // The commands handler 4 was given, oldest first.
    std::vector<std::uint8_t> commands() {
        std::vector<std::uint8_t> out;
        command_record r;
        while (registry.find(4).pop(r)) out.push_back(r.command);
        return out;
    }
};

}  // namespace tvl::test
