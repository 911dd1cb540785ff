/*
 * Drives one cabinet_link on fake time by calling its send, receive and dispatch entry points
 * directly, then checks result codes, queue lengths and which handlers ran. link_send loops a
 * command back into the message queue followed by its acknowledgement, while link_receive either
 * judges a bare header or queues a whole buffer. Nothing reaches a handler until
 * dispatch_link_messages runs, and that needs a started session that has been marked ready. The
 * last tests exercise the station number draw and its random source without a link.
 */
#include "runtime/link/cabinet_link.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "runtime/link/link_bytes.h"
#include "runtime/race_globals.h"

namespace tvl {
namespace {

// Frames start with this many bytes of frame header, so byte n of a message sits at m + n in a
// frame.
constexpr std::size_t m = link::frame_header_size;

// The order of the first three members matters: the clock is built on time and the link on the
// clock, so each must exist before the next and outlive it.
struct CabinetLink : ::testing::Test {
    test::fake_time time;
    game_clock clock{time};
    cabinet_link link{&clock};
    std::vector<std::pair<std::uint8_t, std::uint32_t>> handled;  // id, sequence or car index

    // race_globals outlives a single test, so it is reset here to keep one test's state out of the
    // next. Handlers go in after start_session and before dispatch is marked ready.
    void SetUp() override {
        race_globals = shared_race_globals{};
        link.start_session();
        for (std::uint8_t id : {link::id_car_state, link::id_ack, link::id_command, link::id_station_command})
            link.register_handler(id, [this, id](link_frame_view f) {
                // Car states are told apart by the 16-bit car number at 18, the other ids by the
                // 32-bit word at 24 that message() fills.
                handled.emplace_back(id, id == link::id_car_state ? load_le<std::uint16_t>(f.data() + m + 18)
                                                                   : load_le<std::uint32_t>(f.data() + m + 24));
                return 0;
            });
        link.mark_dispatch_ready();
    }
    void TearDown() override { link.end_session(); }

    // A message of `size` bytes whose word at 24 tells it apart.
    std::vector<std::uint8_t> message(std::size_t size, std::uint32_t mark = 0) {
        std::vector<std::uint8_t> bytes(size, 0);
        // The mark occupies bytes 24 to 27, so a message shorter than 28 bytes has no room for it
        // and stays all zero.
        if (size >= 28) store_le(bytes.data() + 24, mark);
        return bytes;
    }
    // A header as a peer would send it.
    std::array<std::uint8_t, 20> header(std::uint8_t type, std::uint8_t id, std::uint32_t group = 0,
                                        std::uint32_t sequence = 0) {
        // The header always states a length of 40. Tests that need another length pass it to
        // check(), which hands it to the link separately.
        std::array<std::uint8_t, 20> h{};
        link::write_message_header(h, type, id, 40, group, sequence, 0);
        return h;
    }
    // Only asks for the verdict on a header and queues nothing itself. In the tests below 4 means
    // accepted, while 2 and 3 are refusals.
    std::int32_t check(std::span<const std::uint8_t> h, std::uint16_t length = 40, std::uint16_t hint = 20) {
        link_chain out;
        return link.link_receive(link_receive_kind::check_header, length, hint, h, out);
    }
    // Queues a received frame holding `h` as its message header.
    std::int32_t queue(std::span<const std::uint8_t> h) {
        // Only the header bytes are filled in, placed behind the frame header where a received
        // message would have them.
        link_chain node = make_link_buffer();
        std::copy(h.begin(), h.end(), node->data.begin() + m);
        return link.link_receive(link_receive_kind::queue, 0, 0, {}, node);
    }
};

TEST_F(CabinetLink, LongestMessageIs239Bytes) {
    struct row {
        std::size_t size;
        std::int32_t result;
        std::size_t queued;  // the message and its acknowledgement
    };
    // A result of 0 does not prove that anything was queued: 240 and 256 bytes return 0 yet leave
    // the queue empty, and only 257 returns an error. The queue is cleared for each row because
    // nothing here dispatches it.
    for (const row r : {row{36, 0, 2}, row{239, 0, 2}, row{240, 0, 0}, row{256, 0, 0}, row{257, -3, 0}}) {
        link.message_queue().clear();
        EXPECT_EQ(link.link_send(message(r.size), link::id_command, link::broadcast_address), r.result) << r.size;
        EXPECT_EQ(link.message_queue().size(), r.queued) << r.size;
    }
}

TEST_F(CabinetLink, CommandIsQueuedThenItsAcknowledgementAndNeitherIsAcknowledgedAgain) {
    link.link_send(message(40, 267), link::id_command, link::broadcast_address);
    ASSERT_EQ(link.message_queue().size(), 2u);
    link.dispatch_link_messages(false);
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].first, link::id_command);
    EXPECT_EQ(handled[1].first, link::id_ack);
    EXPECT_TRUE(link.message_queue().empty());

    // An acknowledgement goes in alone. If it were acknowledged in turn, each one would cause
    // another without end.
    link.link_send(message(link::ack_size), link::id_ack, link::source_address);
    EXPECT_EQ(link.message_queue().size(), 1u);
}

TEST_F(CabinetLink, FullQueueDropsTheMessageButStillAcknowledgesIt) {
    // 255 entries fill the queue, so the next one is the first to be dropped.
    for (int i = 0; i < 255; ++i) ASSERT_EQ(queue(header(link::type_message, link::id_ack)), link_result::queued);
    EXPECT_EQ(queue(header(link::type_message, link::id_ack)), link_result::dropped);
    std::vector<std::uint8_t> ids;
    // The tap sees frames as they are sent, whether or not the queue has room, which is how the
    // acknowledgement can be observed here.
    link.send_tap = [&](link_frame_view f) { ids.push_back(f[m + link::id_at]); };
    link.link_send(message(40, 258), link::id_command, link::broadcast_address);
    EXPECT_EQ(ids, (std::vector<std::uint8_t>{link::id_command, link::id_ack}));
    EXPECT_EQ(link.message_queue().size(), 255u);
    link.dispatch_link_messages(false);
    EXPECT_EQ(handled.size(), 255u);
    // Only the 255 acknowledgements queued first come out; the command sent into the full queue is
    // not among them.
    for (const auto& h : handled) EXPECT_EQ(h.first, link::id_ack);
}

TEST_F(CabinetLink, GroupFilter) {
    struct row {
        std::uint32_t own;
        std::uint32_t group;
        std::int32_t result;
    };
    // Own group 0 accepts every group tried. Own group 103 refuses 104 but accepts 0, its own 103,
    // and also 99 and 116.
    for (const row r : {row{0, 0, 4}, row{0, 103, 4}, row{0, 104, 4}, row{103, 104, 3}, row{103, 0, 4},
                        row{103, 103, 4}, row{103, 99, 4}, row{103, 116, 4}}) {
        link.set_own_group_number(r.own);
        EXPECT_EQ(check(header(link::type_message, link::id_command, r.group)), r.result) << r.own << " " << r.group;
    }
}

TEST_F(CabinetLink, HeaderRefusals) {
    auto ack_with_short_sequence = header(link::type_message, link::id_ack);
    // The header was written with sequence 0, so this byte at 18 is the only thing that differs
    // from a plain acknowledgement.
    ack_with_short_sequence[18] = 1;
    struct row {
        const char* what;
        std::array<std::uint8_t, 20> h;
        std::uint16_t hint;
        std::uint16_t length;
        std::int32_t result;
    };
    // Several rows differ from a neighbour in one value, to pin down the edge: hint 40 passes and
    // 41 does not, and a car state passes with sequence 16 but not with 0. Hint 0 is refused for a
    // message yet accepted for a raw frame. Too long a message gives 2, not 3.
    const row rows[] = {
        {"id 32", header(link::type_message, 32), 20, 40, 3},
        {"no size limit", header(link::type_message, 2), 20, 40, 3},
        {"hint 0", header(link::type_message, link::id_command), 0, 40, 3},
        {"hint above the limit", header(link::type_message, link::id_command), 41, 40, 3},
        {"hint at the limit", header(link::type_message, link::id_command), 40, 40, 4},
        {"type 26", header(link::type_vennix, link::id_command), 20, 40, 3},
        {"own car state", header(link::type_message, link::id_car_state, 0, 0), 20, 184, 3},
        {"peer car state", header(link::type_message, link::id_car_state, 0, 16), 20, 184, 4},
        {"acknowledged sequence in the short field", ack_with_short_sequence, 20, 36, 3},
        {"240 bytes", header(link::type_message, link::id_command), 20, 240, 2},
        {"raw frame", header(link::type_raw_status, 3), 0, 144, 4},
        {"raw frame of id 40", header(link::type_raw_status, 40), 0, 144, 3},
        {"raw frame past a buffer", header(link::type_raw_status, 3), 0, 257, 3},
    };
    for (const row& r : rows) EXPECT_EQ(check(r.h, r.length, r.hint), r.result) << r.what;
    // This must follow the loop, where the same raw frame of id 3 is expected to pass.
    link.set_raw_frames(false);
    EXPECT_EQ(check(header(link::type_raw_status, 3), 144, 0), 3);
    EXPECT_EQ(check(std::span<const std::uint8_t>(header(link::type_message, 21).data(), 8)), 3) << "short header";
}

TEST_F(CabinetLink, OwnCarStatesNeverReachTheCarStateQueue) {
    link.link_send(message(184), link::id_car_state, link::broadcast_address);
    // Unlike a command, an own car state is neither looped back nor followed by a queued
    // acknowledgement.
    EXPECT_TRUE(link.car_state_queue().empty());
    EXPECT_TRUE(link.message_queue().empty());
}

TEST_F(CabinetLink, DisabledLinkSendsNothing) {
    link.set_enabled(false);
    // Sending on a disabled link still returns 0, so a caller cannot tell from the result that
    // nothing went out.
    EXPECT_EQ(link.link_send(message(40), link::id_command, link::broadcast_address), 0);
    EXPECT_TRUE(link.message_queue().empty());
}

TEST_F(CabinetLink, OnlyTheNewestCarStateOfEachCarIsHandled) {
    auto car_state = [&](std::uint16_t car, std::uint32_t mark) {
        link_chain node = make_link_buffer();
        link::write_message_header(std::span(node->data).subspan(m), link::type_message, link::id_car_state, 184, 0,
                                   16, 0);
        // The car number goes in the 16-bit field at 18 and the mark at 24, so two states of the
        // same car can be told apart.
        store_le(node->data.data() + m + 18, car);
        store_le(node->data.data() + m + 24, mark);
        return link.link_receive(link_receive_kind::queue, 0, 0, {}, node);
    };
    std::vector<std::uint32_t> marks;
    link.register_handler(link::id_car_state, [&](link_frame_view f) {
        marks.push_back(load_le<std::uint32_t>(f.data() + m + 24));
        return 0;
    });
    // All six are accepted into the queue, so the choice is made at dispatch. Car 2 arrives with
    // marks 1, 3 and 5 and only 5 is handled; car 0 arrives last with mark 6 but is handled first.
    for (auto [car, mark] : {std::pair{2, 1}, {5, 2}, {2, 3}, {9, 4}, {2, 5}, {0, 6}})
        ASSERT_EQ(car_state(static_cast<std::uint16_t>(car), static_cast<std::uint32_t>(mark)), link_result::queued);
    link.dispatch_link_messages(true);
    // In car order, the newest of each; car 9 is dropped.
    EXPECT_EQ(marks, (std::vector<std::uint32_t>{6, 5, 2}));
}

TEST_F(CabinetLink, RawStatusFramesGoToTheStatusQueue) {
    clock.now_ms = 70'000;
    std::vector<std::uint8_t> body(144, 0);
    body[0] = link::type_raw_status;
    body[1] = 3;
    link.deliver_raw_status(body);
    // Byte 1 of the body, here 3, selects whose last-heard time is set to the clock's current
    // time.
    EXPECT_EQ(link.last_heard_ms(3), 70'000);
    link_chain taken = link.take_raw_status();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->data[m + 1], 3);
    EXPECT_EQ(std::vector<std::uint8_t>(taken->data.begin(), taken->data.begin() + 6),
              std::vector<std::uint8_t>(link::broadcast_address.begin(), link::broadcast_address.end()));
    // A frame whose word at 20 is set is dropped.
    body[20] = 1;
    link.deliver_raw_status(body);
    // The first frame was already taken above, so an empty queue here shows that the second one
    // was not stored.
    EXPECT_FALSE(link.take_raw_status());
}

TEST_F(CabinetLink, FirstRaceSetUpRestartsTheTickCounter) {
    auto setup = message(40, 275);
    time.advance(5'000'000);
    clock.advance_ticks_10us();
    time.advance(5'000'000);
    // The counter must have moved off 0 first, or reading 0 after the set-up would prove nothing.
    EXPECT_GT(clock.advance_ticks_10us(), 0);
    link.link_send(setup, link::id_station_command, link::broadcast_address);
    EXPECT_TRUE(link.race_start_seen());
    EXPECT_EQ(clock.ticks_10us.load(), 0);
    time.advance(100'000);
    // 100'000 units of fake time make 10 ticks, so one tick is 10'000 units.
    EXPECT_EQ(clock.advance_ticks_10us(), 10);
    // Later ones leave it running.
    link.link_send(setup, link::id_station_command, link::broadcast_address);
    EXPECT_EQ(clock.ticks_10us.load(), 10);
    // And a 275 sent as id 21 is no race set-up.
    link.clear_race_start_seen();
    link.link_send(setup, link::id_command, link::broadcast_address);
    EXPECT_FALSE(link.race_start_seen());
}

TEST_F(CabinetLink, NothingIsDispatchedBeforeDispatchIsReady) {
    // Starting the session again withdraws the readiness that SetUp had marked.
    link.start_session();
    link.register_handler(link::id_command, [this](link_frame_view) {
        handled.emplace_back(link::id_command, 0);
        return 0;
    });
    link.link_send(message(40), link::id_command, link::broadcast_address);
    link.dispatch_link_messages(false);
    EXPECT_TRUE(handled.empty());
    link.mark_dispatch_ready();
    link.dispatch_link_messages(false);
    // The early dispatch call ran no handler, but it did not throw the waiting command away
    // either.
    EXPECT_EQ(handled.size(), 1u);
}

TEST_F(CabinetLink, SessionEndFreesWhatIsQueued) {
    for (int i = 0; i < 10; ++i) link.link_send(message(40), link::id_command, link::broadcast_address);
    // Ten commands and their ten acknowledgements.
    ASSERT_EQ(link.message_queue().size(), 20u);
    // TearDown ends the session once more, so ending it twice has to work.
    link.end_session();
    EXPECT_TRUE(link.message_queue().empty());
}

TEST(StationClaim, DrawSkipsStruckNumbers) {
    station_claim claim;
    claim.random.seed(7);
    std::array<int, 16> drawn{};
    for (int i = 0; i < 400; ++i) {
        // Each set bit strikes the number of its position: 0x00FF strikes 0 to 7 and leaves 8 to
        // 15. With 400 draws over eight numbers each should come up about 50 times, and the fixed
        // seed makes the outcome repeatable.
        const std::uint32_t n = claim.draw_candidate(0x00FF);
        ASSERT_GE(n, 8u);
        ASSERT_LT(n, 16u);
        ++drawn[n];
    }
    for (std::uint32_t n = 8; n < 16; ++n) EXPECT_GT(drawn[n], 0) << n;
    EXPECT_EQ(claim.draw_candidate(0xFFFF), station_claim::none);
    // Only bit 0 is clear, so 0 is the sole candidate. It is a valid number and must stay distinct
    // from none.
    EXPECT_EQ(claim.draw_candidate(0xFFFE), 0u);
}

TEST(StationClaim, SeededSourcesRepeat) {
    claim_random a(42);
    claim_random b(42);
    for (int i = 0; i < 100; ++i) {
        const std::uint32_t x = a.next();
        // The draws are interleaved, so the sources would diverge if they shared state.
        EXPECT_EQ(x, b.next());
        EXPECT_LE(x, claim_random::max);
    }
}

}  // namespace
}  // namespace tvl
