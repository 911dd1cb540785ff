// What travels on the link, against frames written apart by link_frames.py.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "games/ostrel/link/link_rig.h"
#include "games/ostrel/link/world_object_link.h"
#include "support/test_paths.h"

namespace tvl {
namespace {

using test::frame_bytes;
using test::link_rig;

// Runs the script once per process and keeps the parsed result in a function-local static, so
// later calls only copy the map. The output is read as whitespace-separated pairs of a name and a
// hex string; a name given twice keeps its last bytes. If the pipe can't be opened the map stays
// empty for the whole run, and each fixture lookup then reports its own failure.
std::map<std::string, std::vector<std::uint8_t>> python_frames() {
    static const auto frames = [] {
        std::map<std::string, std::vector<std::uint8_t>> out;
        const std::string command = std::string("python3 '") + tvl::test::source_dir().string() + "/tests/games/ostrel/link/link_frames.py'";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return out;
        std::string text;
        char chunk[4096];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) text.append(chunk, n);
        ::pclose(pipe);
        std::istringstream lines(text);
        std::string name;
        std::string hex;
        while (lines >> name >> hex) {
            std::vector<std::uint8_t> bytes;
            // Two hex digits make one byte, so "0aff" becomes 10 and 255. The i + 1 bound drops an
            // odd digit at the end, and std::stoi throws on a pair that doesn't start with a hex
            // number.
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            out[name] = bytes;
        }
        return out;
    }();
    return frames;
}

std::vector<std::uint8_t> fixture(const std::string& name) {
    const auto frames = python_frames();
    const auto it = frames.find(name);
    if (it == frames.end()) {
        ADD_FAILURE() << "link_frames.py gave no " << name;
        return std::vector<std::uint8_t>(link::buffer_size, 0);
    }
    return it->second;
}

// The header's time field depends on the clock; the comparison leaves it out.
std::vector<std::uint8_t> masked(const frame_bytes& f) {
    std::vector<std::uint8_t> out(f.begin(), f.end());
    // Only the sent frame passes through here, not the fixture it is compared with, so the
    // script's frames must hold zeros in these four bytes.
    for (std::size_t i = 0; i < 4; ++i) out[link::frame_header_size + link::time_at + i] = 0;
    return out;
}

// Puts a received frame through the receive path as a peer's frame would come.
std::int32_t receive(cabinet_link& link, const std::vector<std::uint8_t>& frame) {
    // The span starts after the frame header, so the frame must hold at least frame_header_size +
    // first_buffer_message bytes.
    std::span<const std::uint8_t> message(frame.data() + link::frame_header_size, link::first_buffer_message);
    link_chain node;
    const auto length = load_le<std::uint16_t>(message.data() + link::length_at);
    // Receiving takes two calls: the header check hands out a node, and the second call queues it
    // once the frame is copied in. Any result but accepted goes straight back to the caller, and
    // the node isn't touched.
    const std::int32_t r = link.link_receive(link_receive_kind::check_header, length, link::loop_back_size_hint, message, node);
    if (r != link_result::accepted) return r;
    // The copy has no bound of its own: the frame must not be longer than the node's data.
    std::copy(frame.begin(), frame.end(), node->data.begin());
    return link.link_receive(link_receive_kind::queue, 0, 0, {}, node);
}

TEST(LinkWire, TaggedCommandAndItsAcknowledgementAsWritten) {
    link_rig rig;
    rig.stations().send_link_command(258, {{1, 0}, {2, 3}, {5, 0x28}, {15, 4500}});
    // One send leaves two frames in order, the command and then its acknowledgement; the ASSERT
    // guards the indexing below.
    ASSERT_EQ(rig.sent.size(), 2u);
    EXPECT_EQ(masked(rig.sent[0]), fixture("command_258"));
    EXPECT_EQ(masked(rig.sent[1]), fixture("ack"));
}

TEST(LinkWire, HeaderTimeIsMillisecondsSinceTheModeTimerStarted) {
    link_rig rig;
    race_globals.timer.set(1000, 99'000);
    rig.at(100'250);
    rig.stations().send_link_command(267, {{1, 0}, {20, 1}});
    ASSERT_FALSE(rig.sent.empty());
    // 100250 - 99000 = 1250: only the timer's second argument counts as the start, and the 1000
    // passed first doesn't enter the result.
    EXPECT_EQ(load_le<std::uint32_t>(rig.sent[0].data() + link::frame_header_size + link::time_at), 1250u);
}

// Stands in for the world's object pool and records each call in order. With a capacity of 8,
// indices 0 to 7 are valid.
class recording_objects final : public world_object_link {
public:
    std::size_t object_capacity() const override { return 8; }
    void fire_object_event(std::size_t index, std::uint32_t argument) override { fired.emplace_back(index, argument); }
    void apply_object_state(std::size_t index, const world_object_link_state& state) override {
        applied.emplace_back(index, state);
    }
    std::vector<std::pair<std::size_t, std::uint32_t>> fired;
    std::vector<std::pair<std::size_t, world_object_link_state>> applied;
};

TEST(LinkWire, WorldObjectEventAsWrittenReachesItsObject) {
    link_rig rig;
    recording_objects objects;
    rig.stations().set_world_objects(&objects);
    rig.stations().send_object_event(5, 0x1234);
    ASSERT_EQ(rig.sent.size(), 2u);
    EXPECT_EQ(masked(rig.sent[0]), fixture("object_event"));
    EXPECT_EQ(masked(rig.sent[1]), fixture("ack"));
    rig.drain();
    ASSERT_EQ(objects.fired.size(), 1u);
    EXPECT_EQ(objects.fired[0], (std::pair<std::size_t, std::uint32_t>{5, 0x1234}));
    // An index past the pool is ignored.
    rig.stations().send_object_event(8, 1);
    rig.drain();
    // Index 8 equals the capacity, the first one out of range, so the count stays at the one event
    // fired before.
    EXPECT_EQ(objects.fired.size(), 1u);
}

TEST(LinkWire, CarStateBecomesTheRemappedRecordMirroredAndNot) {
    struct row {
        std::uint8_t mirrored;
        const char* record;
    };
    for (const row r : {row{0, "record_plain"}, row{1, "record_mirrored"}}) {
        link_rig rig;
        race_globals.mirrored_track = r.mirrored;
        ASSERT_EQ(receive(rig.system.link, fixture("car_state")), link_result::queued);
        rig.system.link.dispatch_link_messages(true);
        const auto bytes = remote_car_record_bytes(rig.stations().remote_cars[2]);
        const auto want = fixture(r.record);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), want) << r.record;
    }
}

TEST(LinkWire, CarStateOfADroneRunHereIsIgnored) {
    link_rig rig;
    car_states[2].drone_flag = 1;
    // The frame is still accepted and queued; the drone flag takes effect only when the queue is
    // dispatched.
    ASSERT_EQ(receive(rig.system.link, fixture("car_state")), link_result::queued);
    rig.system.link.dispatch_link_messages(true);
    EXPECT_EQ(rig.stations().remote_cars[2].fresh.load(), 0);
}

TEST(LinkWire, NewestOfThreeCarStatesIsApplied) {
    link_rig rig;
    auto frame = fixture("car_state");
    const std::size_t stamp_at = link::frame_header_size + car_state_field::time_at;
    // The stamps are typed as 64-bit because store_le takes the width it writes from its argument.
    for (std::int64_t stamp : {1000, 2000, 3000}) {
        store_le(frame.data() + stamp_at, stamp);
        ASSERT_EQ(receive(rig.system.link, frame), link_result::queued);
    }
    rig.system.link.dispatch_link_messages(true);
    EXPECT_EQ(rig.stations().remote_cars[2].time_stamp, 3000);
    EXPECT_TRUE(rig.system.link.car_state_queue().empty());
}

// Each row spoils one field of an otherwise good frame, with a new rig so no earlier record can
// set fresh. The frame still queues, since the values are judged at dispatch. The rate is tried on
// both sides, 0.05 and 2.5, while the fixture's own 1.25 passes. NaN compares false with
// everything, so a check written only as "below minimum or above maximum" would let it through.
TEST(LinkWire, CarStateWithAFieldOutOfRangeChangesNothing) {
    struct row {
        std::size_t at;
        float value;
    };
    const std::size_t m = link::frame_header_size;
    for (const row r : {row{m + car_state_field::position_at, 1'000'001.0f},
                        row{m + car_state_field::quaternion_at + 4, 6.5f},
                        row{m + car_state_field::rate_at, 0.05f},
                        row{m + car_state_field::rate_at, 2.5f},
                        row{m + car_state_field::angular_velocity_at + 8, std::nanf("")}}) {
        link_rig rig;
        auto frame = fixture("car_state");
        store_le(frame.data() + r.at, r.value);
        ASSERT_EQ(receive(rig.system.link, frame), link_result::queued);
        rig.system.link.dispatch_link_messages(true);
        EXPECT_EQ(rig.stations().remote_cars[2].fresh.load(), 0) << r.at;
    }
    link_rig rig;
    auto frame = fixture("car_state");
    // The checkpoint is a single byte, so it is set directly; 16 is already out of range.
    frame[m + car_state_field::checkpoint_at] = 16;
    ASSERT_EQ(receive(rig.system.link, frame), link_result::queued);
    rig.system.link.dispatch_link_messages(true);
    EXPECT_EQ(rig.stations().remote_cars[2].fresh.load(), 0);
}

TEST(LinkWire, FreshRecordGoesIntoTheSnapshotOnlyDuringARace) {
    link_rig rig;
    car_states[2].joined = 1;
    ASSERT_EQ(receive(rig.system.link, fixture("car_state")), link_result::queued);
    rig.system.link.dispatch_link_messages(true);
    rig.stations().take_remote_cars(true);
    const car_state& car = car_states[2];
    EXPECT_EQ(car.snapshot_position, (vector3{100.5f, -200.25f, 7.0f}));
    EXPECT_EQ(car.snapshot_time, 123456789);
    EXPECT_FLOAT_EQ(car.snapshot_rate, 1.25f);
    EXPECT_EQ(car.car_type, 5);
    EXPECT_EQ(car.car_setup, 2);
    EXPECT_EQ(car.collisions_on, 1);
    EXPECT_EQ(car.surface_kind, (std::array<std::int16_t, 4>{4, 3, 2, 1}));
    // The first record for the car gets a single step, unlike the 30 of the one that follows it.
    EXPECT_EQ(car.delta_steps, 1);
    // Taking a record clears its fresh mark, so the same record isn't applied again on the next
    // call.
    EXPECT_EQ(rig.stations().remote_cars[2].fresh.load(), 0);

    // The next record blends toward its orientation over 30 steps.
    ASSERT_EQ(receive(rig.system.link, fixture("car_state")), link_result::queued);
    rig.system.link.dispatch_link_messages(true);
    rig.stations().take_remote_cars(true);
    EXPECT_EQ(car_states[2].delta_steps, 30);

    // Outside a race the record is dropped.
    car_states[2].snapshot_time = 0;
    ASSERT_EQ(receive(rig.system.link, fixture("car_state")), link_result::queued);
    rig.system.link.dispatch_link_messages(true);
    rig.stations().take_remote_cars(false);
    EXPECT_EQ(rig.stations().remote_cars[2].fresh.load(), 0);
    // The time was zeroed beforehand, so an applied record would show here as 123456789. Fresh is
    // cleared even though nothing was copied, which keeps a stale record from entering the next
    // race.
    EXPECT_EQ(car_states[2].snapshot_time, 0);
}

}  // namespace
}  // namespace tvl
