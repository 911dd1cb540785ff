/*
 * Checks which requests of the real sound output reach the buffer of control handler 4. Each test
 * stores a registry in the global pointer, pushes commands and then looks at the buffer or the
 * log. The pointer must be cleared before the local registry goes out of scope.
 */
#include "games/ostrel/sound/sound_output.h"

#include <gtest/gtest.h>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/sound_senders.h"
#include "render/log_capture.h"

namespace tvl {
namespace {

// Popping empties the buffer, so a second call returns only what was pushed since.
std::vector<std::uint8_t> control_commands(command_buffer_registry& registry) {
    std::vector<std::uint8_t> out;
    command_record r;
    while (registry.find(4).pop(r)) out.push_back(r.command);
    return out;
}

TEST(sound_output, control_commands_go_straight_to_the_control_handler_whatever_the_sound_setting) {
    command_buffer_registry registry;
    registry.add(4);
    int wakes = 0;
    registry.set_wake([&wakes](std::uint8_t handler) { wakes += handler == 4 ? 1 : 0; });
    sound_command_registry.store(&registry);
    game_sound_enabled.store(0);
    ostrel_sound_output output;
    output.push_control(ostrel_sound_output::control_wake);
    output.stop_tune();  // the tune stop is a game sound: nothing while sound is off
    game_sound_enabled.store(1);
    output.stop_tune();
    // 21 is the wake pushed with sound off; the single 20 comes from the second tune stop, as the
    // first was dropped.
    EXPECT_EQ(control_commands(registry), (std::vector<std::uint8_t>{21, 20}));
    EXPECT_EQ(wakes, 2);
    sound_command_registry.store(nullptr);
    drain_sound_commands();
}

TEST(sound_output, without_a_control_handler_a_push_is_dropped_and_logged_once) {
    ostrel_sound_output output;
    test::log_capture log;
    command_buffer_registry empty;
    for (command_buffer_registry* registry : {static_cast<command_buffer_registry*>(nullptr), &empty}) {
        sound_command_registry.store(registry);
        EXPECT_NO_THROW(output.push_control(ostrel_sound_output::control_stop_tune));
        EXPECT_NO_THROW(output.push_control(ostrel_sound_output::control_wake));
    }
    sound_command_registry.store(nullptr);
    // Two registry settings times two commands make four dropped pushes, yet one log line.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains_prefix("Audio: no sound handler 4 runs"));
}

}  // namespace
}  // namespace tvl
