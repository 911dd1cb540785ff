// The sound-call worker and its output thread running for real, with the
// output captured instead of played.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "audio/audio_system.h"
#include "audio/vennix/sound_call_codes.h"
#include "capture_port.h"
#include "fixtures/vennix_sound_writer.h"

namespace {

using namespace std::chrono_literals;
namespace code = tvl::sound_code;
using tvl::test::capture_state;

// One block of captured output is 256 frames of two 4-byte floats: 256 * 2 * 4 = 2048 bytes.
constexpr std::size_t stereo_block_bytes = 2048;

// Packs a call code and up to four arguments into one entry and pushes it from the test's thread,
// while the worker takes entries out at the other end. Callers pass in count how many arguments
// they fill: 4 for a cue, 0 for report_ready.
void send(tvl::sound_call_rings& rings, std::uint16_t c, std::uint16_t a0 = 0, std::uint16_t a1 = 0,
          std::uint16_t a2 = 0, std::uint16_t a3 = 0, std::uint16_t count = 0) {
    const tvl::sound_call_entry e = tvl::make_sound_call_entry(c, a0, a1, a2, a3, count);
    rings.calls.push(e.words, e.tail);
}

// Builds a one-sample bank file in memory and registers it as a common bank, after which call code
// 1 plays the sample. A single value throughout makes the output's peak a direct measure of the
// gains applied.
void add_constant_bank(tvl::audio_system& audio, std::int16_t value, std::size_t length) {
    tvl::fixtures::bank_file f;
    tvl::fixtures::bank_sample s;
    s.samples.assign(length, value);
    f.samples = {s};
    const std::vector<std::uint8_t> bytes = f.bytes();
    std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
    audio.sound_banks().register_sound_bank(tvl::bank_kind_common, "test", in, 0, false);
}

// Installs the worker as the body of engine 2 but leaves the start to the test, which can set
// callbacks or the capture's state first. state is declared before audio, so it exists when the
// port factory is built.
struct captured_worker {
    explicit captured_worker(bool compressor = false) : audio(settings(compressor)) {
        // Taking audio's own setup ties the worker to the rings and banks that tests reach through
        // audio; only the port and the device are replaced.
        tvl::sound_call_worker_setup setup = audio.second_game_worker_setup();
        setup.make_port = tvl::test::capture_factory(state);
        setup.device = nullptr;  // two channels, no format events
        audio.set_engine_body(2, tvl::make_sound_call_worker_body(setup));
    }
    static tvl::audio_settings settings(bool compressor) {
        tvl::audio_settings s;
        s.stereo_compressor = compressor;
        return s;
    }
    std::shared_ptr<capture_state> state = std::make_shared<capture_state>();
    tvl::audio_system audio;
};

TEST(sound_call_worker, a_cue_leaves_as_converted_stereo_blocks) {
    captured_worker w;
    ASSERT_TRUE(w.audio.start_audio_engine(2));
    add_constant_bank(w.audio, 10000, 31250);
    tvl::sound_call_rings& rings = w.audio.sound_rings();
    send(rings, code::volume_mode, tvl::volume_mode_game, 0, 0, 0, 1);
    // The mode call goes first because a game level call changes the level only in game mode.
    // 0xFF00 is level 255 followed by its complement byte, 0x00.
    send(rings, code::game_level, 0xFF00, 0, 0, 0, 1);
    send(rings, 1, 0, 0x4000, 0xFF00, 0x0000, 4);  // left front, full level
    // The output repeats its last block while the worker is late, so wait
    // for the sound itself, generously, and then for a few blocks more.
    const auto end = std::chrono::steady_clock::now() + 20s;
    // The threshold of 0.1 lies well under the expected peak of about 0.30, so the first block
    // with the cue in it ends the wait.
    const auto heard = [&] {
        const std::vector<float> out = w.state->floats();
        return std::any_of(out.begin(), out.end(), [](float v) { return std::fabs(v) > 0.1f; });
    };
    while (!heard() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    // wait_for takes a total byte count, hence the present size plus 4 * 2048 = 8192 bytes.
    ASSERT_TRUE(w.state->wait_for(w.state->size() + 4 * stereo_block_bytes));
    w.audio.stop_audio_engine(2);

    const std::vector<float> out = w.state->floats();
    // Whole stereo blocks only.
    EXPECT_EQ(w.state->size() % stereo_block_bytes, 0u);
    float loudest_left = 0.0f;
    float loudest_right = 0.0f;
    // Samples are interleaved, left at even indexes and right at odd ones. Testing i + 1 keeps the
    // pair inside the vector, also when it is empty.
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        loudest_left = std::max(loudest_left, std::fabs(out[i]));
        loudest_right = std::max(loudest_right, std::fabs(out[i + 1]));
    }
    // The 32766 factors are the voice level and the game level, both 255; the 32632 factors are
    // the left and front ends of the pan curve. Dividing by 32767 turns 9916 into about 0.3026 as
    // a float.
    const double expected = 10000.0 * std::pow(32766.0 / 32768.0, 2) * std::pow(32632.0 / 32768.0, 2) / 32767.0;
    EXPECT_NEAR(loudest_left, expected, 0.001);
    EXPECT_EQ(loudest_right, 0.0f);
}

TEST(sound_call_worker, keeps_going_after_a_failing_call) {
    captured_worker w;
    // Atomic because the callback counts on the worker's side while the test polls. It goes out of
    // scope before w, so the engine has to be stopped before the test ends.
    std::atomic<int> ready_words{0};
    w.audio.sound_rings().set_status_callback([&](std::uint32_t word) {
        if (word == tvl::sound_status::ready) ++ready_words;
    });
    ASSERT_TRUE(w.audio.start_audio_engine(2));
    tvl::sound_call_rings& rings = w.audio.sound_rings();
    send(rings, 5, 0, 0x4000, 0xFF00, 0, 4);  // no bank: the call fails on the worker
    send(rings, code::report_ready);
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (ready_words.load() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(ready_words.load(), 1);
    EXPECT_TRUE(w.audio.engine_running(2));
    w.audio.stop_audio_engine(2);
}

TEST(sound_call_worker, stops_even_while_the_device_takes_nothing) {
    captured_worker w;
    w.state->queued = 1 << 30;  // the queue never drains
    ASSERT_TRUE(w.audio.start_audio_engine(2));
    ASSERT_TRUE(w.state->wait_for(stereo_block_bytes));
    // Gives the output thread time to send a second block if it ignored the full queue; without
    // the pause the size check below would prove little.
    std::this_thread::sleep_for(50ms);
    const auto before = std::chrono::steady_clock::now();
    w.audio.stop_audio_engine(2);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_FALSE(w.audio.engine_running(2));
    // Only the first block went out before the queue was full.
    EXPECT_EQ(w.state->size(), stereo_block_bytes);
}

TEST(sound_call_worker, a_stream_that_cannot_be_created_fails_the_start) {
    tvl::audio_system audio({});
    tvl::sound_call_worker_setup setup = audio.second_game_worker_setup();
    // The return type is spelled out because a lambda that only throws would deduce void and could
    // not serve as a port factory.
    setup.make_port = [](const SDL_AudioSpec&) -> std::unique_ptr<tvl::output_port> {
        throw std::runtime_error("SDL: An error occurred while creating an audio stream. Error: test");
    };
    audio.set_engine_body(2, tvl::make_sound_call_worker_body(setup));
    EXPECT_FALSE(audio.start_audio_engine(2));
    EXPECT_FALSE(audio.engine_running(2));
}

TEST(sound_call_worker, the_real_sdl_stream_starts_and_stops_on_the_dummy_device) {
    tvl::audio_system audio({});
    std::atomic<int> ready_words{0};
    audio.sound_rings().set_status_callback([&](std::uint32_t word) {
        if (word == tvl::sound_status::ready) ++ready_words;
    });
    audio.set_engine_body(2, tvl::make_sound_call_worker_body(audio.second_game_worker_setup()));
    ASSERT_TRUE(audio.start_audio_engine(2));
    send(audio.sound_rings(), code::report_ready);
    // The worker answers the call once it serves it; a loaded machine may take long.
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (ready_words.load() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(ready_words.load(), 1);
    // The ready word shows that the call was carried out; the empty ring shows that its entry was
    // also taken out.
    EXPECT_EQ(audio.sound_rings().calls.size(), 0u);
    EXPECT_TRUE(audio.engine_running(2));
    audio.stop_audio_engine(2);
    EXPECT_FALSE(audio.engine_running(2));
}

TEST(sound_call_worker, its_stream_starts_with_the_device_channel_count_at_31250_hz) {
    tvl::audio_system audio({});
    auto state = std::make_shared<capture_state>();
    tvl::sound_call_worker_setup setup = audio.second_game_worker_setup();
    setup.make_port = tvl::test::capture_factory(state);
    audio.set_engine_body(2, tvl::make_sound_call_worker_body(setup));
    ASSERT_TRUE(audio.start_audio_engine(2));
    {
        // The stream is still running, so formats is read under the capture's mutex. The inner
        // braces release it before the stop, which might otherwise wait for an output thread that
        // needs the same mutex.
        std::lock_guard lock(state->mutex);
        ASSERT_EQ(state->formats.size(), 1u);
        EXPECT_EQ(state->formats[0].channels, tvl::output_channels_for(audio.device().format().channels));
        EXPECT_EQ(state->formats[0].freq, 31250);
    }
    audio.stop_audio_engine(2);
}

}  // namespace
