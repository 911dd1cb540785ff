/*
 * Feeds commands to the link and checks what they leave in the station table, the race globals and
 * the frames sent. The first tests call the parser, the tag bounds and the shape check directly;
 * the others build a rig, whose constructor clears the race state and runs the session start. From
 * there a test sets the game mode and the clock, then calls `command_from`, which puts the slot
 * pair first, sends the command and drains the queue so its handler has run on return. The mode
 * and time must be set before the command, since handlers act on both.
 */
#include <gtest/gtest.h>

#include <limits>

#include "games/ostrel/link/link_rig.h"

namespace tvl {
namespace {

using test::link_rig;

// A received command frame with the given pairs (count as announced).
test::frame_bytes command_frame(std::uint32_t command, const std::vector<link_pair>& pairs, std::uint32_t count) {
    // The announced count is written over the built one, so a frame can hold more pairs than it
    // admits to: 16 pairs with a count of 15 is a frame the parser must still take.
    test::frame_bytes f{};
    link_chain b = build_link_command(command, pairs);
    std::copy(b->data.begin(), b->data.end(), f.begin());
    store_le(f.data() + link::frame_header_size + command_message::count_at, count);
    return f;
}

TEST(LinkCommands, TimeLeftBounds) {
    struct row {
        std::int32_t value;
        std::int32_t result;
    };
    // Both ends are inclusive: -2000 and 20000 pass, one step beyond either is refused. The
    // negative times travel as wrapped 32-bit words, -2001 as 0xFFFFF82F, so the bound has to be
    // checked on the signed reading.
    for (const row r : {row{-2001, -2}, row{-2000, 0}, row{0, 0}, row{20000, 0}, row{20001, -2}}) {
        link_command_pairs p;
        const auto f = command_frame(261, {{1, 0}, {15, static_cast<std::uint32_t>(r.value)}}, 2);
        EXPECT_EQ(parse_link_command(link_frame_view(f), p), r.result) << r.value;
        // A refused time must not stay behind in the parsed pairs, where a caller that ignored the
        // result could use it; the value reads 0 instead.
        EXPECT_EQ(p.pairs[1].value, r.result == 0 ? static_cast<std::uint32_t>(r.value) : 0u) << r.value;
    }
}

TEST(LinkCommands, TagBounds) {
    struct row {
        std::uint32_t tag;
        std::uint32_t value;
        bool ok;
    };
    // Rows come mostly in twos, the largest value a tag takes and the next one up, such as 7 and 8
    // for tag 1. Tags 0 and 23 are refused even with value 0, so it is the tag itself that fails
    // there, while tag 5 takes a full 32-bit word.
    for (const row r : {row{0, 0, false}, row{23, 0, false}, row{1, 7, true}, row{1, 8, false}, row{2, 6, true},
                        row{2, 7, false}, row{4, 11, true}, row{4, 12, false}, row{5, 0xFFFFFFFF, true},
                        row{8, 24'000'000, true}, row{8, 24'000'001, false}, row{20, 5, true}, row{20, 6, false},
                        row{22, 99, true}, row{22, 100, false}})
        EXPECT_EQ(link_tag_value_ok(r.tag, r.value), r.ok) << r.tag << " " << r.value;
}

TEST(LinkCommands, FifteenPairsParseSixteenAreRefused) {
    // The same 16 pairs are in both frames, each of them valid alone, so the announced count is
    // what separates success from -2.
    std::vector<link_pair> pairs(16, link_pair{5, 1});
    link_command_pairs p;
    EXPECT_EQ(parse_link_command(link_frame_view(command_frame(264, pairs, 15)), p), 0);
    EXPECT_EQ(p.count, 15u);
    link_command_pairs q;
    EXPECT_EQ(parse_link_command(link_frame_view(command_frame(264, pairs, 16)), q), -2);
    // The frame had tag 5 in its first pair; tag 0 here shows that a refused count leaves no pair
    // for a handler to pick up.
    EXPECT_EQ(q.pairs[0].tag, 0u);
}

TEST(LinkCommands, MoreThan24PairsAreNotSent) {
    link_rig rig;
    rig.sent.clear();
    rig.stations().send_link_command(264, std::vector<link_pair>(24, link_pair{5, 0}));
    // `sent` holds each frame the tap saw, not just commands. What matters is that the count stays
    // at 2 after the call with 25 pairs. The sending limit of 24 lies above the 15 pairs the
    // parser accepts, so the two limits must not be taken for one.
    EXPECT_EQ(rig.sent.size(), 2u);
    rig.stations().send_link_command(264, std::vector<link_pair>(25, link_pair{5, 0}));
    EXPECT_EQ(rig.sent.size(), 2u);
}

TEST(LinkCommands, HandlersReadOnlyThePairsTheirSendersWrite) {
    struct row {
        const char* what;
        std::uint32_t command;
        std::vector<link_pair> pairs;
        bool fits;
    };
    // The shape is the order of tags as well as their number. For 259 the fifth pair is required
    // and the sixth optional; a row with enough pairs still fails if one position holds another
    // tag, as with tag 2 where tag 4 belongs.
    const row rows[] = {
        {"259 with six pairs", 259, {{1, 0}, {4, 3}, {5, 0}, {17, 1}, {21, 2}, {22, 3}}, true},
        {"259 without option c", 259, {{1, 0}, {4, 3}, {5, 0}, {17, 1}, {21, 2}}, true},
        {"259 with four pairs", 259, {{1, 0}, {4, 3}, {5, 0}, {17, 1}}, false},
        {"259 with a track for a car", 259, {{1, 0}, {2, 3}, {5, 0}, {17, 1}, {21, 2}}, false},
        {"266 finish report", 266, {{1, 0}, {16, 2}, {8, 65000}, {11, 0}}, true},
        {"266 race end", 266, {{1, 0}, {16, 0}, {8, 0}, {9, 1}}, true},
        {"266 with a slot for a player", 266, {{1, 0}, {1, 2}, {8, 0}, {9, 1}}, false},
        {"267 without interval", 267, {{1, 0}, {20, 3}}, true},
        {"267 without state", 267, {{1, 0}}, false},
        {"275 short", 275, {{1, 0}, {2, 1}, {6, 3}, {5, 0}, {13, 0}}, false},
        {"264 is read by nobody", 264, {{1, 0}}, false},
    };
    // The pairs are placed straight into the parsed form, so neither the parser nor the tag bounds
    // can refuse a row before the shape check sees it.
    for (const row& r : rows) {
        link_command_pairs p;
        p.command = r.command;
        p.count = static_cast<std::uint32_t>(r.pairs.size());
        std::copy(r.pairs.begin(), r.pairs.end(), p.pairs.begin());
        EXPECT_EQ(link_command_fits_shape(p), r.fits) << r.what;
    }
}

TEST(LinkStations, StatusRefreshesAndSetsTheState) {
    link_rig rig;
    rig.at(200'000);
    rig.command_from(3, 267, {{20, 3}});
    EXPECT_EQ(rig.stations().stations[3].state, 3u);
    EXPECT_EQ(rig.stations().stations[3].last_heard, 200'000);
    EXPECT_TRUE(rig.stations().link_heard_mask.load() & (1u << 3));
    rig.at(201'000);
    rig.command_from(3, 267, {{20, 5}, {11, 1000}});
    // State 5 is within the bound of tag 20, yet the station keeps state 3. The command still
    // counts as a sign of life, so the time of last hearing moves on.
    EXPECT_EQ(rig.stations().stations[3].state, 3u);
    EXPECT_EQ(rig.stations().stations[3].last_heard, 201'000);
    // A status of 0 takes the station out of the heard mask, undoing the bit that the first status
    // set.
    rig.command_from(3, 267, {{20, 0}});
    EXPECT_FALSE(rig.stations().link_heard_mask.load() & (1u << 3));
    // A join whose pairs are not a join's only refreshes.
    rig.at(202'000);
    rig.command_from(3, 256, {{4, 1}, {5, 195}, {5, 0}});
    EXPECT_EQ(rig.stations().stations[3].state, 0u);
    EXPECT_EQ(rig.stations().stations[3].last_heard, 202'000);
}

TEST(LinkStations, SilentStationIsDroppedOnlyInAttractTrackAndCarSelect) {
    struct row {
        std::uint16_t mode;
        std::int64_t silence;
        bool dropped;
    };
    // The limit is strict: 20000 ms of silence keeps the station and 20001 drops it. Modes 2 and
    // 14 keep it even after 30000 ms.
    for (const row r : {row{0, 20001, true}, row{4, 20001, true}, row{6, 20001, true}, row{0, 20000, false},
                        row{8, 20001, false}, row{2, 30000, false}, row{14, 30000, false}}) {
        // Built anew for each row, because the link system and the race globals are process-wide
        // and a station dropped in one row would otherwise carry over into the next.
        link_rig rig;
        rig.at(200'000);
        // The join is made in mode 4 for each row and the mode under test is set afterwards, so
        // the rows differ in how silence is treated and not in whether the station got in.
        race_globals.game_mode = 4;
        rig.command_from(3, 257, {{2, 1}, {5, 0xA0}, {5, 0}});
        race_globals.race_station_mask = 0b1001;
        ASSERT_TRUE(rig.stations().link_heard_mask.load() & (1u << 3));
        race_globals.game_mode = r.mode;
        rig.at(200'000 + r.silence);
        // The silence is judged while the status is being sent, so this call is enough and no
        // simulation period is needed.
        rig.stations().send_link_status();
        EXPECT_EQ((rig.stations().link_heard_mask.load() & (1u << 3)) == 0, r.dropped) << r.mode << " " << r.silence;
        EXPECT_EQ((race_globals.race_station_mask.load() & (1u << 3)) == 0, r.dropped) << r.mode;
        if (r.dropped) {
            EXPECT_EQ(rig.stations().stations[3].state, 0u);
            EXPECT_EQ(car_states[3].joined, 0);
        }
    }
}

TEST(LinkStations, StartPositionsGoToTheLatestJoinersFirst) {
    link_rig rig;
    race_globals.game_mode = 4;
    // The clock steps back for slot 3, so the order of arrival (1, 2, 3) differs from the order of
    // join times (100, 200, 300). Positions follow the times: slot 1 gets 5, slot 3 gets 6 and
    // slot 2 gets 7.
    for (auto [slot, at] : {std::pair<std::uint8_t, std::int64_t>{1, 100}, {2, 300}, {3, 200}}) {
        rig.at(at);
        rig.command_from(slot, 257, {{2, 2}, {5, 0}, {5, 0}});
    }
    const auto& st = rig.stations().stations;
    EXPECT_EQ(st[1].grid_position, 5);
    EXPECT_EQ(st[2].grid_position, 7);
    EXPECT_EQ(st[3].grid_position, 6);
    EXPECT_EQ(st[2].track, 2);
    EXPECT_TRUE(st[2].flags & station_flag::present);
}

TEST(LinkStations, SoloChoiceEndsTheSelectTimerAndTellsIt) {
    link_rig rig;
    race_globals.game_mode = 4;
    race_globals.timer.set(12'000, 100'000);
    rig.sent.clear();
    // The peer offers 4500 ms, but the solo flag overrides that and the timer goes from 12000 to
    // 0.
    rig.command_from(0, 258, {{2, 3}, {5, 0x80 | station_flag::solo}, {15, 4500}});
    EXPECT_EQ(race_globals.timer.remaining_ms(rig.clock.now_ms.load()), 0);
    const auto sent = rig.commands();
    // The first command is the peer's own 258, which also passes the tap; the second is the 261
    // that the handler sends in answer.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].command, 261u);
    ASSERT_EQ(sent[1].count, 2u);
    EXPECT_EQ(sent[1].pairs[1].tag, 15u);
    EXPECT_EQ(sent[1].pairs[1].value, 0u);
    // Slot 0 ready and present: the race holds it alone.
    EXPECT_EQ(race_globals.race_station_mask.load(), 1u);
    EXPECT_EQ(rig.stations().stations[0].state, 4u);
}

TEST(LinkStations, ChoiceShortensTheSelectTimerToThePeersTime) {
    link_rig rig;
    race_globals.game_mode = 4;
    rig.command_from(0, 257, {{2, 3}, {5, 0}, {5, 0}});
    race_globals.timer.set(12'000, 100'000);
    rig.sent.clear();
    rig.command_from(0, 258, {{2, 3}, {5, 0x80}, {15, 4500}});
    // The timer had 12000 ms left and the peer reports 4500, so the shorter time wins, and the 261
    // that follows carries the same 4500.
    EXPECT_EQ(race_globals.timer.remaining_ms(rig.clock.now_ms.load()), 4500);
    const auto sent = rig.commands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].pairs[1].value, 4500u);
    EXPECT_EQ(race_globals.race_station_mask.load(), 1u);
    EXPECT_EQ(rig.stations().flow.all_stations_ready, 1);
}

TEST(LinkStations, LoneCabinetClaimsANumberAbout1250MsAfterReset) {
    link_rig rig;
    rig.at(300'000);
    rig.stations().negotiate_link_station(0);
    rig.sent.clear();
    std::int64_t first = 0;
    // Steps of 5 ms fix the moment of the claim closely enough for the 10 ms window below. If no
    // claim is ever sent, `first` stays 0 and the lower bound fails.
    for (std::int64_t t = 300'000; t <= 302'000 && first == 0; t += 5) {
        rig.at(t);
        rig.stations().negotiate_link_station(2);
        if (!rig.commands().empty()) first = t;
    }
    EXPECT_GE(first - 300'000, 1250);
    EXPECT_LE(first - 300'000, 1260);
    const auto claim = rig.commands().at(0);
    EXPECT_EQ(claim.command, 274u);
    EXPECT_LT(claim.pairs[1].value, 16u);
    EXPECT_EQ(rig.system.link.claim.claimed_station_number.load(), claim.pairs[1].value);
    // Its own echo, in slot 0, never takes the number away.
    rig.drain();
    // Two more seconds of negotiation, with a drain at each step, let the looped-back claim be
    // heard while the number is held.
    for (std::int64_t t = first; t < first + 2000; t += 5) {
        rig.at(t);
        rig.stations().negotiate_link_station(2);
        rig.drain();
    }
    EXPECT_EQ(rig.system.link.claim.claimed_station_number.load(), claim.pairs[1].value);
}

// The numbers claimed over many resets while slot 2 claims `other`; entry 16
// counts the passes that drew a number only to find it taken.
std::array<int, 17> numbers_claimed_beside(std::uint32_t other) {
    link_rig rig;
    std::array<int, 17> claimed{};
    // A fixed seed makes the 300 draws the same in each run, so the counts checked by the caller
    // cannot vary by chance.
    rig.system.link.claim.random.seed(11);
    for (int i = 0; i < 300; ++i) {
        const std::int64_t t = 400'000 + i * 3000;
        rig.at(t);
        rig.stations().negotiate_link_station(0);
        // 1300 ms after the reset is past the wait of about 1250 ms, and passes start 3000 ms
        // apart, so each has its own full wait.
        rig.at(t + 1300);
        rig.stations().negotiate_link_station(2);
        // Heard just before the draw, so it counts.
        rig.command_from(2, 274, {{5, other}, {5, 255}});
        rig.stations().negotiate_link_station(2);
        const std::uint32_t n = rig.system.link.claim.claimed_station_number.load();
        // Numbers from 16 up are not valid claims and share the last entry, which also keeps the
        // index inside the array.
        ++claimed[std::min<std::uint32_t>(n, 16)];
        rig.drain();
    }
    return claimed;
}

TEST(LinkStations, ClaimOf3StrikesItAndClaimOf9DoesNot) {
    // 3 is never drawn, so every pass claims another number.
    const auto beside_3 = numbers_claimed_beside(3);
    EXPECT_EQ(beside_3[3], 0);
    EXPECT_EQ(beside_3[16], 0);
    // 9 stays among the candidates: some passes draw it and then drop it.
    const auto beside_9 = numbers_claimed_beside(9);
    EXPECT_EQ(beside_9[9], 0);
    EXPECT_GT(beside_9[16], 0);
    // With 9 claimed beside it, 3 does get drawn, so its absence in the first run comes from the
    // rival claim and not from the random sequence.
    EXPECT_GT(beside_9[3], 0);
}

TEST(LinkStations, AnotherStationClaimingOurNumberMakesUsDrawAgain) {
    link_rig rig;
    auto& claim = rig.system.link.claim;
    rig.at(500'000);
    rig.stations().negotiate_link_station(0);
    rig.at(501'300);
    rig.stations().negotiate_link_station(2);
    rig.stations().negotiate_link_station(2);
    const std::uint32_t mine = claim.claimed_station_number.load();
    // The rival claim below means something only if a number is held by now.
    ASSERT_LT(mine, 16u);
    rig.command_from(4, 274, {{5, mine}, {5, 255}});
    rig.at(501'600);
    rig.stations().negotiate_link_station(2);
    rig.stations().negotiate_link_station(2);
    EXPECT_NE(claim.claimed_station_number.load(), mine);
}

TEST(LinkStations, RaceSetUpSetsGroupSourcesAndPositions) {
    link_rig rig;
    race_globals.game_mode = 6;
    race_globals.selected_track = 2;
    race_globals.race_station_mask = 0b11;
    rig.stations().station_roster[0].claimed_station_number = 5;
    rig.stations().flow.link_join_state.store(1);
    // The last two words hold one nibble per slot, lowest first. In 0xFEDCBA98 slot 1 reads 9 and
    // slot 7 reads 15; in 0x76543210 slot 3 reads 3.
    rig.command_from(0, 275, {{2, 2}, {6, 3}, {5, 0x83}, {13, 0xFEDCBA98}, {14, 0x76543210}});
    EXPECT_EQ(rig.stations().flow.race_setup_received, 1);
    EXPECT_EQ(rig.stations().flow.race_option_flag, 1);
    // The group comes from the number claimed by roster entry 0: 5 gives group 105 and the final
    // '5' of the address.
    EXPECT_EQ(rig.system.link.own_group_number(), 105u);
    EXPECT_EQ(rig.system.link.group_address(), (link::address{'K', 'e', 'l', 'b', 'o', '5'}));
    EXPECT_EQ(rig.stations().stations[1].car_source, 9);
    EXPECT_EQ(rig.stations().stations[7].car_source, 15);
    EXPECT_EQ(rig.stations().stations[3].grid_position, 3);
    EXPECT_TRUE(rig.system.link.race_start_seen());
    // Messages of another group are refused now; the group's own pass.
    rig.sent.clear();
    rig.stations().send_link_command(266, {{1, 0}, {16, 0}, {8, 0}, {9, 1}});
    ASSERT_FALSE(rig.sent.empty());
    EXPECT_EQ(load_le<std::uint32_t>(rig.sent[0].data() + link::frame_header_size + link::group_at), 105u);
}

TEST(LinkStations, RaceSetUpIsSentOncePerFrameByteWhileBuilt) {
    link_rig rig;
    auto& flow = rig.stations().flow;
    // Bit 0x80 marks a set-up built here. It is missing from the 0x02 stored further down, and
    // that set-up is not sent.
    flow.race_options = 0x82;
    flow.race_car_sources = 0xFEDCBA98;
    flow.race_grid_positions = 0x10;
    race_globals.countdown_seconds = 3;
    rig.sent.clear();
    rig.stations().send_race_setup_when_due();
    EXPECT_TRUE(rig.commands().empty()) << "join state 0";
    flow.link_join_state.store(1, std::memory_order_release);
    rig.stations().send_race_setup_when_due();
    // The repeated call changes nothing in between, so it must not add a second command.
    rig.stations().send_race_setup_when_due();
    const auto sent = rig.commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, 275u);
    EXPECT_EQ(sent[0].count, 6u);
    EXPECT_EQ(sent[0].pairs[4].value, 0xFEDCBA98u);
    race_globals.link_race_setup_flag = 0;
    flow.race_options = 0x02;
    rig.stations().send_race_setup_when_due();
    EXPECT_EQ(rig.commands().size(), 1u) << "a set-up this cabinet did not build";
}

TEST(LinkStations, RaceResultsGivePlacesByTime) {
    link_rig rig;
    race_globals.game_mode = 8;
    race_globals.race_car_count = 4;
    for (std::int16_t k = 0; k < 4; ++k) {
        car_states[static_cast<std::size_t>(k)].participant_slot = k;
        car_states[static_cast<std::size_t>(k)].participant_kind = 2;
    }
    race_globals.timer.set(60'000, rig.clock.now_ms.load());
    // Slots 1 and 3 tie at 65000 and slot 1, reported first, stays ahead. Slot 2 with 70000 comes
    // next, although its report arrived before both, and slot 0 without a time is last. Places
    // count from 0.
    rig.command_from(0, 266, {{16, 2}, {8, 70'000}, {11, 0}});
    rig.command_from(0, 266, {{16, 1}, {8, 65'000}, {11, 0}});
    rig.command_from(0, 266, {{16, 3}, {8, 65'000}, {11, 0}});
    EXPECT_EQ(player_race_states[1].race_position, 0);
    EXPECT_EQ(player_race_states[3].race_position, 1);
    EXPECT_EQ(player_race_states[2].race_position, 2);
    EXPECT_EQ(player_race_states[0].race_position, 3);
    EXPECT_EQ(player_race_states[2].finish_state, 1);
    // A finished player's car leaves five seconds on the timer.
    EXPECT_EQ(race_globals.timer.remaining_ms(rig.clock.now_ms.load()), 5000);
    rig.command_from(0, 266, {{16, 0}, {8, 0}, {9, 1}});
    EXPECT_EQ(race_globals.game_mode.load(), 9);
}

TEST(LinkStations, AcknowledgementMarksItsStationHeard) {
    link_rig rig;
    rig.at(123'000);
    // Cleared so that the bit tested below can come only from this exchange.
    rig.stations().link_heard_mask.store(0);
    rig.stations().send_link_command(268, {{1, 0}});
    rig.drain();
    EXPECT_TRUE(rig.stations().link_heard_mask.load() & 1u);
    EXPECT_EQ(rig.stations().stations[0].last_heard, 123'000);
}

TEST(LinkSession, StatusFramesFillTheCabinetStatusAndOpenJoins) {
    link_rig rig;
    race_globals.game_mode = 4;
    for (int i = 0; i < 3; ++i) {
        rig.at(100'000 + 1100 * (i + 1));
        rig.period();
    }
    EXPECT_GT(rig.system.status.stations[0].received, 0u);
    rig.command_from(0, 267, {{20, 1}});
    // The same status from slot 0 opens joins in mode 4 and leaves them closed in mode 0, once
    // periods have run in that mode.
    EXPECT_EQ(rig.stations().link_join_open.load(), 1);
    race_globals.game_mode = 0;
    rig.at(105'000);
    rig.period();
    rig.at(105'100);
    rig.period();
    rig.command_from(0, 267, {{20, 1}});
    EXPECT_EQ(rig.stations().link_join_open.load(), 0);
}

// A peer's countdown reaches this cabinet through its status block (start and
// duration of its timer, on its clock) and the clock offset between the two:
// whatever those words hold, the end is held to the 64-bit range and the time
// left to what a command's 32-bit time could say.
TEST(LinkSession, ThePeersCountdownIsTakenFromItsStatusWhateverItsWords) {
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
    struct countdown_case {
        std::int64_t start, duration, offset;
        std::int64_t timer_ms;
    };
    // The end is start plus duration minus offset. The first row gives 60000 + 45000 + 2000 =
    // 107000, which leaves 6000 at 101000. In the last, the sum of two minimums is held at the
    // minimum and stays there after the subtraction, so nothing is left. 0xFFFFFFFF is a positive
    // 64-bit value here, not -1.
    const countdown_case cases[] = {
        {60'000, 45'000, -2'000, 6'000},           // ends at 107 000 here, at 101 000
        {most - 10, 1'000, 0, 0xFFFFFFFF},          // beyond the range: as late as can be
        {least + 10, -1'000, 0, 0},                 // before it: long over
        {0, 0, least, 0xFFFFFFFF},                  // an offset that cannot be subtracted
        {least, least, most, 0},
    };
    for (const countdown_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.duration << " " << c.offset);
        link_rig rig;
        race_globals.game_mode = 6;
        race_globals.selected_track = 3;
        race_globals.race_station_mask = 0b101;
        rig.stations().flow.link_join_state.store(2);
        ostrel_station_status& peer = rig.system.status.stations[2];
        // The start lies at byte 8 of the status block and the duration at byte 16, both
        // little-endian.
        store_le(peer.status.data() + 8, c.start);
        store_le(peer.status.data() + 16, c.duration);
        peer.clock_offset = c.offset;
        rig.at(101'000);
        rig.period();
        rig.command_from(2, link_command::countdown_sync, {{link_tag::track, 3}, {link_tag::countdown, 5}});
        EXPECT_EQ(race_globals.countdown_seconds.load(), 5);
        EXPECT_EQ(race_globals.timer.duration_ms.load(), c.timer_ms);
        // The local timer starts at this cabinet's present time with the time left as its
        // duration; the peer's start is not copied.
        EXPECT_EQ(race_globals.timer.start_ms.load(), 101'000);
    }
}

}  // namespace
}  // namespace tvl
