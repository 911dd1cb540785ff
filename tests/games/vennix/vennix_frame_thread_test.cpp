// The second game's frame on the main thread against the real simulation
// thread for a while: the station negotiation on the shared claim, the
// station states a peer sends through their ring, the pedal and gear words,
// the number pad's code in this cabinet's record and the outgoing message
// written from both threads (also run under ThreadSanitizer).
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "games/vennix/vennix_race_rig.h"
#include "base/current_game.h"
#include "games/vennix/flow/program_services.h"
#include "games/vennix/flow/remote_actions.h"
#include "games/vennix/link/link_period.h"
#include "games/vennix/link/vennix_link.h"
#include "games/vennix/race/car_model.h"
#include "games/vennix/race/race_services.h"
#include "games/vennix/vennix_game_hooks.h"
#include "runtime/drone_schedule.h"
#include "runtime/game_clock.h"
#include "runtime/game_hooks.h"
#include "runtime/link/station_claim.h"
#include "runtime/race_globals.h"
#include "runtime/simulation_thread.h"
#include "support/simulation_rig.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;

// The program's services with number-pad keys pressed by the test.
class keyed_services final : public vennix_flow_services {
public:
    explicit keyed_services(std::mutex& game_mutex) : inner_(&game_mutex, nullptr, nullptr, game_time()) {}

    std::int64_t now_ms() override { return inner_.now_ms(); }
    vennix_frame_inputs read_inputs() override {
        vennix_frame_inputs in = inner_.read_inputs();
        in.pressed = pressed;
        return in;
    }
    std::unique_lock<std::mutex> lock_game() override { return inner_.lock_game(); }
    void set_wheel_force(float force) override { inner_.set_wheel_force(force); }
    void set_lamp_bits(std::uint64_t bits, bool lit) override { inner_.set_lamp_bits(bits, lit); }
    std::uint64_t lamp_bits() override { return inner_.lamp_bits(); }
    void leds_off() override { inner_.leds_off(); }
    std::uint32_t random15() override { return inner_.random15(); }
    void seed_random(std::uint32_t seed) override { inner_.seed_random(seed); }
    std::uint32_t calendar_minutes() override { return inner_.calendar_minutes(); }
    vennix_sound_layer* sound_layer() override { return inner_.sound_layer(); }
    vennix_sound_calls& sound_calls() override { return inner_.sound_calls(); }
    void listener(sound_listener& out) override { inner_.listener(out); }
    std::span<const collision_instance* const> sound_zones() override { return inner_.sound_zones(); }
    player_car_sample player_car() override { return inner_.player_car(); }
    vennix_settings* settings() override { return nullptr; }

    std::uint64_t pressed = 0;

private:
    program_vennix_services inner_;
};

TEST(vennix_frame_thread, the_frame_runs_against_the_simulation_thread) {
    test::start_vennix_race_world(game_mode_attract, 0);

    std::mutex game_mutex;
    test::vennix_program_session session(game_mutex);
    vennix_game_hooks& hooks = session.hooks;
    keyed_services keyed(game_mutex);
    hooks.flow().services = &keyed;
    // Gear changes are watched from the start.
    hooks.flow().state.hints.flags = 0x30;
    station_claim& claim = shared_station_claim();
    claim.reset(game_time().now_ms.load());
    vennix_link& link = vennix_cabinet_link();

    test::running_simulation sim(game_mutex);

    // A peer cabinet, station 3, sends its state every 20 ms from a thread
    // of its own, as a transport would.
    std::atomic<bool> peer_running{true};
    std::thread peer([&] {
        auto own = std::make_unique<vennix_link>();
        start_vennix_link_session(*own);
        own->own_record().claimed_station = 3;
        own_station_values values;
        values.own_station = 3;
        values.game_state = 4;
        while (peer_running.load()) {
            exchange_vennix_cabinet_status(*own, values, game_time().now_ms.load());
            if (own->outgoing.waiting()) deliver_vennix_message(link, own->outgoing.take());
            std::this_thread::sleep_for(20ms);
        }
    });

    // The states the frames go through, each for a while: the pedal watch
    // arms, watches and judges; the race states run the sound phase.
    const std::uint16_t states[] = {4, 8, 9, 0, 4, 8, 14, 10};
    const auto end = std::chrono::steady_clock::now() + 1600ms;
    int frame = 0;
    std::uint32_t peer_seen = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (frame % 40 == 0) {
            race_globals.game_mode = states[(frame / 40) % std::size(states)];
            race_globals.cars_ready = race_globals.game_mode.load() == game_mode_race ? 1 : 0;
        }
        // "1", "2", "#" now and then: an entered code for the station record.
        keyed.pressed = frame % 30 == 0 ? std::uint64_t{1} << 20 : frame % 30 == 1 ? std::uint64_t{1} << 21
                        : frame % 30 == 2 ? std::uint64_t{1} << 31 : 0;
        hooks.run_frame();
        if (frame % 25 == 0) send_dob_action(hooks.flow(), {frame, 1, 2, 3});
        peer_seen |= link.station_records()[3].present.load();
        ++frame;
        std::this_thread::sleep_for(2ms);
    }
    peer_running = false;
    peer.join();
    sim.join();
    session.end();
    race_globals.game_mode = game_mode_attract;
    race_globals.cars_ready = 0;

    EXPECT_FALSE(sim.control.failure.pending());
    EXPECT_GT(sim.control.periods.load(), 50u);
    EXPECT_GT(frame, 100);
    EXPECT_EQ(peer_seen, 1u) << "the peer's state reached its record";
    EXPECT_EQ(link.station_records()[3].claimed_station.load(), 3);
    // 1.6 s is past the first pass (at 1251 ms) and its confirmation.
    const std::uint32_t claimed = claim.claimed_station_number.load();
    EXPECT_NE(claimed, station_claim::none);
    EXPECT_NE(claimed, 3u) << "the peer's number is struck";
    EXPECT_EQ(link.own_record().claimed_station.load(), claimed);
}

}  // namespace
}  // namespace tvl
