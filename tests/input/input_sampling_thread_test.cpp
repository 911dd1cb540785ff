// The simulation thread samples while the main thread adds, removes and
// merges devices.
#include "input_fixture.h"

#include "input/profiles/control_ids.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

namespace tvl {
namespace {

TEST(input_sampling, devices_come_and_go_while_the_simulation_samples) {
    test::start_sdl_input();
    test::input_rig rig;
    // The key spells the vendor and product ids given to the virtual wheel below, and the binding
    // on axis 0 lets the profile turn that axis into steering.
    joystick_profile p = init_joystick_profile("Wheel", "1234-4321", device_type::wheel_and_pedals);
    axis_binding steer;
    steer.target = axis_target::steering;
    steer.range_start = -32768;
    steer.range_end = 32767;
    p.axis_bindings[0] = steer;
    rig.joysticks.emplace(p.header.key, p);

    std::atomic<bool> running{true};
    std::atomic<int> samples{0};
    std::atomic<bool> out_of_range{false};
    // Not atomic: the simulation thread writes it, and the main thread reads it only after join.
    std::string failure;
    std::thread simulation([&] {
        // An exception leaving a thread's function ends the process, so its text is kept for the
        // check at the end.
        try {
            sampled_inputs out;
            while (running.load()) {
                // The sample is taken with game_mutex held, so sample_game_inputs must not lock it
                // again: std::mutex is not recursive.
                std::lock_guard lock(rig.game_mutex);
                rig.manager.sample_game_inputs(out);
                // Written as a negated comparison so that NaN, which fails every comparison,
                // counts as out of range.
                if (!(std::fabs(out.steering_sample) <= 1.0f)) {
                    out_of_range = true;
                }
                samples.fetch_add(1);
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
    });

    auto pump = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            rig.manager.handle_event(e);
        }
    };
    for (int round = 0; round < 40; ++round) {
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_WHEEL;
        desc.vendor_id = 0x1234;
        desc.product_id = 0x4321;
        desc.naxes = 2;
        desc.nbuttons = 4;
        desc.name = "Threaded Wheel";
        const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
        ASSERT_NE(id, 0u);
        // Lets the manager handle the arrival first; SDL_GetJoystickFromID finds only opened
        // joysticks.
        pump();
        // Runs from -16000 in round 0 to 15200 in round 39, which fits 16 bits.
        SDL_SetJoystickVirtualAxis(SDL_GetJoystickFromID(id), 0, static_cast<Sint16>(round * 800 - 16000));
        {
            std::lock_guard lock(rig.game_mutex);
            SDL_UpdateJoysticks();
        }
        pump();
        rig.manager.clear_edges();
        rig.manager.merge();
        // Alternates modes 0 and 1, so samples can meet both.
        rig.manager.set_input_mode(static_cast<std::uint8_t>(round % 2));
        if (round % 3 == 0) {
            rig.manager.apply_profiles();
        }
        SDL_DetachVirtualJoystick(id);
        pump();
    }
    // Give the sampler a moment with the list empty again.
    const int seen = samples.load();
    while (samples.load() < seen + 10) {
        std::this_thread::yield();
    }
    running = false;
    simulation.join();
    EXPECT_TRUE(failure.empty()) << failure;
    EXPECT_FALSE(out_of_range);
    EXPECT_EQ(rig.manager.device_count(), 0u);
    EXPECT_GT(samples.load(), 0);
}

} // namespace
} // namespace tvl
