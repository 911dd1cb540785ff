// The output side of the second game's sound: channel layouts, the device
// channel clamp, format changes and the stereo compressor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/vennix/output_layout.h"
#include "audio/vennix/sdl_output_stream.h"
#include "audio/vennix/stereo_compressor.h"
#include "capture_port.h"
#include "mixer_rig.h"

namespace {

using tvl::test::capture_state;

TEST(output_layout, device_channels_clamp_to_two_to_five) {
    const std::pair<int, int> rows[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 5}, {8, 5}};
    for (const auto& [device, output] : rows) EXPECT_EQ(tvl::output_channels_for(device), output) << device;
}

TEST(output_layout, formats_block_sizes_and_queue_limits) {
    struct row {
        std::uint8_t channels;
        SDL_AudioFormat format;
        std::size_t block;
        int limit;
    };
    // A block is 256 frames x channels x sample size: 256 x 2 x 4 = 2048 bytes for stereo floats.
    // Five channels go out as 16-bit samples, 256 x 5 x 2 = 2560, which is less than the
    // four-channel block.
    const row rows[] = {{2, SDL_AUDIO_F32, 2048, 6144},
                        {3, SDL_AUDIO_F32, 3072, 9216},
                        {4, SDL_AUDIO_F32, 4096, 12288},
                        {5, SDL_AUDIO_S16, 2560, 7680}};
    for (const row& r : rows) {
        const tvl::output_layout& l = tvl::output_layout_for(r.channels);
        EXPECT_EQ(l.format, r.format);
        EXPECT_EQ(l.block_bytes, r.block);
        EXPECT_EQ(l.queue_limit, r.limit);
        EXPECT_EQ(static_cast<std::size_t>(l.queue_limit), 3 * l.block_bytes);
        const SDL_AudioSpec spec = tvl::output_source_spec(r.channels);
        EXPECT_EQ(spec.freq, 31250);
        EXPECT_EQ(spec.channels, r.channels);
    }
}

TEST(output_layout, conversion_folds_the_five_channels_per_layout) {
    tvl::mix_block block{};
    // FL, FR, RL, RR, C in every frame.
    for (std::size_t f = 0; f < tvl::mix_block_frames; ++f) {
        const std::int16_t frame[5] = {1000, 2000, 3000, 4000, 6000};
        std::copy(frame, frame + 5, block.begin() + static_cast<std::ptrdiff_t>(f * 5));
    }
    const double s = 1.0 / 32767.0;
    const double r = 0.70710677;
    struct row {
        std::uint8_t channels;
        std::vector<double> frame;
    };
    // With two channels, each front takes its rear at 0.7071 and half the centre, 3000. With
    // three, the centre has its own channel and is not mixed in. With four, half the centre is
    // added to the rears as well, so 3000 becomes 6000 and 4000 becomes 7000.
    const row rows[] = {
        {2, {(1000 + r * 3000 + 3000) * s, (2000 + r * 4000 + 3000) * s}},
        {3, {(1000 + r * 3000) * s, (2000 + r * 4000) * s, 6000 * s}},
        {4, {4000 * s, 5000 * s, 6000 * s, 7000 * s}},
    };
    for (const row& rw : rows) {
        std::array<std::uint8_t, tvl::max_output_block_bytes> out{};
        ASSERT_EQ(tvl::convert_block(block, rw.channels, out.data()), tvl::output_layout_for(rw.channels).block_bytes);
        const auto* values = reinterpret_cast<const float*>(out.data());
        // The first and last frames are checked, so a loop that stops short of 256 frames would
        // show.
        for (std::size_t f : {std::size_t{0}, std::size_t{255}}) {
            for (std::size_t c = 0; c < rw.channels; ++c) {
                EXPECT_NEAR(values[f * rw.channels + c], rw.frame[c], 1e-6) << int(rw.channels) << " " << c;
            }
        }
    }
    std::array<std::uint8_t, tvl::max_output_block_bytes> out{};
    ASSERT_EQ(tvl::convert_block(block, 5, out.data()), 2560u);
    const auto* s16 = reinterpret_cast<const std::int16_t*>(out.data());
    const std::int16_t expected[5] = {1000, 2000, 6000, 3000, 4000};  // FL FR C RL RR
    for (std::size_t c = 0; c < 5; ++c) {
        EXPECT_EQ(s16[c], expected[c]);
        EXPECT_EQ(s16[255 * 5 + c], expected[c]);
    }
}

// The order of the members matters: output comes last because its constructor uses the mixer, the
// compressor switch and the shared state, which must be built by then.
struct stream_rig {
    explicit stream_rig(std::uint8_t channels = 2)
        : output(nullptr, rig.mixer, compressor, channels, tvl::test::capture_factory(state)) {}
    tvl::test::mixer_rig rig;
    std::atomic<bool> compressor{false};
    std::shared_ptr<capture_state> state = std::make_shared<capture_state>();
    tvl::sdl_output_stream output;
};

TEST(sdl_output_stream, format_changes_follow_the_clamped_channel_count) {
    stream_rig s(2);
    struct row {
        int device_channels;
        std::uint8_t channels;
        SDL_AudioFormat format;
        bool changes;
    };
    const row rows[] = {
        {1, 2, SDL_AUDIO_F32, false}, {8, 5, SDL_AUDIO_S16, true}, {6, 5, SDL_AUDIO_S16, false},
        {4, 4, SDL_AUDIO_F32, true},  {1, 2, SDL_AUDIO_F32, true},
    };
    // The port's constructor has already recorded the opening format, so the count starts at 1.
    std::size_t formats = 1;
    int clears = 0;
    for (const row& r : rows) {
        // The device's sample format and rate are chosen to differ from the expected ones. Only
        // its channel count, clamped to 2 to 5, may affect the result, so going from 8 to 6
        // channels changes nothing.
        s.output.on_format_changed(SDL_AudioSpec{SDL_AUDIO_S32, r.device_channels, 44100});
        EXPECT_EQ(s.output.channels(), r.channels) << r.device_channels;
        if (r.changes) {
            ++formats;
            // Each real change clears the port twice.
            clears += 2;
        }
        // The lock is taken only after the format change, since the port locks the same mutex to
        // record it and would otherwise block for good.
        std::lock_guard lock(s.state->mutex);
        ASSERT_EQ(s.state->formats.size(), formats) << r.device_channels;
        EXPECT_EQ(s.state->formats.back().format, r.format);
        EXPECT_EQ(s.state->formats.back().channels, r.channels);
        EXPECT_EQ(s.state->formats.back().freq, 31250);
        EXPECT_EQ(s.state->clears.load(), clears);
    }
}

TEST(sdl_output_stream, a_refused_format_change_keeps_the_new_count) {
    stream_rig s(2);
    s.state->refuse_format = true;
    s.output.on_format_changed(SDL_AudioSpec{SDL_AUDIO_F32, 4, 48000});
    EXPECT_EQ(s.output.channels(), 4);
    s.output.output_one_block();
    // 4096 bytes is a four-channel block: the stream goes on converting for the new count even
    // though the port refused the format.
    EXPECT_EQ(s.state->size(), 4096u);
}

TEST(sdl_output_stream, each_pass_queues_one_block_and_hands_it_back) {
    stream_rig s(3);
    std::atomic<bool> running{true};
    s.output.output_one_block();
    EXPECT_EQ(s.state->size(), 3072u);
    // The worker sees the block taken without waiting.
    EXPECT_TRUE(s.rig.mixer.hand_off(running));
}

TEST(sdl_output_stream, a_pass_without_a_new_block_plays_silence_not_the_last_block_again) {
    stream_rig s(5);  // 16-bit output: the samples pass unchanged
    std::atomic<bool> running{true};
    s.output.output_one_block();  // the first, empty front block
    // The mixer's worker side writes the back block, and hand_off makes it the front block that
    // the next pass plays.
    s.rig.mixer.back_block().fill(1000);
    ASSERT_TRUE(s.rig.mixer.hand_off(running));
    s.output.output_one_block();  // the new block
    s.output.output_one_block();  // the worker handed over nothing since: a stall
    // size() locks the mutex itself, and a std::mutex must not be locked twice by one thread, so
    // the buffer is sized before the lock below.
    std::vector<std::int16_t> played(s.state->size() / 2);
    {
        std::lock_guard lock(s.state->mutex);
        std::memcpy(played.data(), s.state->bytes.data(), played.size() * 2);
    }
    const std::size_t block = tvl::mix_block_frames * 5;
    // Three passes, three blocks: the empty first one, the block of 1000s, and the silence for the
    // stall. A stalled pass still queues a full block, which keeps the device fed.
    ASSERT_EQ(played.size(), 3 * block);
    EXPECT_TRUE(std::all_of(played.begin() + block, played.begin() + 2 * block, [](std::int16_t x) { return x == 1000; }));
    EXPECT_TRUE(std::all_of(played.begin() + 2 * block, played.end(), [](std::int16_t x) { return x == 0; }));
    // The next block the worker hands over plays as usual.
    s.rig.mixer.back_block().fill(-5);
    ASSERT_TRUE(s.rig.mixer.hand_off(running));
    s.output.output_one_block();
    std::lock_guard lock(s.state->mutex);
    std::int16_t last = 0;
    // The last two bytes are the last 16-bit sample queued, so they belong to the block just
    // played.
    std::memcpy(&last, s.state->bytes.data() + s.state->bytes.size() - 2, 2);
    EXPECT_EQ(last, -5);
}

TEST(stereo_compressor, starts_from_its_initial_state) {
    tvl::stereo_compressor c;
    EXPECT_EQ(c.gain(), 0.0f);
    EXPECT_EQ(c.position(), 1.0f);
    std::vector<float> loud(512, 0.9f);
    c.process(loud.data(), 256);
    // The loud block must first move the gain away from 0, or the reset below would have nothing
    // to undo.
    EXPECT_NE(c.gain(), 0.0f);
    c.reset();
    EXPECT_EQ(c.gain(), 0.0f);
    EXPECT_EQ(c.position(), 1.0f);
}

// A stereo sine of `amplitude` through the compressor for `blocks` blocks;
// returns the peak of the last block.
float compressed_peak(tvl::stereo_compressor& c, float amplitude, int blocks) {
    std::vector<float> frames(512);
    float peak = 0.0f;
    std::size_t n = 0;
    for (int b = 0; b < blocks; ++b) {
        // n runs on across blocks, so the sine has no jump at a block edge. At 625 Hz a period is
        // 31250 / 625 = 50 frames, which gives each block about five full periods and so a true
        // peak.
        for (std::size_t f = 0; f < 256; ++f, ++n) {
            const float v = amplitude * static_cast<float>(std::sin(2.0 * M_PI * 625.0 * n / 31250.0));
            frames[2 * f] = v;
            frames[2 * f + 1] = v;
        }
        c.process(frames.data(), 256);
        // The peak starts again with each block, so the returned value comes from the last one,
        // after 200 blocks have given the compressor about 1.6 seconds to settle.
        peak = 0.0f;
        for (float v : frames) peak = std::max(peak, std::fabs(v));
    }
    return peak;
}

TEST(stereo_compressor, squeezes_loud_input_and_lifts_quiet_input) {
    tvl::stereo_compressor loud;
    const float loud_peak = compressed_peak(loud, 1.0f, 200);
    EXPECT_LT(loud_peak, 1.0f);
    EXPECT_GT(loud_peak, 0.3f);
    tvl::stereo_compressor quiet;
    const float quiet_peak = compressed_peak(quiet, 0.01f, 200);
    // Below the threshold only the input and makeup gains act.
    EXPECT_NEAR(quiet_peak, 0.01f * 1.2589254f * 1.5243901f, 0.002f);
}

TEST(stereo_compressor, recovers_from_non_finite_input) {
    tvl::stereo_compressor c;
    // A NaN that got into values carried from sample to sample would spoil all later output. After
    // the bad block, quiet input must therefore reach the same peak as with a fresh compressor.
    std::vector<float> bad(512, std::nanf(""));
    c.process(bad.data(), 256);
    const float peak = compressed_peak(c, 0.01f, 200);
    EXPECT_TRUE(std::isfinite(peak));
    EXPECT_NEAR(peak, 0.01f * 1.2589254f * 1.5243901f, 0.002f);
}

TEST(sdl_output_stream, switching_the_compressor_on_restarts_it) {
    stream_rig s(2);
    // A loud block for the compressor to work on.
    s.rig.mixer.back_block().fill(20000);
    std::atomic<bool> running{true};
    // This pass plays the empty front block with the compressor off, so the loud block is heard
    // first in the second captured block.
    s.output.output_one_block();
    ASSERT_TRUE(s.rig.mixer.hand_off(running));  // the loud block is now in front
    s.compressor = true;
    for (int n = 0; n < 3; ++n) {
        s.output.output_one_block();
        ASSERT_TRUE(s.rig.mixer.hand_off(running));
    }
    std::vector<float> first = s.state->floats();
    // Off and on again: the same blocks come out as the first time on.
    s.compressor = false;
    s.output.output_one_block();
    ASSERT_TRUE(s.rig.mixer.hand_off(running));
    // Marks where the block after the restart will begin, in bytes.
    const std::size_t before = s.state->size();
    s.compressor = true;
    s.output.output_one_block();
    const std::vector<float> again = s.state->floats();
    for (std::size_t i = 0; i < 512; ++i) {
        // A stereo block is 512 floats, so first[512] begins the second captured block, the first
        // one compressed. before / 4 turns the byte mark into a float index. Exact equality holds
        // only if the compressor restarted from its initial state and kept nothing from the
        // earlier blocks.
        EXPECT_EQ(again[before / 4 + i], first[512 + i]) << i;
    }
}

}  // namespace
