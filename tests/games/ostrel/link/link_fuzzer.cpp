// Arbitrary frames through the receive path and both dispatches with the
// real handlers, and straight into each handler: no crash, no read past a
// buffer, and the rings never hold more than they can.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/link/world_object_link.h"
#include "runtime/car_state.h"
#include "runtime/game_clock.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/time_source.h"

namespace {

class still_time final : public tvl::time_source {
public:
    std::int64_t now_ns() override { return 1'000'000'000; }
    void sleep_for_ns(std::int64_t) override {}
    void sleep_until_ns(std::int64_t) override {}
};

class small_pool final : public tvl::world_object_link {
public:
    std::size_t object_capacity() const override { return 4; }
    void fire_object_event(std::size_t index, std::uint32_t) override {
        if (index >= 4) std::abort();
    }
    void apply_object_state(std::size_t index, const tvl::world_object_link_state&) override {
        if (index >= 4) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tvl;
    static still_time time;
    static game_clock clock(time);
    static ostrel_link_system system(&clock);
    static small_pool objects;
    if (size < 4) return 0;

    race_globals = shared_race_globals{};
    car_states = {};
    player_race_states = {};
    static const std::uint16_t modes[] = {0, 4, 6, 8, 12, 14};
    race_globals.game_mode = modes[data[0] % 6];
    race_globals.mirrored_track = data[0] & 0x80 ? 1 : 0;
    race_globals.race_station_mask = data[1];
    race_globals.race_car_count = static_cast<std::uint8_t>(data[2] % 9);
    clock.now_ms = 100'000 + data[3] * 1000;
    start_ostrel_link_session(system, nullptr);
    system.stations.set_world_objects(&objects);
    system.stations.flow.link_join_state.store(data[2] >> 6);
    data += 4;
    size -= 4;

    // Each frame: a 2-byte size hint, then up to 256 frame bytes.
    while (size >= 2) {
        const std::uint16_t hint = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
        data += 2;
        size -= 2;
        const std::size_t n = std::min<std::size_t>(size, link::buffer_size);
        link_buffer frame;
        std::memcpy(frame.data.data(), data, n);
        data += n;
        size -= n;

        const std::span<const std::uint8_t> message(frame.data.data() + link::frame_header_size,
                                                    n > link::frame_header_size ? n - link::frame_header_size : 0);
        link_chain node;
        const std::uint16_t length = static_cast<std::uint16_t>(hint >> 4);
        if (system.link.link_receive(link_receive_kind::check_header, length, hint & 0x3F, message, node) ==
            link_result::accepted) {
            node->data = frame.data;
            system.link.link_receive(link_receive_kind::queue, 0, 0, {}, node);
        }
        switch (hint % 5) {
        case 0: system.stations.handle_link_car_state(frame_of(frame)); break;
        case 1: system.stations.handle_link_ack(frame_of(frame)); break;
        case 2: system.stations.handle_link_command(frame_of(frame)); break;
        case 3: system.stations.handle_link_station_message(frame_of(frame)); break;
        default: system.stations.handle_link_object_event(frame_of(frame)); break;
        }
        if (system.link.message_queue().size() >= link_ring::capacity) std::abort();
    }
    system.link.dispatch_link_messages(false);
    run_ostrel_link_step(system);
    system.stations.take_remote_cars(true);
    system.link.end_session();
    return 0;
}
