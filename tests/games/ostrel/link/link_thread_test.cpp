// The link from both game threads at once: the main thread sends commands and
// drains its queue while the simulation thread claims a station number, sends
// the race set-up, exchanges status frames and takes in peers' car states.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "games/ostrel/link/link_rig.h"

namespace tvl {
namespace {

using test::link_rig;

// A peer's car state for `car` (a sequence a loop-back never carries).
std::array<std::uint8_t, link::buffer_size> peer_car_state(std::uint16_t car, float x) {
    std::array<std::uint8_t, link::buffer_size> frame{};
    std::uint8_t* m = frame.data() + link::frame_header_size;
    link::write_message_header(std::span<std::uint8_t>(m, link::first_buffer_message), link::type_message,
                               link::id_car_state, car_state_field::size, 0, 16, 0);
    store_le(m + car_state_field::station_at, link::node_number);
    store_le(m + car_state_field::car_at, car);
    store_le(m + car_state_field::position_at, x);
    store_le(m + car_state_field::quaternion_at, 1.0f);
    store_le(m + car_state_field::rate_at, 1.0f);
    return frame;
}

void receive(cabinet_link& link, const std::array<std::uint8_t, link::buffer_size>& frame) {
    const std::span<const std::uint8_t> message(frame.data() + link::frame_header_size, link::first_buffer_message);
    link_chain node;
    if (link.link_receive(link_receive_kind::check_header, car_state_field::size, link::loop_back_size_hint,
                          message, node) != link_result::accepted)
        return;
    node->data = frame;
    link.link_receive(link_receive_kind::queue, 0, 0, {}, node);
}

TEST(LinkThreads, MainThreadDrainsWhileTheSimulationThreadSends) {
    link_rig rig;
    std::mutex game_mutex;
    ostrel_link& stations = rig.stations();
    cabinet_link& link = rig.system.link;
    stations.set_game_mutex(&game_mutex);
    link.send_tap = nullptr;

    race_globals.game_mode = 6;
    race_globals.selected_track = 2;
    race_globals.race_station_mask = 1;
    race_globals.countdown_seconds = 3;
    // The set-up words first, then the join state that publishes them.
    stations.flow.race_options = race_options_built | 0x02;
    stations.flow.race_car_sources = 0xFFFFFF08;
    stations.flow.race_grid_positions = 0;
    stations.flow.link_join_state.store(1, std::memory_order_release);

    // What reaches the main thread's handler of ids 22, counted before the
    // real handler runs.
    std::atomic<int> claims_seen{0};
    std::atomic<int> setups_seen{0};
    std::atomic<bool> setup_taken{false};
    link.register_handler(link::id_station_command, [&](link_frame_view f) {
        const auto command = load_le<std::uint32_t>(f.data() + link::frame_header_size + command_message::command_at);
        if (command == link_command::station_claim) ++claims_seen;
        if (command == link_command::race_setup) ++setups_seen;
        const std::int32_t r = stations.handle_link_station_message(f);
        if (stations.flow.race_setup_received != 0) setup_taken = true;
        return r;
    });

    constexpr int periods = 3000;
    std::atomic<bool> done{false};
    std::atomic<int> fresh_outside_race{0};
    std::thread simulation([&] {
        for (int i = 0; i < periods; ++i) {
            // The race starts once the main thread has taken the set-up
            // (only car select takes it), however the threads were scheduled;
            // a set-up lost to a full queue goes again.
            while (i == periods / 2 && !setup_taken.load()) {
                {
                    std::lock_guard lock(game_mutex);
                    run_ostrel_link_steps(rig.system);
                }
                std::this_thread::yield();
            }
            std::lock_guard lock(game_mutex);
            if (i == periods / 2) {
                // The race starts with the peers' cars placed.
                for (std::size_t c = 1; c < link_slot_count; ++c) car_states[c].joined = 1;
                race_globals.game_mode = 8;
                race_globals.cars_ready = 1;
            }
            rig.clock.now_ms = 101'000 + 20 * static_cast<std::int64_t>(i);
            receive(link, peer_car_state(static_cast<std::uint16_t>(1 + i % 7), static_cast<float>(i)));
            rig.period();
            for (std::size_t c = 1; c < link_slot_count; ++c)
                if (stations.remote_cars[c].fresh.load() != 0) ++fresh_outside_race;
        }
        done = true;
    });

    int status_sent = 0;
    while (!done.load()) {
        stations.send_link_status();
        ++status_sent;
        stations.send_object_event(3, 1);
        link.dispatch_link_messages(false);
        // The game-mode machine clears the per-frame byte after its work.
        race_globals.link_race_setup_flag = 0;
        std::this_thread::yield();
    }
    simulation.join();
    link.dispatch_link_messages(false);

    EXPECT_GT(status_sent, 0);
    // A claim goes out every 250 ms of the simulated minute (a busy machine
    // may lose some to a full queue), the set-up whenever the byte is clear.
    EXPECT_GT(claims_seen.load(), 0);
    EXPECT_GE(setups_seen.load(), 1);
    EXPECT_EQ(stations.flow.race_setup_received, 1);
    EXPECT_NE(link.claim.claimed_station_number.load(), station_claim::none);
    EXPECT_GT(rig.system.status.stations[0].received, 0u);
    // Each period's fresh records were taken (in the race) or cleared; the
    // race's snapshots hold each car's last state.
    EXPECT_EQ(fresh_outside_race.load(), 0);
    for (std::size_t c = 1; c < link_slot_count; ++c)
        EXPECT_GE(car_states[c].snapshot_position[0], static_cast<float>(periods - 7)) << "car " << c;
    EXPECT_TRUE(link.car_state_queue().empty());
    EXPECT_LT(link.message_queue().size(), link_ring::capacity);
}

}  // namespace
}  // namespace tvl
