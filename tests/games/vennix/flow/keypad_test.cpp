// The number pad: multi-tap letters, the typed-character queue, the entered
// code and its copy in the station record, the beeps and the idle clear.
#include "games/vennix/flow/keypad.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/vennix/flow/flow_services.h"

namespace tvl {
namespace {

// The game control of a key character.
std::uint64_t key(char c) {
    if (c >= '1' && c <= '9') return std::uint64_t{1} << (vennix_control::key_one + static_cast<std::uint32_t>(c - '1'));
    if (c == '0') return std::uint64_t{1} << vennix_control::key_zero;
    if (c == '*') return std::uint64_t{1} << vennix_control::key_star;
    return std::uint64_t{1} << vennix_control::key_hash;
}

struct pad {
    keypad_state state;
    relaxed<std::uint32_t> station{0};
    std::int64_t now = 10000;
    std::vector<std::int32_t> beeps;

    // One frame `after_ms` after the previous one with these keys pressed.
    void frame(std::int64_t after_ms, std::uint64_t pressed = 0) {
        now += after_ms;
        const std::int32_t beep = read_keypad(state, pressed, now, station);
        if (beep >= 0) beeps.push_back(beep);
    }
    void type(const std::string& keys, std::int64_t gap_ms) {
        for (char c : keys) frame(gap_ms, key(c));
    }
    std::string queued() {
        std::string out;
        char c;
        while (take_keypad_char(state, c)) out.push_back(c);
        return out;
    }
};

TEST(keypad, text_mode_composes_letters_by_multi_tap) {
    const struct {
        std::string keys;
        std::int64_t gap_ms;
        std::string queued;
    } cases[] = {
        {"222", 100, std::string("C")},
        {"2222", 100, std::string("2")},
        {"22222", 100, std::string("2")},  // taps past the fourth stay on it
        {"22", 749, std::string("B")},
        {"22", 750, std::string("AA")},    // the first expired before the second tap
        {"23", 10, std::string("AD")},
        {"000", 100, std::string(1, '\0')},
        {"1", 100, std::string(".")},
        {"11", 100, std::string("1")},
        {"7777", 100, std::string("7")},
        {"999", 100, std::string("Y")},
    };
    for (const auto& c : cases) {
        pad p;
        p.state.text_mode = true;
        p.type(c.keys, c.gap_ms);
        p.frame(750);
        EXPECT_EQ(p.queued(), c.queued) << c.keys << " every " << c.gap_ms << " ms";
    }
}

TEST(keypad, another_key_commits_the_pending_letter_at_once) {
    pad p;
    p.state.text_mode = true;
    p.frame(10, key('2'));
    p.frame(10, key('3'));
    EXPECT_EQ(p.queued(), "A");
    EXPECT_EQ(p.state.pending_key, 3);
    EXPECT_EQ(p.state.pending_tap, 0);
    // Two keys in one frame go in key order, "2" before "3".
    pad q;
    q.state.text_mode = true;
    q.frame(10, key('3') | key('2'));
    EXPECT_EQ(q.queued(), "A");
    EXPECT_EQ(q.state.pending_key, 3);
}

TEST(keypad, star_in_text_mode_empties_the_queue_and_is_queued_a_frame_later) {
    pad p;
    p.state.text_mode = true;
    p.type("2", 10);
    p.frame(800);  // "A" committed
    p.frame(10, key('*'));
    EXPECT_EQ(p.state.queue_write, 0);
    EXPECT_EQ(p.state.queue_read, 0);
    p.frame(16);
    EXPECT_EQ(p.queued(), "*");
}

TEST(keypad, hash_publishes_the_number_for_one_frame) {
    const struct {
        std::string keys;
        std::uint32_t code;
        std::uint32_t station;
    } cases[] = {
        {"1234#", 1234, 1234},
        {"#", 0, 0},
        {"2147483647#", 2147483647u, 2147483647u},
        {"2147483648#", 2147483648u, 0},          // negative as a signed value: not copied
        {"4294967295#", 4294967295u, 0},
        {"12345678901#", 3755744309u, 0},          // an eleventh digit wraps
        {"12*34#", 34, 34},
    };
    for (const auto& c : cases) {
        pad p;
        p.type(c.keys, 20);
        EXPECT_EQ(p.state.entered_code, c.code) << c.keys;
        EXPECT_EQ(p.station.load(), c.station) << c.keys;
        p.frame(16);
        EXPECT_EQ(p.state.entered_code, 0u) << "only in the frame of the '#'";
    }
}

TEST(keypad, the_station_keeps_a_code_for_3001_ms) {
    pad p;
    p.type("77#", 20);
    ASSERT_EQ(p.station.load(), 77u);
    p.frame(3000);
    EXPECT_EQ(p.station.load(), 77u);
    p.frame(1);
    EXPECT_EQ(p.station.load(), 0u);
}

TEST(keypad, a_hash_outside_text_mode_drops_the_rest_of_the_queue_next_frame) {
    pad p;
    p.type("12#", 20);
    // The consumers see the whole entry in the frame of the '#' ...
    EXPECT_EQ(p.state.queue_write - p.state.queue_read, 3);
    p.frame(16);
    // ... and nothing of it afterwards.
    EXPECT_EQ(p.queued(), "");
}

TEST(keypad, beeps_follow_at_most_one_per_101_ms) {
    pad p;
    p.frame(10, key('1') | key('2') | key('3'));
    EXPECT_EQ(p.beeps, (std::vector<std::int32_t>{32}));
    p.frame(100);
    EXPECT_EQ(p.beeps.size(), 1u);
    p.frame(1);
    p.frame(101);
    EXPECT_EQ(p.beeps, (std::vector<std::int32_t>{32, 33, 34}));
    // The beep of each key: "0" 41, "*" 42, "#" 43.
    pad q;
    for (char c : std::string("0*#")) q.frame(101, key(c));
    EXPECT_EQ(q.beeps, (std::vector<std::int32_t>{41, 42, 43}));
}

TEST(keypad, the_beep_ring_keeps_the_newest_31_codes) {
    keypad_state k;
    for (int i = 0; i < 40; ++i) push_keypad_code(k, static_cast<std::uint8_t>(i % 10));
    EXPECT_EQ((k.code_write + 32 - k.code_read) % 32, 31);
    EXPECT_EQ(k.codes[k.code_read], 9 % 10);  // code 9 of 40 is the oldest kept
}

TEST(keypad, a_full_queue_loses_its_oldest_character) {
    pad p;
    for (int i = 0; i < 300; ++i) p.frame(1, key(static_cast<char>('0' + i % 10)));
    // The check after each key keeps a gap of one behind the writer, so a
    // full queue holds 254 characters, the newest ones.
    EXPECT_EQ(static_cast<std::uint8_t>(p.state.queue_write - p.state.queue_read), 254);
    char c = 0;
    ASSERT_TRUE(take_keypad_char(p.state, c));
    EXPECT_EQ(c, '0' + (300 - 254) % 10);
}

TEST(keypad, five_seconds_without_a_key_clear_the_number_and_the_queue) {
    pad p;
    p.type("123", 20);
    p.frame(5000);
    EXPECT_EQ(p.state.number, 123u);
    EXPECT_EQ(p.queued(), "123");
    p.type("45", 20);
    p.frame(5001);
    EXPECT_EQ(p.state.number, 0u);
    EXPECT_EQ(p.state.last_key_ms, 0);
    EXPECT_EQ(p.queued(), "");
}

}  // namespace
}  // namespace tvl
