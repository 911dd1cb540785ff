// The end-to-end tests' gamepad: its command lines, and the commands reaching
// the input manager through SDL as a real gamepad's would.
#include "input_fixture.h"

#include "input/profiles/control_ids.h"
#include "input/sdl_gamepad_device.h"
#include "input/scripted_gamepad.h"
#include "support/temp_folder.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <fstream>

namespace tvl {
namespace {

using command = scripted_gamepad_command;

TEST(scripted_gamepad_lines, are_read_or_refused_whole) {
    struct row {
        const char* line;
        std::optional<command> expected;
    };
    const row rows[] = {
        {"axis 0 -32768", command{command::kind::axis, 0, -32768}},
        {"  axis\t5 32767 \r", command{command::kind::axis, 5, 32767}},
        {"button 0 1", command{command::kind::button, 0, 1}},
        {"button 6 0", command{command::kind::button, 6, 0}},
        {"axis 0 32768", std::nullopt},             // beyond an axis
        {"axis 6 0", std::nullopt},                 // no such axis
        {"axis -1 0", std::nullopt},
        {"button 0 2", std::nullopt},               // a button is up or down
        {"button 26 1", std::nullopt},              // no such button
        {"axis 0 12x", std::nullopt},               // not a number
        {"axis 0", std::nullopt},                   // value missing
        {"axis 0 1 2", std::nullopt},               // a word too many
        {"hat 0 1", std::nullopt},
        {"", std::nullopt},
    };
    for (const row& r : rows) {
        const std::optional<command> got = parse_scripted_gamepad_line(r.line);
        ASSERT_EQ(got.has_value(), r.expected.has_value()) << r.line;
        if (!got) continue;
        EXPECT_EQ(got->what, r.expected->what) << r.line;
        EXPECT_EQ(got->index, r.expected->index) << r.line;
        EXPECT_EQ(got->value, r.expected->value) << r.line;
    }
}

class scripted_gamepad_device : public testing::Test {
protected:
    void SetUp() override { test::start_sdl_input(); }

    void pump() {
        SDL_UpdateJoysticks();
        SDL_Event e;
        while (SDL_PollEvent(&e)) rig_.manager.handle_event(e);
    }

    // One pass of the main loop: the edges cleared, the commands read, SDL's
    // events handled and the devices merged into the game's copy.
    void run_frame(scripted_gamepad& pad) {
        rig_.manager.clear_edges();
        pad.poll();
        pump();
        rig_.manager.merge();
    }

    void append(const std::string& text) {
        std::ofstream out(commands_, std::ios::app | std::ios::binary);
        out << text;
    }

    test::temp_folder folder_;
    std::filesystem::path commands_ = folder_.path() / "commands";
    test::input_rig rig_;
};

TEST_F(scripted_gamepad_device, steers_and_presses_the_pedals_through_the_input_manager) {
    append("");
    scripted_gamepad pad(commands_);
    pump();
    ASSERT_TRUE(SDL_IsGamepad(pad.instance_id()));
    ASSERT_EQ(rig_.manager.device_count(), 1u);
    auto* device = dynamic_cast<sdl_gamepad_device*>(&rig_.manager.device(0));
    ASSERT_NE(device, nullptr);
    // Untouched, the pedals rest released.
    EXPECT_EQ(device->state.analog[analog_accelerator], 0.0f);
    EXPECT_EQ(device->state.analog[analog_brake], 0.0f);

    // A line arrives in two writes; nothing happens before its end.
    append("axis 5 327");
    pad.poll();
    pump();
    EXPECT_EQ(device->state.analog[analog_accelerator], 0.0f);
    append("67\naxis 0 -32768\nnonsense\nbutton 6 1\n");
    pad.poll();
    pump();
    EXPECT_EQ(device->state.analog[analog_accelerator], 1.0f);
    EXPECT_NE(device->state.game_held & (std::uint64_t{1} << game_control::start), 0u);
    rig_.manager.merge();
    sampled_inputs out;
    rig_.manager.sample_game_inputs(out);
    EXPECT_EQ(out.steering_sample, -1.0f);

    // Released again; the brake from its rest to full.
    append("axis 5 -32768\nbutton 6 0\naxis 4 32767\n");
    pad.poll();
    pump();
    EXPECT_EQ(device->state.analog[analog_accelerator], 0.0f);
    EXPECT_EQ(device->state.analog[analog_brake], 1.0f);
    EXPECT_EQ(device->state.game_held & (std::uint64_t{1} << game_control::start), 0u);
}

TEST_F(scripted_gamepad_device, a_tap_written_at_once_reaches_the_game_as_a_press_then_a_release) {
    append("");
    scripted_gamepad pad(commands_);
    pump();
    ASSERT_EQ(rig_.manager.device_count(), 1u);
    // The d-pad's view buttons, each tapped: down and up in one write, and a
    // pedal line after them that waits its turn.
    const struct {
        int button;
        std::int32_t control;
    } taps[] = {{13, game_control::view1}, {11, game_control::view2}, {14, game_control::view3}};
    const auto frame = [&] { run_frame(pad); };
    const game_input_block& game = rig_.manager.game_inputs;
    for (const auto& tap : taps) {
        const std::uint64_t bit = std::uint64_t{1} << tap.control;
        const std::string b = std::to_string(tap.button);
        append("button " + b + " 1\nbutton " + b + " 0\naxis 5 32767\n");
        frame();
        EXPECT_NE(game.pressed.load() & bit, 0u) << tap.button;
        EXPECT_NE(game.held.load() & bit, 0u) << tap.button;
        EXPECT_EQ(game.analog[analog_accelerator].load(), 0.0f) << "the pedal waits";
        frame();
        EXPECT_EQ(game.held.load() & bit, 0u) << tap.button;
        EXPECT_NE(game.released.load() & bit, 0u) << tap.button;
        EXPECT_EQ(game.analog[analog_accelerator].load(), 1.0f) << tap.button;
        append("axis 5 -32768\n");
        frame();
    }
}

TEST_F(scripted_gamepad_device, a_pedal_tap_written_at_once_shows_each_step_for_a_frame_and_steering_never_lags_behind) {
    append("");
    scripted_gamepad pad(commands_);
    pump();
    ASSERT_EQ(rig_.manager.device_count(), 1u);
    const auto frame = [&] { run_frame(pad); };
    const game_input_block& game = rig_.manager.game_inputs;
    const auto accelerator = [&] { return game.analog[analog_accelerator].load(); };
    // Pedals at rest first.
    append("axis 5 -32768\naxis 4 -32768\n");
    frame();
    ASSERT_EQ(accelerator(), 0.0f);
    // A slow frame gathers two whole taps of the accelerator with the brake
    // beside them: the brake is there at once, each press and release of
    // the accelerator a frame each.
    append("axis 5 32767\naxis 4 32767\naxis 5 -32768\naxis 5 32767\naxis 5 -32768\n");
    const float expected[] = {1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        frame();
        EXPECT_EQ(accelerator(), expected[i]) << "frame " << i;
        EXPECT_EQ(game.analog[analog_brake].load(), 1.0f) << "frame " << i;
    }
    // A driver writing faster than the frames: the steering moving on and the
    // pedals written again as they stand all take effect in one frame.
    append("axis 0 -10000\naxis 5 0\naxis 4 -32768\naxis 0 -20000\naxis 5 0\naxis 4 -32768\naxis 0 -32768\n");
    frame();
    sampled_inputs out;
    rig_.manager.sample_game_inputs(out);
    EXPECT_EQ(out.steering_sample, -1.0f);
    EXPECT_EQ(game.analog[analog_brake].load(), 0.0f);
    EXPECT_GT(accelerator(), 0.0f);
}

TEST_F(scripted_gamepad_device, a_missing_command_file_is_an_error_naming_it) {
    try {
        scripted_gamepad pad(folder_.path() / "absent");
        FAIL() << "a gamepad without its command file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("absent"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace tvl
