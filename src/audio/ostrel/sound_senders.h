#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace tvl {

class sound_command_fifo;

// The first game's sound-command senders. Game code on the main and the
// simulation thread calls them; none blocks for long and none throws.

// 0 while a launcher music-player page holds the sound: senders then send
// nothing unless forced.
inline std::atomic<std::uint8_t> game_sound_enabled{1};

// One voice number per looping-sound channel 0 to 7, filled at session start.
inline std::array<std::atomic<std::uint8_t>, 8> voice_channel_numbers{};

// The first game's 64-bit game-flags word; `send_music_command` keeps its bit
// 0x200 (race music playing). The game flow owns the other bits.
inline std::atomic<std::uint64_t> ostrel_game_flags{0};
inline constexpr std::uint64_t game_flag_race_music = 0x200;

// The process-wide queue the senders defer into.
sound_command_fifo& ostrel_sound_fifo();

void queue_sound_command(const std::uint16_t* words, std::size_t count, std::uint8_t force);
// Sends c, y, x: the third parameter is the first argument word.
void send_sound_command2(std::uint16_t command, std::uint16_t x, std::uint16_t y);
// The full sound reset: 0x801A queued, then the control handler's reset
// delivered straight to it, queued commands or not. It also stops a tune.
inline constexpr std::uint16_t full_sound_reset = 0x8000;
// One argument-less command; `full_sound_reset` as described above.
void send_sound_command(std::uint16_t command, std::uint8_t force);
// One command record straight into the control handler's buffer (no
// command word, no queue); nothing when no engine runs.
void send_control_command(std::uint8_t command);
// A looping voice on channel = source (0 to 3); volume 0 silences it.
void update_voice_channel(std::uint8_t source, std::uint16_t parameter, std::int16_t volume);
void update_voice_channel4(std::uint16_t parameter, std::int16_t volume);
void update_voice_channel5(std::uint16_t parameter, std::int16_t volume);
void update_voice_channel6(std::uint16_t parameter, std::int16_t volume);
void update_voice_channel7(std::uint16_t parameter, std::int16_t volume);
// A music command of kind 2 or 3 for selection 0 to 6 (8 to 14 fold onto them).
void send_music_command(std::uint8_t kind, std::uint8_t selection);
// The simulation thread's once-a-period drain of the deferred commands.
void drain_sound_commands();

}  // namespace tvl
