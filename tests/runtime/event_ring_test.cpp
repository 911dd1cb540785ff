/*
 * Checks the bounded queues that carry sound calls and status words, along with the packing of a
 * call and the global pointer to the rings in use. Pushing into a full ring discards the oldest
 * entry, take() returns nothing once the ring is empty, and draining the statuses hands them to a
 * callback in order.
 */
#include "runtime/event_ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace tvl {
namespace {

// Empties the ring as it reads, so a test checks size() before calling it.
std::vector<std::uint32_t> drain(sound_status_ring& ring) {
    std::vector<std::uint32_t> out;
    while (auto w = ring.take()) out.push_back(*w);
    return out;
}

TEST(event_ring, a_full_ring_keeps_the_newest_entries_oldest_first) {
    event_ring ring;
    // 300 pushes into 256 places lose the first 44, so the oldest entry left is 45 with tail 450.
    for (std::uint32_t i = 1; i <= 300; ++i) ring.push(i, i * 10);
    EXPECT_EQ(ring.size(), 256u);
    const auto first = ring.take();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->words, 45u);
    EXPECT_EQ(first->tail, 450u);
    std::uint64_t expected = 46;
    while (auto entry = ring.take()) EXPECT_EQ(entry->words, expected++);
    EXPECT_EQ(expected, 301u);
    EXPECT_FALSE(ring.take());
}

TEST(event_ring, a_full_status_ring_drops_its_oldest_word) {
    sound_status_ring ring;
    for (std::uint32_t i = 0; i < 33; ++i) ring.push(i);
    EXPECT_EQ(ring.size(), 32u);
    const auto words = drain(ring);
    ASSERT_EQ(words.size(), 32u);
    EXPECT_EQ(words.front(), 1u);
    EXPECT_EQ(words.back(), 32u);
}

TEST(event_ring, a_clear_keeps_only_what_is_pushed_after_it) {
    sound_status_ring ring;
    for (std::uint32_t i = 0; i < 40; ++i) ring.push(i);  // wrapped
    // Clearing after a wrap, so leftover words or a stale position would show up in the drain
    // below.
    ring.clear();
    EXPECT_EQ(ring.size(), 0u);
    ring.push(100);
    ring.push(101);
    EXPECT_EQ(drain(ring), (std::vector<std::uint32_t>{100, 101}));
}

TEST(event_ring, a_ring_without_room_takes_nothing) {
    // With capacity 0, wrapping an index by the capacity would divide by zero.
    locked_ring<int> ring(0);
    ring.push(1);
    EXPECT_EQ(ring.size(), 0u);
    EXPECT_FALSE(ring.take());
    ring.clear();
}

TEST(event_ring, sound_calls_pack_code_arguments_and_count) {
    const sound_call_entry e = make_sound_call_entry(0x5516, 0x1111, 0x2222, 0x3333, 0x4444, 4);
    // The code takes the low 16 bits and the first three arguments follow upwards; the tail holds
    // the fourth, with the count from bit 16.
    EXPECT_EQ(e.words, 0x3333'2222'1111'5516ull);
    EXPECT_EQ(e.tail, 0x0004'4444u);
}

TEST(event_ring, status_words_reach_the_callback_or_are_dropped) {
    sound_call_rings rings;
    rings.statuses.push(7);
    rings.drain_statuses();  // no callback: dropped
    EXPECT_EQ(rings.statuses.size(), 0u);
    std::vector<std::uint32_t> seen;
    rings.set_status_callback([&](std::uint32_t w) { seen.push_back(w); });
    rings.statuses.push(8);
    rings.statuses.push(9);
    rings.drain_statuses();
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{8, 9}));
}

TEST(event_ring, the_active_rings_are_published_by_their_owner) {
    EXPECT_EQ(active_sound_rings(), nullptr);
    {
        sound_call_rings rings;
        set_active_sound_rings(&rings);
        EXPECT_EQ(active_sound_rings(), &rings);
        // The pointer must be cleared while the rings still exist, or it would dangle after this
        // block.
        set_active_sound_rings(nullptr);
    }
    EXPECT_EQ(active_sound_rings(), nullptr);
}

}  // namespace
}  // namespace tvl
