/*
 * Calls the game-side sound functions and checks which command records reach which handler
 * buffers. The fixture publishes its own registry of four buffers through a global pointer, and
 * the tests pop the records where an engine would otherwise consume them. A command goes straight
 * to its handler while the shared queue is empty, and otherwise waits there until the drain. The
 * sound switch, flags, channel numbers and queue are global, so the fixture puts them into a known
 * state around each test.
 */
#include "audio/ostrel/sound_senders.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/sound_command_fifo.h"

namespace {

using tvl::command_record;

// What reached a handler: its id, the handler command and the arguments.
struct delivered {
    std::uint8_t handler;
    std::uint8_t command;
    std::vector<std::uint16_t> arguments;
    // Comparing whole deliveries lets a test check handler, command, argument order and argument
    // count in one expectation.
    bool operator==(const delivered&) const = default;
};

class senders : public testing::Test {
protected:
    void SetUp() override {
        for (std::uint8_t id : {4, 9, 6, 7}) registry_.add(id);
        // The registry is published only after its buffers have been added, so a sender that finds
        // it also finds its handlers.
        tvl::sound_command_registry.store(&registry_);
        tvl::game_sound_enabled.store(1);
        tvl::ostrel_game_flags.store(0);
        // Each channel gets a different voice number, one above its index, so a mixed-up channel
        // shows in the expected words.
        for (std::size_t i = 0; i < 8; ++i) tvl::voice_channel_numbers[i].store(static_cast<std::uint8_t>(i + 1));
    }
    void TearDown() override {
        tvl::game_sound_enabled.store(1);
        // Leftover commands must be drained while the registry is still published. The pointer is
        // cleared afterwards because the registry is destroyed with the fixture.
        tvl::drain_sound_commands();
        tvl::sound_command_registry.store(nullptr);
    }
    // Everything delivered so far, handler by handler (4, 6, 7, 9).
    std::vector<delivered> taken() {
        // Popping empties the buffers, so each call returns just what arrived since the last one.
        // Results are grouped by handler, which keeps the order within a handler but not the order
        // between two handlers.
        std::vector<delivered> out;
        for (std::uint8_t id : {4, 6, 7, 9}) {
            command_record r;
            while (registry_.find(id).pop(r)) {
                // Only the first count entries of the argument array belong to the command.
                out.push_back({id, r.command, std::vector<std::uint16_t>(r.arguments.begin(), r.arguments.begin() + r.count)});
            }
        }
        return out;
    }
    tvl::command_buffer_registry registry_;
};

TEST_F(senders, send_sound_command2_puts_the_third_parameter_first) {
    tvl::send_sound_command2(0x801E, 0x1111, 0x2222);  // handler 6, two arguments
    EXPECT_EQ(taken(), (std::vector<delivered>{{6, 5, {0x2222, 0x1111}}}));
}

TEST_F(senders, invalid_words_send_nothing) {
    // This word lacks the 0x8000 bit that the accepted commands carry; the next one has it and is
    // still refused.
    tvl::send_sound_command(0x0003, 0);
    tvl::send_sound_command(0x8123, 0);
    tvl::send_sound_command(0x8006, 0);  // expects an argument
    EXPECT_TRUE(taken().empty());
}

TEST_F(senders, game_sound_off_silences_everything_but_forced_commands) {
    tvl::game_sound_enabled.store(0);
    tvl::send_sound_command(0x8003, 0);
    tvl::send_sound_command2(0x801E, 1, 2);
    tvl::update_voice_channel(2, 5, 100);
    tvl::update_voice_channel5(5, 100);
    tvl::send_music_command(2, 0);
    EXPECT_TRUE(taken().empty());
    // The second argument forces the command through the closed switch. The same word sent with 0
    // was dropped and not queued, so it does not turn up here as a second delivery.
    tvl::send_sound_command(0x8003, 1);
    EXPECT_EQ(taken(), (std::vector<delivered>{{7, 3, {}}}));
}

TEST_F(senders, full_reset_sends_the_reset_word_and_resets_the_control_node) {
    tvl::send_sound_command(0x8000, 0);
    // 0x801A reaches the voice node (release all), command 20 the control node.
    EXPECT_EQ(taken(), (std::vector<delivered>{{4, 20, {}}, {6, 1, {}}}));
}

TEST_F(senders, voice_channels_send_the_source_word_or_silence) {
    struct row { int source; std::int16_t volume; std::vector<delivered> expected; };
    // The voice number sits above the low seven bits, so number 3 is sent as 384.
    const std::uint16_t voice2 = 3 << 7;  // channel 2 holds voice number 3
    // The source selects both the channel and the command word. A volume of 0 sends a different
    // word that carries the voice alone, instead of a zero volume. The upper limit of 255 does not
    // touch negative values: -5 arrives as its 16-bit pattern 0xFFFB.
    const row rows[] = {
        {2, 0, {{6, 2, {voice2}}}},                        // 0x801B, voice
        {2, 300, {{6, 21, {voice2, 77, 255}}}},           // 0x806C, volume limited to 255
        {2, -5, {{6, 21, {voice2, 77, 0xFFFB}}}},         // negative volumes pass unchanged
        {0, 40, {{6, 28, {1 << 7, 77, 40}}}},              // 0x8073
        {1, 40, {{6, 29, {2 << 7, 77, 40}}}},              // 0x8074
        {3, 40, {{6, 27, {4 << 7, 77, 40}}}},              // 0x8072
    };
    for (const row& r : rows) {
        tvl::update_voice_channel(static_cast<std::uint8_t>(r.source), 77, r.volume);
        EXPECT_EQ(taken(), r.expected) << r.source << " " << r.volume;
    }
    // These four use channels 4 to 7, which hold voice numbers 5 to 8. Their handler commands do
    // not follow the channel order, so each one is listed.
    tvl::update_voice_channel4(9, 10);
    tvl::update_voice_channel5(9, 10);
    tvl::update_voice_channel6(9, 10);
    tvl::update_voice_channel7(9, 10);
    EXPECT_EQ(taken(), (std::vector<delivered>{{6, 24, {5 << 7, 9, 10}},
                                               {6, 25, {6 << 7, 9, 10}},
                                               {6, 23, {7 << 7, 9, 10}},
                                               {6, 26, {8 << 7, 9, 10}}}));
}

TEST_F(senders, music_commands_pick_their_word_and_keep_the_race_music_flag) {
    struct case_ { std::uint8_t kind, selection; std::uint16_t word; bool flag; };
    const case_ cases[] = {
        {2, 11, 0x80D8, true}, {2, 7, 0x8055, false}, {3, 9, 0x8051, false}, {5, 0, 0x8055, true},
        {2, 0, 0x8052, true},  {3, 7, 0x8053, false}, {2, 14, 0x805A, true}, {3, 6, 0x805B, false},
    };
    for (const case_& c : cases) {
        // The flag starts as the opposite of the expected result, so a call that left it alone
        // would fail.
        tvl::ostrel_game_flags.store(c.flag ? 0 : tvl::game_flag_race_music);
        tvl::send_music_command(c.kind, c.selection);
        EXPECT_EQ((tvl::ostrel_game_flags.load() & tvl::game_flag_race_music) != 0, c.flag)
            << int(c.kind) << " " << int(c.selection);
        // The word's own routing tells which command went.
        tvl::command_buffer_registry reference;
        // The expected word is dispatched into a second registry, and the two deliveries are
        // compared. This way the case table needs no handler or command numbers of its own.
        for (std::uint8_t id : {4, 9, 6, 7}) reference.add(id);
        const std::uint16_t w = c.word;
        ASSERT_TRUE(tvl::dispatch_sound_command(reference, std::span<const std::uint16_t>(&w, 1)));
        const auto got = taken();
        ASSERT_EQ(got.size(), 1u) << std::hex << c.word;
        command_record expected;
        bool found = false;
        for (std::uint8_t id : {4, 6, 7, 9}) {
            if (reference.find(id).pop(expected)) {
                EXPECT_EQ(got[0].handler, id);
                EXPECT_EQ(got[0].command, expected.command) << std::hex << c.word;
                found = true;
            }
        }
        // Without this check, a reference that received nothing would skip the comparisons and
        // pass.
        EXPECT_TRUE(found);
    }
}

TEST_F(senders, queued_commands_keep_their_order_and_the_drain_sends_them) {
    tvl::sound_command_fifo& fifo = tvl::ostrel_sound_fifo();
    const std::uint16_t first[] = {0x803C};
    // Appending directly to the shared queue makes it non-empty, which is what switches the
    // senders from direct delivery to queueing.
    ASSERT_TRUE(fifo.append(first));
    // While a command waits, later ones queue behind it instead of overtaking.
    tvl::send_sound_command(0x803D, 0);
    tvl::send_sound_command2(0x801E, 1, 2);
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(fifo.queued(), 3u);
    tvl::drain_sound_commands();
    EXPECT_EQ(fifo.queued(), 0u);
    // Handler 6 comes first only because of the grouping by handler. The order that matters is
    // within handler 7, where command 5 from 0x803C precedes command 6 from 0x803D.
    EXPECT_EQ(taken(), (std::vector<delivered>{{6, 5, {2, 1}}, {7, 5, {}}, {7, 6, {}}}));
}

TEST_F(senders, the_drain_discards_commands_while_game_sound_is_off) {
    const std::uint16_t word[] = {0x803C};
    ASSERT_TRUE(tvl::ostrel_sound_fifo().append(word));
    tvl::game_sound_enabled.store(0);
    tvl::drain_sound_commands();
    // The queue is emptied even though nothing is delivered, so stale sounds do not play once
    // sound is switched on again.
    EXPECT_EQ(tvl::ostrel_sound_fifo().queued(), 0u);
    EXPECT_TRUE(taken().empty());
}

TEST(sound_command_fifo, holds_at_most_4095_commands) {
    tvl::sound_command_fifo fifo;
    const std::uint16_t word[] = {0x803C};
    for (int i = 0; i < 4095; ++i) ASSERT_TRUE(fifo.append(word)) << i;
    EXPECT_FALSE(fifo.append(word));
    EXPECT_EQ(fifo.queued(), 4095u);
    tvl::command_buffer_registry registry;
    registry.add(7);
    fifo.send(&registry, word);  // deferred behind the others, and dropped: the fifo is full
    EXPECT_EQ(fifo.queued(), 4095u);
    // The drain does not stop at a full handler buffer: of the 4095 commands, the oldest 4063 give
    // way to later ones.
    fifo.drain(&registry);
    EXPECT_EQ(fifo.queued(), 0u);
    EXPECT_EQ(registry.find(7).size(), 32u);  // the ring keeps the newest 32
}

}  // namespace
