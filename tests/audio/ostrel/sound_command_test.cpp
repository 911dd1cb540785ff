/*
 * Checks how a sound command word becomes a queued record. The table is indexed by the word's low
 * byte and gives a handler id, an argument count and the handler's own command number; dispatch
 * uses these to fill that handler's buffer in the registry and then wakes it. The tests cover the
 * table, accepted and refused dispatches, the ring's overflow, and a registry whose buffers are
 * absent or freed.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <stdexcept>
#include <vector>

#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/sound_command_table.h"

namespace {

using tvl::command_buffer;
using tvl::command_buffer_registry;
using tvl::command_record;

// The span only borrows the list's words, which live until the end of the calling expression.
bool send(command_buffer_registry& registry, std::initializer_list<std::uint16_t> words) {
    return tvl::dispatch_sound_command(registry, std::span<const std::uint16_t>(words.begin(), words.size()));
}

// A registry as a running engine has it, with a wake that records the ids.
struct engine_registry {
    // The wake callback captures this, so an instance must stay where it was built; a copy or move
    // would keep reporting to the old object.
    command_buffer_registry registry;
    std::vector<std::uint8_t> wakes;
    engine_registry() {
        for (std::uint8_t id : {4, 9, 6, 7}) registry.add(id);
        registry.set_wake([this](std::uint8_t id) { wakes.push_back(id); });
    }
    // Empties the buffer, oldest record first, so a second call returns only what was sent in
    // between.
    std::vector<command_record> drain(std::uint8_t id) {
        std::vector<command_record> out;
        command_record r;
        while (registry.find(id).pop(r)) out.push_back(r);
        return out;
    }
};

TEST(sound_command_table, routes_every_command_to_a_handler) {
    const auto& table = tvl::sound_command_table();
    const std::set<int> handlers = {4, 6, 7, 9};
    for (int n = 0; n < 256; ++n) {
        EXPECT_TRUE(handlers.contains(table[static_cast<std::size_t>(n)].handler)) << n;
        // Eight is the size of a record's argument array, so a larger count could not be stored.
        EXPECT_LE(table[static_cast<std::size_t>(n)].argument_count, 8) << n;
    }
}

TEST(sound_command_table, rows_match_the_board) {
    struct row { int command, handler, arguments, handler_command; };
    const row rows[] = {
        {0x00, 4, 0, 20},  {0x02, 4, 0, 21},   {0x06, 4, 1, 2},    {0x09, 4, 0, 10},  {0x13, 4, 0, 19},
        {0x17, 4, 0, 28},  {0x21, 4, 0, 28},   {0x2F, 4, 0, 28},   {0x19, 6, 6, 0},   {0x1D, 6, 3, 4},
        {0x1F, 6, 2, 6},   {0x22, 9, 0, 0},    {0x26, 9, 1, 4},    {0x2D, 6, 0, 134}, {0x30, 6, 7, 6},
        {0x31, 9, 8, 6},   {0x36, 9, 2, 10},   {0x3B, 9, 1, 15},   {0x3C, 7, 0, 5},   {0x5E, 7, 0, 39},
        {0x5F, 6, 3, 8},   {0x74, 6, 3, 29},   {0x75, 6, 2, 30},   {0x82, 6, 2, 43},  {0x83, 6, 0, 44},
        {0xD1, 6, 0, 122}, {0xD2, 6, 2, 123},  {0xD3, 7, 0, 40},   {0xD7, 6, 0, 128}, {0xD9, 7, 0, 42},
        {0xDB, 6, 0, 134}, {0xED, 7, 0, 60},   {0xF4, 6, 0, 141},  {0xFC, 7, 0, 68},  {0xFF, 6, 0, 144},
    };
    // Handler command numbers are not unique to a row: 0x2D and 0xDB both give handler 6 command
    // 134.
    for (const row& r : rows) {
        const auto& t = tvl::sound_command_table()[static_cast<std::size_t>(r.command)];
        EXPECT_EQ(t.handler, r.handler) << std::hex << r.command;
        EXPECT_EQ(t.argument_count, r.arguments) << std::hex << r.command;
        EXPECT_EQ(t.handler_command, r.handler_command) << std::hex << r.command;
    }
}

TEST(dispatch_sound_command, delivers_records_with_their_arguments_and_wakes_the_node) {
    engine_registry e;
    EXPECT_TRUE(send(e.registry, {0x8019, 1, 2, 3, 4, 5, 6}));
    const auto records = e.drain(6);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].command, 0);
    EXPECT_EQ(records[0].count, 6);
    EXPECT_EQ(records[0].arguments, (std::array<std::uint16_t, 8>{1, 2, 3, 4, 5, 6, 0, 0}));
    // One dispatch gives exactly one wake, for the handler that got the record.
    EXPECT_EQ(e.wakes, std::vector<std::uint8_t>{6});

    EXPECT_TRUE(send(e.registry, {0x8003}));
    const auto music = e.drain(7);
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0].command, 3);
    EXPECT_EQ(music[0].count, 0);
}

TEST(dispatch_sound_command, drops_malformed_commands) {
    engine_registry e;
    struct row { std::vector<std::uint16_t> words; const char* why; };
    // Each row breaks one rule. 0x8100 and 0xFFFF have low bytes 0x00 and 0xFF, both valid rows
    // without arguments, so masking the number instead of checking its range would let them
    // through.
    const row rows[] = {
        {{0x0019, 1, 2, 3, 4, 5, 6}, "no bit 15"},
        {{0x8100}, "number above 255"},
        {{0xFFFF}, "number above 255"},
        {{0x8019, 1, 2, 3, 4, 5}, "five arguments where six are expected"},
        {{0x8022, 7}, "an argument for an argument-less command"},
        {{0x8006}, "no argument where one is expected"},
        {{0x8031, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "more than eight arguments"},
        {{}, "no words"},
    };
    for (const row& r : rows) {
        EXPECT_FALSE(tvl::dispatch_sound_command(e.registry, r.words)) << r.why;
    }
    for (std::uint8_t id : {4, 6, 7, 9}) EXPECT_EQ(e.registry.find(id).size(), 0u);
    EXPECT_TRUE(e.wakes.empty());
}

TEST(dispatch_sound_command, drops_commands_while_no_engine_runs) {
    command_buffer_registry registry;
    bool woken = false;
    registry.set_wake([&](std::uint8_t) { woken = true; });
    EXPECT_FALSE(send(registry, {0x8003}));
    EXPECT_FALSE(woken);
    // A direct lookup throws for an absent buffer, while the dispatch above reports the same state
    // by returning false. The id must appear as a decimal digit, not as a raw character.
    try {
        registry.find(7);
        FAIL() << "no buffer exists";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Attempted to find command buffer for unregistered handler ID: 7");
    }
}

TEST(command_buffer, a_full_ring_loses_its_oldest_record) {
    command_buffer buffer(6);
    // The ring holds 32 records, so the 33rd push (command 32) displaces command 0 and leaves 1 to
    // 32 in order.
    for (int i = 0; i < 33; ++i) {
        command_record r;
        r.command = static_cast<std::uint8_t>(i);
        buffer.push(r);
    }
    EXPECT_EQ(buffer.size(), 32u);
    command_record r;
    for (int expected = 1; expected <= 32; ++expected) {
        ASSERT_TRUE(buffer.pop(r));
        EXPECT_EQ(r.command, expected);
    }
    EXPECT_FALSE(buffer.pop(r));
}

TEST(command_buffer_registry, freeing_the_buffers_leaves_senders_nothing_to_reach) {
    engine_registry e;
    EXPECT_EQ(e.registry.buffer_count(), 4u);
    e.registry.free_buffers();
    EXPECT_EQ(e.registry.buffer_count(), 0u);
    EXPECT_FALSE(send(e.registry, {0x8003}));
    // The wake callback is still installed after the buffers go, so this shows that a refused
    // command does not call it.
    EXPECT_TRUE(e.wakes.empty());
}

}  // namespace
