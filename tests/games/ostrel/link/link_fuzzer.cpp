// Arbitrary frames through the receive path and both dispatches with the
// real handlers, and straight into each handler, then one simulation period
// through the game's hook table: no crash, no read past a buffer, no
// undefined arithmetic on a peer's values, and the rings never hold more than
// they can.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/current_game.h"
#include "games/ostrel/link/ostrel_link_session.h"
#include "games/ostrel/link/world_object_link.h"
#include "games/ostrel/ostrel_game_hooks.h"
#include "input/sampled_inputs.h"
#include "runtime/car_state.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/player_race_state.h"
#include "runtime/race_globals.h"
#include "runtime/simulation_thread.h"
#include "runtime/thread_control.h"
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
    static ostrel_link_system& system = []() -> ostrel_link_system& {
        game_time().set_source(time);
        return ostrel_cabinet_link();
    }();
    static ostrel_game_hooks hooks(nullptr);
    static sampled_inputs inputs;
    static sim_thread_control control;
    static small_pool objects;
    if (size < 4) return 0;

    register_game_hooks(game_ostrel, &hooks);
    control.clock = &game_time();
    control.inputs = &inputs;
    race_globals = shared_race_globals{};
    car_states = {};
    player_race_states = {};
    static const std::uint16_t modes[] = {0, 4, 6, 8, 12, 14};
    race_globals.game_mode = modes[data[0] % 6];
    race_globals.mirrored_track = data[0] & 0x80 ? 1 : 0;
    race_globals.race_station_mask = data[1];
    race_globals.race_car_count = static_cast<std::uint8_t>(data[2] % 9);
    race_globals.cars_ready = data[2] & 0x20 ? 1 : 0;
    // The peers' cars take part where their stations do; the player's car
    // stands still, so the period runs only the link's and the peers' work.
    for (std::size_t car = 1; car < link_slot_count; ++car) {
        car_states[car].joined = (data[1] >> car) & 1;
        car_states[car].participant_kind = car_states[car].joined != 0 ? 2 : 0;
    }
    car_states[0].car_status = -1;
    car_states[0].active = 0;
    game_time().now_ms = 100'000 + data[3] * 1000;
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
    // The simulation thread's period: status exchange, link steps and, in a
    // race with the cars placed, the peers' car states into their cars.
    run_simulation_period(control, game_ostrel);
    system.stations.take_remote_cars(true);
    system.link.end_session();
    register_game_hooks(game_ostrel, nullptr);
    return 0;
}
