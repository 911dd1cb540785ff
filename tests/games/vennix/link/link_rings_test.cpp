// The second game's message rings and their delivery: copies with their
// length, full rings, routing by sub-kind.
#include "games/vennix/link/vennix_link.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "games/vennix/link/vennix_messages.h"

namespace tvl {
namespace {

// Checks the link's in-memory message handling: a ring that keeps copies in order, an outgoing
// place that holds one message, the routing of delivered messages by type and sub-kind, and the
// lookup from station to slot. Messages go in through push, write or delivery and come out through
// drain or take, which also empty their source. Most checks depend on that emptying, since a
// leftover message would show up in the next one.
std::vector<std::uint8_t> message_of(std::uint8_t type, std::uint8_t sub_kind, std::size_t size = 64) {
    std::vector<std::uint8_t> m(size, 0);
    // The size must be at least 18, because these two writes are not checked against it.
    m[16] = type;
    m[17] = sub_kind;
    return m;
}

std::vector<std::vector<std::uint8_t>> drained(link_message_ring& ring) {
    std::vector<std::vector<std::uint8_t>> out;
    // Each entry is copied out of the span, so the result stays valid after the ring has moved on.
    ring.drain([&](std::span<const std::uint8_t> m) { out.emplace_back(m.begin(), m.end()); });
    return out;
}

TEST(link_message_ring, entries_keep_their_bytes_and_length_until_taken) {
    auto ring = std::make_unique<link_message_ring>();
    std::vector<std::uint8_t> a(20, 7), b(256, 9);
    ASSERT_TRUE(ring->push(a));
    ASSERT_TRUE(ring->push(b));
    a.assign(20, 0);  // the ring holds a copy
    // Messages come out in the order they went in, each with its own length: 20 bytes and then
    // 256, the largest an entry holds.
    EXPECT_EQ(drained(*ring), (std::vector<std::vector<std::uint8_t>>{std::vector<std::uint8_t>(20, 7), b}));
    EXPECT_TRUE(ring->empty());
    EXPECT_FALSE(ring->push(std::vector<std::uint8_t>(257, 1))) << "longer than an entry";
    EXPECT_TRUE(ring->empty());
}

TEST(link_message_ring, a_full_ring_refuses_the_256th_message) {
    auto ring = std::make_unique<link_message_ring>();
    // Each message carries its own number, 0 to 254, so the last one taken shows that the refused
    // 255 left no trace.
    for (int i = 0; i < 255; ++i) ASSERT_TRUE(ring->push(std::vector<std::uint8_t>(1, static_cast<std::uint8_t>(i))));
    EXPECT_FALSE(ring->push(std::vector<std::uint8_t>(1, 255)));
    const auto taken = drained(*ring);
    ASSERT_EQ(taken.size(), 255u);
    EXPECT_EQ(taken.back()[0], 254);
    // The indices wrap: the ring takes messages again.
    EXPECT_TRUE(ring->push(std::vector<std::uint8_t>(1, 1)));
    EXPECT_EQ(drained(*ring).size(), 1u);
}

TEST(vennix_link, delivery_puts_each_message_into_the_ring_of_its_kind) {
    auto link = std::make_unique<vennix_link>();
    start_vennix_link_session(*link);
    const struct {
        std::uint8_t type, sub_kind;
        // A pointer to member lets each row name its expected ring, which is then looked up on the
        // link under test.
        link_message_ring vennix_link::*ring;
    } cases[] = {
        {26, 4, &vennix_link::remote_records}, {26, 8, &vennix_link::remote_records},
        {26, 3, &vennix_link::remote_actions}, {26, 0, &vennix_link::station_states},
        {26, 2, &vennix_link::discarded},      {26, 9, &vennix_link::discarded},
        {24, 4, &vennix_link::discarded},      {25, 0, &vennix_link::discarded},
    };
    // For type 26, sub-kinds 4 and 8 go to the records, 3 to the actions and 0 to the station
    // states. Other sub-kinds and other types land in discarded, and delivery still returns true
    // for them.
    for (const auto& c : cases) {
        ASSERT_TRUE(deliver_vennix_message(*link, message_of(c.type, c.sub_kind)));
        for (link_message_ring vennix_link::*r : {&vennix_link::remote_records, &vennix_link::remote_actions,
                                                  &vennix_link::station_states, &vennix_link::discarded}) {
            // All four rings are checked, so a message put into a second ring as well would fail.
            EXPECT_EQ(((*link).*r).empty(), r != c.ring) << int(c.type) << "/" << int(c.sub_kind);
        }
        // The link is shared by all rows, so the ring must be emptied or the next row would find
        // it filled.
        drained((*link).*c.ring);
    }
    // Too short to carry a kind: discarded.
    ASSERT_TRUE(deliver_vennix_message(*link, std::vector<std::uint8_t>(10, 26)));
    // Every byte is 26, yet ten bytes end before the type at byte 16, so the value must not count
    // as a type.
    EXPECT_EQ(drained(link->discarded).size(), 1u);
}

TEST(vennix_link, the_outgoing_message_is_replaced_by_the_next_and_taken_once) {
    link_outgoing_message out;
    EXPECT_FALSE(out.waiting());
    ASSERT_TRUE(out.write(std::vector<std::uint8_t>(44, 3)));
    ASSERT_TRUE(out.write(std::vector<std::uint8_t>(10, 4)));
    // A message over the capacity is refused and leaves the waiting one alone: the take below
    // still returns the ten bytes of 4, with nothing left of the longer first message.
    EXPECT_FALSE(out.write(std::vector<std::uint8_t>(link_outgoing_message::capacity + 1, 5)));
    const auto m = out.take();
    EXPECT_EQ(std::vector<std::uint8_t>(m.begin(), m.end()), std::vector<std::uint8_t>(10, 4));
    EXPECT_FALSE(out.waiting());
    EXPECT_TRUE(out.take().empty());
}

TEST(vennix_link, the_slot_order_maps_stations_below_8_only) {
    slot_order order;
    order.slot_of_station[3] = 6;
    EXPECT_EQ(order.slot_of(3), 6);
    EXPECT_EQ(order.slot_of(8), slot_order::none);
    EXPECT_EQ(order.slot_of(255), slot_order::none);
    order.slot_of_station[4] = 9;  // a damaged table entry has no slot either
    // Slot 9 lies outside the eight slots, so the stored value is checked as well as the station
    // number.
    EXPECT_EQ(order.slot_of(4), slot_order::none);
    order.reset();
    // The reset brings back the starting order, in which each station has the slot of its own
    // number.
    EXPECT_EQ(order.slot_of(3), 3);
}

}  // namespace
}  // namespace tvl
