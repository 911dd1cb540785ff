// The simulation thread's link work of the second game: this cabinet's
// state out through the status exchange, other stations' states in through
// their ring into the station records, and the claim numbers.
#include "games/vennix/link/link_period.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/link/link_bytes.h"
#include "runtime/link/station_claim.h"

namespace tvl {
namespace {

// Passes station states between two cabinets in memory, with no network in between. A status
// exchange turns the sender's own record and values into an outgoing message, delivery puts its
// bytes into the receiver's station_states ring, and the link steps move them from there into the
// record of the sending station. Every call gets its time in milliseconds from the test, so clock
// differences and timeouts are exact. Other tests call the decoding directly, or look at what a
// cabinet writes into its own record.
struct cabinet {
    cabinet() { start_vennix_link_session(*link); }
    std::unique_ptr<vennix_link> link = std::make_unique<vennix_link>();
    station_claim claim;
};

// Taking the message empties the outgoing place, so each call returns only what its own exchange
// wrote. An empty result means that the exchange sent nothing.
std::vector<std::uint8_t> sent_state(cabinet& from, const own_station_values& own, std::int64_t now) {
    exchange_vennix_cabinet_status(*from.link, own, now);
    const auto m = from.link->outgoing.take();
    return {m.begin(), m.end()};
}

TEST(link_period, a_stations_state_reaches_the_other_cabinets_record) {
    cabinet a, b;
    vennix_station_status& own = a.link->own_record();
    own.entered_code = 4321;
    own.flags = 0x0422;
    own.race_start_ticks = 123456789;
    // Only the second finish word is set; the first stays untouched, so the check further down can
    // show that an unset word arrives as empty_finish and not as zero.
    own.finish_words[1] = 0x1234'5678;
    own.best_race_time = 61000;
    own.best_lap_word = 0xABCD;
    own.end_flag = 1;
    own.claimed_station = 6;
    own.requested_station = 4;
    own.tie_break = 99;
    own.chosen_track = 3;
    own.leaving = 1;
    own_station_values values;
    values.game_state = 6;
    // This number becomes the sender's station in the message and so selects the record on the
    // other side. It is separate from the claimed_station set above, which travels as plain data.
    values.own_station = 6;
    const auto message = sent_state(a, values, 70000);
    ASSERT_EQ(message.size(), 244u);
    // The header holds the type at byte 16, the sub-kind at 17 and the sending station at 18. Type
    // 26 with sub-kind 0 is what routes the message to the station_states ring.
    EXPECT_EQ(message[16], 26);
    EXPECT_EQ(message[17], 0);
    EXPECT_EQ(message[18], 6);
    EXPECT_EQ(load_le<std::uint16_t>(&message[20]), 6) << "the game state opens the block";

    ASSERT_TRUE(deliver_vennix_message(*b.link, message));
    // Delivery has only queued the message; this step decodes it. It runs at 70010, 10 ms after
    // the sender's time.
    run_vennix_link_steps(*b.link, b.claim, 70010);
    // With the slot table in its starting order station 6 has slot 6, so the station number serves
    // as the index.
    const vennix_station_status& r = b.link->station_records()[6];
    EXPECT_EQ(r.present.load(), 1u);
    EXPECT_EQ(r.game_state.load(), 6);
    EXPECT_EQ(r.entered_code.load(), 4321u);
    EXPECT_EQ(r.flags.load(), 0x0422);
    EXPECT_EQ(r.race_start_ticks.load(), 123456789);
    EXPECT_EQ(r.finish_words[0].load(), vennix_station_status::empty_finish);
    EXPECT_EQ(r.finish_words[1].load(), 0x1234'5678u);
    EXPECT_EQ(r.best_race_time.load(), 61000u);
    EXPECT_EQ(r.best_lap_word.load(), 0xABCDu);
    EXPECT_EQ(r.end_flag.load(), 1);
    EXPECT_EQ(r.claimed_station.load(), 6);
    EXPECT_EQ(r.requested_station.load(), 4);
    EXPECT_EQ(r.tie_break.load(), 99);
    EXPECT_EQ(r.chosen_track.load(), 3);
    EXPECT_EQ(r.leaving.load(), 1);
    // The offset is the sender's time less the receiver's: 70000 - 70010 = -10.
    EXPECT_EQ(r.clock_offset, -10);
    EXPECT_TRUE(b.link->station_states.empty());
}

// The selection screens show other stations' win counts: each count,
// the largest too, arrives whole in the peer's record, and a station that
// reports none clears what its record held.
TEST(link_period, a_stations_win_count_reaches_the_other_cabinets_record) {
    cabinet a, b;
    own_station_values values;
    values.game_state = 4;
    values.own_station = 3;
    std::int64_t now = 70000;
    // Zero comes last, after 65535, so it has a stored count to clear. A message that left out a
    // zero count would leave 65535 in the record.
    for (const std::uint16_t wins : {std::uint16_t{1}, std::uint16_t{0x1234}, std::uint16_t{65535}, std::uint16_t{0}}) {
        a.link->own_record().wins = wins;
        const auto message = sent_state(a, values, now);
        ASSERT_FALSE(message.empty()) << "a changed count is sent at once";
        ASSERT_TRUE(deliver_vennix_message(*b.link, message));
        run_vennix_link_steps(*b.link, b.claim, now + 10);
        EXPECT_EQ(b.link->station_records()[3].wins.load(), wins);
        EXPECT_EQ(b.link->station_records()[3].game_state.load(), 4) << "the count leaves the fields before it alone";
        // Time moves on by only 100 ms, so each message must be sent because the count changed.
        now += 100;
    }
}

// The race labels and the start roster name other stations' players: the
// name reaches their record whole, a full 13 bytes with no terminator too,
// and the handling choice as its mark.
TEST(link_period, a_stations_player_name_and_mark_reach_the_other_cabinets_record) {
    // The rows are a short name, one that fills all 13 bytes, and an empty one; each has its own
    // handling value, which must arrive unchanged as the mark.
    const struct {
        std::string_view name;
        std::uint8_t handling;
        std::uint8_t mark;
    } rows[] = {{"ZOE", 2, 2}, {"ABCDEFGHIJKLM", 1, 1}, {"", 0, 0}};
    for (const auto& row : rows) {
        cabinet a, b;
        // The name is cleared first because the copy writes only the characters given; the rest
        // must be zero for the padding check below.
        a.link->own_name = {};
        std::copy(row.name.begin(), row.name.end(), a.link->own_name.begin());
        a.link->own_record().handling = row.handling;
        own_station_values values;
        values.own_station = 2;
        ASSERT_TRUE(deliver_vennix_message(*b.link, sent_state(a, values, 70000)));
        run_vennix_link_steps(*b.link, b.claim, 70010);
        const vennix_station_status& r = b.link->station_records()[2];
        std::string name;
        // All 13 bytes are read, zeros included, because no terminator can be counted on. "ZOE"
        // must therefore arrive as three letters and ten zeros.
        for (const auto& c : r.name) name.push_back(c.load());
        EXPECT_EQ(name, std::string(row.name) + std::string(13 - row.name.size(), '\0'));
        EXPECT_EQ(r.mark.load(), row.mark) << row.name;
    }
    // A peer's mark byte beyond the marks keeps its low two bits.
    std::array<std::uint8_t, vennix_message::state_block_size> block{};
    // 0xFE is 1111'1110 in binary; its low two bits are 10, which gives mark 2.
    block[vennix_message::block::mark_at] = 0xFE;
    vennix_station_status r;
    // The block is decoded directly here, without a message, ring or slot lookup.
    read_station_block(const_station_block(block), r);
    EXPECT_EQ(r.mark.load(), 2);
}

TEST(link_period, station_states_that_cannot_be_taken_change_no_record) {
    cabinet a;
    own_station_values values;
    values.game_state = 4;
    values.own_station = 3;
    // Each bad message below is this good one with a single change, so a refusal can only come
    // from that change.
    const auto good = sent_state(a, values, 70000);
    auto other_class = good;
    other_class[16] = 24;
    // One byte under the full 244: even a slightly short message is refused whole instead of being
    // read in part.
    auto short_one = std::vector<std::uint8_t>(good.begin(), good.end() - 1);
    auto from_9 = good;
    // Byte 18 is the sender's station. The slot table covers stations 0 to 7, so 9 has no record
    // to go to.
    from_9[18] = 9;
    const struct {
        const char* what;
        std::vector<std::uint8_t> message;
        std::uint8_t own_slot_station;
    } cases[] = {
        {"another class", other_class, 0},
        {"too short", short_one, 0},
        {"a station without a slot", from_9, 0},
        {"this cabinet's own", good, 3},
    };
    for (const auto& c : cases) {
        cabinet b;
        // The station that maps to slot 0 is this cabinet.
        b.link->slots.slot_of_station[0] = 3;
        // For station 3 this completes a swap: station 0 gets slot 3 and station 3 gets slot 0, so
        // the message counts as this cabinet's own. For station 0 it undoes the line above and
        // leaves the starting order.
        b.link->slots.slot_of_station[c.own_slot_station] = 0;
        // The function is called directly because its result tells whether the state was taken.
        EXPECT_FALSE(take_station_state(*b.link, c.message, 70010)) << c.what;
        // The message carries game state 4 and fresh records hold 0, so a write to any slot would
        // show here.
        for (const auto& r : b.link->station_records()) EXPECT_EQ(r.game_state.load(), 0) << c.what;
    }
}

TEST(link_period, a_silent_station_stops_being_present) {
    cabinet a, b;
    own_station_values values;
    values.own_station = 2;
    // This is the only state station 2 ever sends; everything after it is silence.
    deliver_vennix_message(*b.link, sent_state(a, values, 70000));
    exchange_vennix_cabinet_status(*b.link, {}, 70000);
    run_vennix_link_steps(*b.link, b.claim, 70000);
    // Without this the final check could pass on a station that had never been present.
    ASSERT_EQ(b.link->station_records()[2].present.load(), 1u);
    // The countdown runs out 8000 ms after the last state.
    for (std::int64_t t = 70004; t <= 78000; t += 4) {
        // The receiver goes on with its own 4 ms periods, from 70004 up to and including 78000,
        // which makes 2000 steps with no message from station 2.
        exchange_vennix_cabinet_status(*b.link, {}, t);
        run_vennix_link_steps(*b.link, b.claim, t);
    }
    EXPECT_EQ(b.link->station_records()[2].present.load(), 0u);
}

TEST(link_period, the_claim_numbers_go_into_this_cabinets_record) {
    cabinet b;
    b.claim.reset(70000);
    b.claim.claimed_station_number = 5;
    b.claim.requested_station_number = 1;
    // Only 4 ms have passed since the reset, well before a first negotiation pass can come, so the
    // numbers copied are the ones set above.
    run_vennix_link_steps(*b.link, b.claim, 70004);
    EXPECT_EQ(b.link->own_record().claimed_station.load(), 5);
    EXPECT_EQ(b.link->own_record().requested_station.load(), 1);
}

// In states 7 and 14 a station other than 0 keeps reporting its earlier timer while start and
// duration each stay within 1000 ms of it. A start moved by exactly 1000 is held and one moved by
// 1001 is not. A duration going from 5000 to 6001 refreshes the start too, although 400 alone
// would have been held.
TEST(link_period, while_counting_down_a_numbered_station_holds_its_reported_timer) {
    const struct {
        std::uint16_t state;
        std::uint8_t own_station;
        std::int64_t start, duration;
        std::int64_t reported_start;
    } cases[] = {
        {14, 3, 1000, 5000, 0},     // within 1000 ms: held
        {14, 3, 1001, 5000, 1001},  // moved further: refreshed
        {7, 3, 500, 5000, 0},
        {14, 0, 500, 5000, 500},    // station 0 always reports the live values
        {8, 3, 500, 5000, 500},
        {14, 3, 400, 6001, 400},    // the duration moved: both refreshed
    };
    for (const auto& c : cases) {
        cabinet a;
        own_station_values first;
        first.game_state = c.state;
        first.own_station = c.own_station;
        first.timer_start_ms = 0;
        first.timer_duration_ms = 5000;
        // The first exchange reports start 0 and duration 5000, the values the second exchange is
        // measured against.
        exchange_vennix_cabinet_status(*a.link, first, 70000);
        // Copying keeps the state and station the same, so only the timer differs between the two
        // exchanges.
        own_station_values later = first;
        later.timer_start_ms = c.start;
        later.timer_duration_ms = c.duration;
        exchange_vennix_cabinet_status(*a.link, later, 70004);
        EXPECT_EQ(a.link->reported_timer_start_ms, c.reported_start) << c.state << " " << c.start;
        // The same start must stand in the block of the cabinet's own record, not just in the
        // remembered field.
        EXPECT_EQ(load_le<std::int64_t>(a.link->own_record().block.data() + vennix_message::block::timer_start_at),
                  c.reported_start);
    }
}

}  // namespace
}  // namespace tvl
