#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "games/vennix/sound/sound_call_layer.h"
#include "games/vennix/sound/sound_call_sending.h"
#include "runtime/event_ring.h"

namespace tvl {
namespace {

// The player's engine on the simulation thread against the main thread's
// stops and resets, all under the game mutex; a worker drains the ring and
// other threads number replies meanwhile.
TEST(sound_call_layer_threads, stops_and_resets_hold_the_game_mutex) {
    sound_call_rings rings;
    set_active_sound_rings(&rings);
    vennix_sound_calls calls;
    std::mutex game_mutex;
    std::atomic<bool> done{false};

    std::thread simulation([&] {
        for (int i = 0; i < 2000; ++i) {
            std::lock_guard lock(game_mutex);
            if (!calls.player_engine.running) {
                calls.update_player_engine_sound(i, static_cast<std::uint16_t>(i * 7));
            } else {
                calls.player_engine.pitch_input = i;
                calls.send_engine_layers(calls.player_engine);
            }
        }
        done = true;
    });
    std::thread worker([&] {
        std::size_t taken = 0;
        while (!done.load() || rings.calls.size() != 0) {
            if (rings.calls.take()) ++taken;
        }
        (void)taken;
    });
    std::thread numbering([&] {
        reply_record reply;
        const std::uint16_t words[] = {0x5500};
        while (!done.load()) send_sound_call(words, &reply);
    });
    while (!done.load()) {
        std::lock_guard lock(game_mutex);
        calls.stop_engine_layers(0);
        calls.stop_car_sounds(0);
        calls.reset_sound_calls();
    }
    simulation.join();
    worker.join();
    numbering.join();
    set_active_sound_rings(nullptr);
    EXPECT_NE(next_sound_sequence(), 0u);
}

}  // namespace
}  // namespace tvl
