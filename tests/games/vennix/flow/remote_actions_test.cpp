// World-object actions between cabinets: the received ones checked and
// queued, and the bytes of the one this cabinet sends.
#include "games/vennix/flow/remote_actions.h"

#include <gtest/gtest.h>

#include <vector>

#include "games/vennix/flow/vennix_flow_rig.h"
#include "games/vennix/flow/vennix_frame.h"
#include "games/vennix/link/vennix_link.h"

namespace tvl {
namespace {

// The defaults describe an action that the reader accepts, so a test names just the field it wants
// to change. Object 300 and target 12 differ from each other and from kind 4, so a mixed-up offset
// shows in the decoded result.
struct action_fields {
    std::uint8_t type = 26;
    std::uint8_t station = 2;
    std::uint64_t due = 5000;
    std::uint8_t kind = 4;
    std::uint16_t dob = 300;
    std::uint16_t target = 12;
    std::uint32_t parameter = 0;
    std::size_t size = 44;
};

// A dob action as the Part lays it out, written byte by byte here.
std::vector<std::uint8_t> action_message(const action_fields& f) {
    std::vector<std::uint8_t> m(f.size, 0);
    auto put = [&](std::size_t at, std::uint64_t v, int bytes) {
        // Values go in lowest byte first: 300 (0x012C) at offset 34 becomes 0x2C, then 0x01. Bytes
        // beyond the end are dropped, so a message of size 43 loses just the last byte of its
        // parameter and can still be built.
        for (int i = 0; i < bytes; ++i)
            if (at + static_cast<std::size_t>(i) < m.size()) m[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(16, f.type, 1);
    // Together with type 26 in byte 16 this makes the id 0x031A, or 794, when read lowest byte
    // first.
    put(17, 3, 1);
    put(19, f.station, 1);
    put(24, f.due, 8);
    put(32, f.kind, 1);
    put(34, f.dob, 2);
    put(36, f.target, 2);
    put(40, f.parameter, 4);
    return m;
}

TEST(remote_actions, only_well_formed_actions_of_ready_stations_are_queued) {
    slot_order slots;
    const dob_clock_reading clock{true, 7000, 7004};
    // Bit n stands for slot n. With the default slot order station 2 sits in slot 2, so its bit is
    // set, while slots 0 and 3 are refused.
    const std::uint32_t ready = 0b0000'0110;  // slots 1 and 2
    const struct {
        const char* what;
        action_fields fields;
        bool queued;
    } cases[] = {
        {"a valid action", {}, true},
        {"another class", {.type = 25}, false},
        {"too short", {.size = 43}, false},
        {"a slot outside the ready mask", {.station = 3}, false},
        {"this cabinet's slot, not ready", {.station = 0}, false},
        {"a station without a slot", {.station = 8}, false},
        {"kind 8 is the last", {.kind = 8}, true},
        {"kind 9", {.kind = 9}, false},
        {"object 767", {.dob = 767}, true},
        {"object 768", {.dob = 768}, false},
    };
    for (const auto& c : cases) {
        const auto action = read_remote_dob_action(action_message(c.fields), slots, ready, clock);
        EXPECT_EQ(action.has_value(), c.queued) << c.what;
    }
    // The accepted message is decoded again to check its values, with a parameter other than the
    // default zero so that a field left unread would fail.
    const auto a = read_remote_dob_action(action_message({.parameter = 99}), slots, ready, clock);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->source_slot, 2);
    EXPECT_EQ(a->dob_index, 300);
    EXPECT_EQ(a->kind, 4);
    EXPECT_EQ(a->target, 12);
    EXPECT_EQ(a->parameter, 99u);
}

TEST(remote_actions, the_due_time_follows_the_programs_formula) {
    slot_order slots;
    const struct {
        dob_clock_reading clock;
        std::uint64_t sent;
        std::int64_t due;
    } cases[] = {
        {{true, 7000, 7004}, 5000, 2000 + 7004},
        {{false, 7000, 7004}, 5000, 2000},  // relative until the clock starts
        {{true, 100, 104}, 5000, -4900 + 104},
        // A peer's value near the top of the range wraps instead of overflowing.
        {{true, 0, 1}, 0x8000'0000'0000'0000u, static_cast<std::int64_t>(0x8000'0000'0000'0001u)},
    };
    for (const auto& c : cases) {
        // The mask of all ones makes every slot ready, so the clock and the sent time alone decide
        // the outcome.
        const auto a = read_remote_dob_action(action_message({.due = c.sent}), slots, ~0u, c.clock);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->due_ticks, c.due) << c.sent;
    }
}

TEST(remote_actions, the_frame_queues_them_and_drops_what_finds_no_free_node) {
    test::vennix_flow_rig rig;
    rig.parts.ready = 0b100;
    rig.parts.clock = {true, 10, 20};
    ASSERT_TRUE(deliver_vennix_message(*rig.link, action_message({.kind = 1})));
    // Delivery accepts kind 12 as well; the range check comes later, in the frame, which removes
    // the message without queuing it.
    ASSERT_TRUE(deliver_vennix_message(*rig.link, action_message({.kind = 12})));
    vennix_frame(rig.flow);
    ASSERT_EQ(rig.parts.queued.size(), 1u);
    EXPECT_EQ(rig.parts.queued[0].kind, 1);
    EXPECT_TRUE(rig.link->remote_actions.empty());

    // This action is valid, so the full queue is the sole reason that the count stays at 1.
    rig.parts.queue_full = true;
    ASSERT_TRUE(deliver_vennix_message(*rig.link, action_message({})));
    vennix_frame(rig.flow);
    EXPECT_EQ(rig.parts.queued.size(), 1u);
    EXPECT_TRUE(rig.link->remote_actions.empty()) << "dropped, not kept for later";
}

TEST(remote_actions, the_action_this_cabinet_sends_has_the_parts_layout) {
    test::vennix_flow_rig rig;
    // Slot 0 is this cabinet's own, and a station number other than 0 proves that byte 19 carries
    // the station and not the slot.
    rig.link->slots.station_of_slot[0] = 5;
    send_dob_action(rig.flow, {0x0102030405060708, 7, 0x2AB, 0x1CD});
    ASSERT_TRUE(rig.link->outgoing.waiting());
    const auto m = rig.link->outgoing.take();
    std::vector<std::uint8_t> expected(44, 0);
    expected[16] = 0x1A;  // id 794
    expected[17] = 0x03;
    expected[19] = 5;
    // The lowest byte comes first: offset 24 holds 8 and offset 31 holds 1. Eight different bytes
    // expose any wrong order.
    for (int i = 0; i < 8; ++i) expected[24 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(8 - i);
    expected[32] = 7;
    expected[34] = 0xAB;
    expected[35] = 0x02;
    expected[36] = 0xCD;
    expected[37] = 0x01;
    // Comparing the whole message also checks its length of 44 and that the bytes not set above,
    // the parameter at 40 to 43 among them, are zero.
    EXPECT_EQ(std::vector<std::uint8_t>(m.begin(), m.end()), expected);
}

}  // namespace
}  // namespace tvl
