#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "input/relaxed.h"

namespace tvl {

// The twelve keys of the number pad in the order they are read: "0" to "9",
// "*" (clear) and "#" (enter); index = key code.
inline constexpr std::string_view keypad_characters = "0123456789*#";
inline constexpr std::uint8_t keypad_star = 10;
inline constexpr std::uint8_t keypad_hash = 11;

// The letters a key composes by multi-tap while a name is typed; a row of
// length 0 stands for the key's own character. There is no Q and no Z.
struct keypad_letter_row {
    std::uint64_t length = 0;
    std::array<char, 4> characters{};
};
inline constexpr std::array<keypad_letter_row, 12> keypad_letter_table{{
    {4, {'_', '0', '\0', '\0'}},
    {4, {'.', '1', '\0', '\0'}},
    {4, {'A', 'B', 'C', '2'}},
    {4, {'D', 'E', 'F', '3'}},
    {4, {'G', 'H', 'I', '4'}},
    {4, {'J', 'K', 'L', '5'}},
    {4, {'M', 'N', 'O', '6'}},
    {4, {'P', 'R', 'S', '7'}},
    {4, {'T', 'U', 'V', '8'}},
    {4, {'W', 'X', 'Y', '9'}},
    {0, {}},
    {0, {}},
}};

// The beep of each key code.
inline constexpr std::array<std::int32_t, 12> keypad_beep_cues{41, 32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43};

// What the number pad leaves for the rest of the game. Main thread.
struct keypad_state {
    // Typed characters; the front end takes them (take_keypad_char).
    std::array<char, 256> queue{};
    std::uint8_t queue_write = 0;
    std::uint8_t queue_read = 0;
    // Key codes waiting for their beep; the oldest is dropped when full.
    std::array<std::uint8_t, 32> codes{};
    std::uint8_t code_write = 0;
    std::uint8_t code_read = 0;
    // Keys compose letters by multi-tap while set (the selection's name entry
    // sets and clears it).
    bool text_mode = false;
    // The letter being composed: its key, when it was last tapped (0 none)
    // and which of the key's letters it is.
    std::int32_t pending_key = 0;
    std::int64_t pending_since_ms = 0;
    std::int32_t pending_tap = 0;
    // The number being typed (modulo 2^32) and when a key last changed it (0 none).
    std::uint32_t number = 0;
    std::int64_t last_key_ms = 0;
    // The number "#" completed this frame.
    std::uint32_t published = 0;
    // "#" outside text mode drops what is left in the queue one frame later.
    bool discard_request = false;
    bool discard_in_force = false;
    std::int64_t last_beep_ms = 0;
    // This frame's completed number, 0 in every other frame.
    std::uint32_t entered_code = 0;
    std::int64_t entered_code_ms = 0;
};

// Queues a key code for its beep (the front end's own keys use it too).
void push_keypad_code(keypad_state& keypad, std::uint8_t code);
// The oldest typed character; false when the queue is empty.
bool take_keypad_char(keypad_state& keypad, char& out);
// Both queue indices back to 0.
void clear_keypad_queue(keypad_state& keypad);

// One frame of the number pad, with the frame's pressed game controls and
// clock: expiry of the composed letter, the keys in index order, at most one
// beep (its cue returned, -1 for none), the discard, the idle clear after
// 5001 ms and the entered code, which a number above 0 as a signed value
// also leaves in `station_code` for 3001 ms.
std::int32_t read_keypad(keypad_state& keypad, std::uint64_t pressed, std::int64_t now_ms,
                         relaxed<std::uint32_t>& station_code);

}  // namespace tvl
