/*
 * Turns each frame's key bits into typed characters, a decimal number and a ring of codes that
 * become beeps, all kept in one keypad_state. read_keypad is meant to run once a frame, and
 * take_keypad_char drains the characters between its calls. A timestamp of 0 means that no timer
 * is running, so the clock has to be above 0 when a key arrives.
 */
#include "games/vennix/flow/keypad.h"

#include <algorithm>

#include "games/vennix/flow/flow_services.h"

namespace tvl {

namespace {

constexpr std::int64_t tap_window_ms = 750;
constexpr std::int64_t beep_gap_ms = 101;
constexpr std::int64_t beep_forget_ms = 100;
constexpr std::int64_t idle_clear_ms = 5001;
constexpr std::int64_t station_code_ms = 3001;
constexpr std::size_t code_ring_size = 32;

// The game control of each key index.
constexpr std::uint32_t key_control(std::size_t key) {
    if (key == 0) return vennix_control::key_zero;
    // Needs the controls for 1 to 9 to be consecutive: key 7 is key_one + 6.
    if (key < 10) return vennix_control::key_one + static_cast<std::uint32_t>(key) - 1;
    return key == keypad_star ? vennix_control::key_star : vennix_control::key_hash;
}

// The index is a byte and the queue has 256 places, so it wraps from 255 to 0 by itself.
void queue_char(keypad_state& k, char c) { k.queue[k.queue_write++] = c; }

// Turns the taps so far into one character: key 2 with pending_tap 1 gives 'B'. Setting
// pending_since_ms to 0 ends the composition; pending_key keeps its old value, which counts for
// nothing until the next tap.
void commit_letter(keypad_state& k) {
    const auto key = static_cast<std::size_t>(std::clamp(k.pending_key, 0, 11));
    const keypad_letter_row& row = keypad_letter_table[key];
    const auto tap = static_cast<std::size_t>(std::clamp(k.pending_tap, 0, 3));
    queue_char(k, row.length != 0 ? row.characters[tap] : keypad_characters[key]);
    k.pending_since_ms = 0;
    k.pending_tap = 0;
}

bool row_is_empty(std::int32_t key) { return keypad_letter_table[static_cast<std::size_t>(std::clamp(key, 0, 11))].length == 0; }

}  // namespace

void push_keypad_code(keypad_state& k, std::uint8_t code) {
    k.codes[k.code_write] = code;
    k.code_write = static_cast<std::uint8_t>((k.code_write + 1) % code_ring_size);
    // Equal indices mean empty, so the ring holds at most 31 codes.
    if (k.code_write == k.code_read) k.code_read = static_cast<std::uint8_t>((k.code_read + 1) % code_ring_size);
}

bool take_keypad_char(keypad_state& k, char& out) {
    if (k.queue_read == k.queue_write) return false;
    out = k.queue[k.queue_read++];
    return true;
}

void clear_keypad_queue(keypad_state& k) {
    k.queue_write = 0;
    k.queue_read = 0;
}

std::int32_t read_keypad(keypad_state& k, std::uint64_t pressed, std::int64_t now,
                         relaxed<std::uint32_t>& station_code) {
    // An empty row has no further tap to wait for, so in text mode '*' and '#' are queued on the
    // next call, after the clear that '*' does in its own.
    if (k.pending_since_ms != 0 && (row_is_empty(k.pending_key) || now - k.pending_since_ms >= tap_window_ms))
        commit_letter(k);

    for (std::size_t key = 0; key < keypad_characters.size(); ++key) {
        if ((pressed >> key_control(key)) & 1u) {
            const auto index = static_cast<std::int32_t>(key);
            if (!k.text_mode) {
                queue_char(k, keypad_characters[key]);
            } else {
                if (k.pending_since_ms != 0 && index == k.pending_key && now - k.pending_since_ms < tap_window_ms) {
                    // Goes 0, 1, 2, 3 and stays there: a fifth tap on key 2 still gives '2'.
                    k.pending_tap = std::min(k.pending_tap, 2) + 1;
                } else if (k.pending_since_ms != 0) {
                    commit_letter(k);
                }
                k.pending_key = index;
                k.pending_since_ms = now;
            }
            if (key == keypad_star) {
                // Outside text mode this also removes the '*' queued just above.
                clear_keypad_queue(k);
                k.number = 0;
            } else if (key == keypad_hash) {
                k.published = k.number;
                k.discard_request = !k.text_mode;
                k.number = 0;
            } else {
                // The key index is the digit: 4 then 2 gives 4 * 10 + 2 = 42.
                k.number = k.number * 10u + static_cast<std::uint32_t>(key);
            }
            k.last_key_ms = now;
            push_keypad_code(k, static_cast<std::uint8_t>(key));
        }
        // A full queue loses its oldest character, never its whole content.
        if (static_cast<std::uint8_t>(k.queue_write + 1) == k.queue_read) ++k.queue_read;
    }

    std::int32_t beep = -1;
    if (k.code_read != k.code_write) {
        // Three codes queued together beep about 0, 101 and 202 ms later, as frames allow.
        if (k.last_beep_ms == 0 || now - k.last_beep_ms >= beep_gap_ms) {
            beep = keypad_beep_cues[std::min<std::size_t>(k.codes[k.code_read], 11)];
            k.code_read = static_cast<std::uint8_t>((k.code_read + 1) % code_ring_size);
            k.last_beep_ms = now;
        }
    } else if (k.last_beep_ms != 0 && now - k.last_beep_ms > beep_forget_ms) {
        k.last_beep_ms = 0;
    }

    // Tested before the new request is copied in, so the characters before '#' stay readable until
    // the next call.
    if (k.discard_in_force) k.queue_read = k.queue_write;
    k.discard_in_force = k.discard_request;
    k.discard_request = false;

    if (k.last_key_ms != 0 && now - k.last_key_ms >= idle_clear_ms) {
        k.number = 0;
        k.last_key_ms = 0;
        k.discard_in_force = false;
        clear_keypad_queue(k);
    }

    k.entered_code = k.published;
    // Above 0 as a signed value: a ten-digit number past 2^31 is not sent.
    if (static_cast<std::int32_t>(k.entered_code) > 0) {
        station_code = k.entered_code;
        // A new code restarts the 3001 ms, while a lone '#' publishes 0 and lets a running code
        // expire.
        k.entered_code_ms = now;
    } else if (k.entered_code_ms != 0 && now - k.entered_code_ms >= station_code_ms) {
        station_code = 0;
        k.entered_code_ms = 0;
    }
    k.published = 0;
    return beep;
}

}  // namespace tvl
