/*
 * Exercises the audio system's levels, its engine threads and its device events on SDL's dummy
 * driver. Small engine bodies stand in for the real engines: each receives a handle, sets ready
 * once it is up and returns when running is cleared. Starting waits for ready or for the body to
 * end, which is why tests can check counters straight after a start. Device events are mostly
 * handed straight to the event callback.
 */
#include "audio/audio_system.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// SDL's audio subsystem on its dummy driver, once for the whole file.
class audio_environment : public testing::Environment {
public:
    void SetUp() override {
        // The hint has to precede SDL_Init, which picks the audio driver.
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
        ASSERT_TRUE(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS)) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};
// GoogleTest takes ownership of the environment and deletes it. Registering during static
// initialisation puts it in place before the tests run.
const auto* const environment = testing::AddGlobalTestEnvironment(new audio_environment);

struct counting_listener : tvl::audio_format_listener {
    // Atomic because event callbacks may arrive on a thread other than the test's.
    std::atomic<int> calls{0};
    void on_format_changed(const SDL_AudioSpec&) override { ++calls; }
};

// The body keeps a reference to starts, so the counter must outlive the engine thread.
tvl::audio_engine_body polite_engine(std::atomic<int>& starts) {
    return [&starts](tvl::audio_engine_handle& h) {
        // Counted before ready is set, so a start that has returned true already shows in the
        // counter.
        ++starts;
        h.ready.store(true);
        while (h.running.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
}

TEST(audio_system, opens_the_default_device_with_its_format_and_levels) {
    tvl::audio_system audio({0.5f, 0.2f, 0.25f, false});
    EXPECT_TRUE(audio.device().is_open());
    EXPECT_NE(audio.device().id(), 0u);
    EXPECT_GT(audio.device().format().freq, 0);
    // Levels are volume times 120: 0.5 gives 60 and 0.2 gives 24.
    EXPECT_EQ(audio.first_game_levels().level_a.load(), 60u);
    EXPECT_EQ(audio.first_game_levels().level_b.load(), 24u);
    EXPECT_EQ(audio.first_game_levels().reverb_switch.load(), 0);
    audio.shutdown_audio();
    EXPECT_FALSE(audio.device().is_open());
    EXPECT_EQ(audio.device().id(), 0u);
}

TEST(audio_system, levels_round_halves_away_from_zero) {
    // Rounding halves to even would give 92 here.
    EXPECT_EQ(tvl::round_level(92.5), 93);
    EXPECT_EQ(tvl::round_level(60.49), 60);
    EXPECT_EQ(tvl::round_level(0.0), 0);
}

TEST(audio_system, applied_settings_reach_the_levels_live) {
    tvl::audio_system audio({1.0f, 1.0f, 0.25f, true});
    std::atomic<bool> reading{true};
    std::atomic<std::uint32_t> seen{0};
    // An engine thread reads the levels while the settings change.
    std::thread engine([&] {
        while (reading.load()) seen.store(audio.first_game_levels().level_a.load());
    });
    audio.apply_settings({0.5f, 0.25f, 0.1f, false});
    EXPECT_EQ(audio.settings().game_volume.load(), 0.5f);
    EXPECT_EQ(audio.first_game_levels().level_a.load(), 60u);
    EXPECT_EQ(audio.first_game_levels().level_b.load(), 30u);
    EXPECT_EQ(audio.first_game_levels().reverb_switch.load(), 0);
    audio.update_levels(false);  // no input focus: limited to the background volume
    // Both volumes, 0.5 and 0.25, are above the background volume of 0.1, so each level becomes
    // 0.1 * 120 = 12.
    EXPECT_EQ(audio.first_game_levels().level_a.load(), 12u);
    EXPECT_EQ(audio.first_game_levels().level_b.load(), 12u);
    audio.update_levels(true);
    EXPECT_EQ(audio.first_game_levels().level_a.load(), 60u);
    // The reader loops until this flag clears, so a join before it would never return.
    reading.store(false);
    engine.join();
}

TEST(audio_system, starting_an_engine_twice_runs_one) {
    tvl::audio_system audio({});
    std::atomic<int> starts{0};
    audio.set_engine_body(2, polite_engine(starts));
    EXPECT_TRUE(audio.start_audio_engine(2));
    // A second start reports true because the engine is running, but the body is not entered
    // again.
    EXPECT_TRUE(audio.start_audio_engine(2));
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(audio.engine_running(2));
    audio.stop_audio_engine(2);
    EXPECT_FALSE(audio.engine_running(2));
}

TEST(audio_system, other_game_numbers_do_nothing) {
    tvl::audio_system audio({});
    std::atomic<int> starts{0};
    audio.set_engine_body(1, polite_engine(starts));
    EXPECT_FALSE(audio.start_audio_engine(0));  // no engine: not reported as started
    audio.stop_audio_engine(3);
    EXPECT_EQ(starts, 0);
    EXPECT_FALSE(audio.start_audio_engine(2));  // a game without an engine body
    EXPECT_FALSE(audio.engine_running(2));
    EXPECT_TRUE(audio.start_audio_engine(1));
    EXPECT_EQ(starts, 1);
}

TEST(audio_system, an_engine_that_fails_before_ready_is_reported_not_waited_for) {
    tvl::audio_system audio({});
    // The exception is thrown on the engine's thread, where letting it escape would end the
    // process. It has to be caught there and turned into a failed start.
    audio.set_engine_body(1, [](tvl::audio_engine_handle&) { throw std::runtime_error("Missing Audio ROM file: x"); });
    EXPECT_FALSE(audio.start_audio_engine(1));
    EXPECT_FALSE(audio.engine_running(1));

    audio.set_engine_body(2, [](tvl::audio_engine_handle&) {});  // returns without ever being ready
    EXPECT_FALSE(audio.start_audio_engine(2));
}

TEST(audio_system, a_session_engine_that_fails_to_start_is_reported_not_run_silent) {
    struct row {
        const char* what;
        tvl::audio_engine_body body;
        const char* error;  // null: the start goes on silently
    };
    std::atomic<int> starts{0};
    const row rows[] = {
        {"missing ROM", [](tvl::audio_engine_handle&) { throw std::runtime_error("Missing Audio ROM file: audio.u62"); },
         "Missing Audio ROM file: audio.u62"},
        {"ended before ready", [](tvl::audio_engine_handle&) {}, "the engine ended before it was ready"},
        {"no engine body", nullptr, nullptr},
        {"a working engine", polite_engine(starts), nullptr},
    };
    for (const row& r : rows) {
        tvl::audio_system audio({});
        audio.set_engine_body(1, r.body);
        if (r.error == nullptr) {
            // The working engine is still running when this iteration ends, so destroying audio
            // has to stop it. starts lives outside the loop for that reason.
            EXPECT_NO_THROW(audio.start_session_audio_engine(1)) << r.what;
            continue;
        }
        try {
            audio.start_session_audio_engine(1);
            ADD_FAILURE() << r.what << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), r.error) << r.what;
        }
        EXPECT_FALSE(audio.engine_running(1)) << r.what;
    }
    EXPECT_EQ(starts, 1);

    // Without a playback device the game runs silent: nothing to report.
    tvl::audio_system audio({});
    // This body throws, so an error would surface if the closed device did not suppress it.
    audio.set_engine_body(1, rows[0].body);
    audio.device().close();
    EXPECT_NO_THROW(audio.start_session_audio_engine(1));
}

TEST(audio_system, exit_sequence_clears_flags_then_joins_both) {
    tvl::audio_system audio({});
    std::atomic<int> starts{0};
    audio.set_engine_body(1, polite_engine(starts));
    audio.set_engine_body(2, polite_engine(starts));
    ASSERT_TRUE(audio.start_audio_engine(1));
    ASSERT_TRUE(audio.start_audio_engine(2));
    // Clearing both flags first lets the engines wind down side by side. A join with the flag
    // still set would wait forever, since polite_engine leaves its loop only when running is
    // false.
    audio.clear_running_flags();
    audio.join_audio_engines();
    EXPECT_FALSE(audio.engine_running(1));
    EXPECT_FALSE(audio.engine_running(2));
}

TEST(audio_device, format_change_reaches_listeners_only_for_the_open_playback_device) {
    tvl::audio_system audio({});
    counting_listener listener;
    audio.device().add_format_listener(&listener);
    audio.device().add_format_listener(&listener);

    SDL_Event event{};
    event.type = SDL_EVENT_AUDIO_DEVICE_FORMAT_CHANGED;
    event.adevice.which = audio.device().id() + 1000;
    // Calling the callback directly makes delivery synchronous, so the counter can be checked at
    // once.
    tvl::audio_device::on_audio_device_event(&audio.device(), &event);
    EXPECT_EQ(listener.calls, 0);

    event.adevice.which = audio.device().id();
    event.adevice.recording = true;
    tvl::audio_device::on_audio_device_event(&audio.device(), &event);
    EXPECT_EQ(listener.calls, 0);

    event.adevice.recording = false;
    tvl::audio_device::on_audio_device_event(&audio.device(), &event);
    EXPECT_EQ(listener.calls, 2);  // registered twice, called twice

    // One removal drops both registrations.
    audio.device().remove_format_listener(&listener);
    tvl::audio_device::on_audio_device_event(&audio.device(), &event);
    EXPECT_EQ(listener.calls, 2);
}

TEST(audio_device, closing_removes_the_event_watch) {
    tvl::audio_system audio({});
    tvl::audio_device& device = audio.device();
    SDL_Event event{};
    event.type = SDL_EVENT_USER;
    // SDL_PushEvent calls the event watches before it returns, so the count below needs no event
    // loop.
    ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
    const std::uint64_t seen_while_open = device.watched_events();
    EXPECT_GT(seen_while_open, 0u) << "the watch was never installed";

    // Closed but still alive: a watch left behind would still be called.
    audio.shutdown_audio();
    ASSERT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
    SDL_PumpEvents();
    EXPECT_EQ(device.watched_events(), seen_while_open);
    // Empties the queue so the pushed events do not reach a later test.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

}  // namespace
