#include "audio/ostrel/ostrel_audio_engine.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/audio_system.h"
#include "audio/ostrel/command_buffer.h"
#include "audio/ostrel/sound_senders.h"
#include "fixtures/ostrel_audio_rom_writer.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// What the feeder put out, kept for the test.
struct capture {
    std::mutex lock;
    std::vector<float> samples;
    std::atomic<int> clears{0};
    // When the feeder closed its sink (steady-clock ticks), 0 while open.
    std::atomic<std::chrono::steady_clock::rep> closed_at{0};

    std::vector<float> copy() {
        std::lock_guard guard(lock);
        return samples;
    }
    std::size_t size() {
        std::lock_guard guard(lock);
        return samples.size();
    }
};

class capture_sink final : public tvl::block_sink {
public:
    explicit capture_sink(std::shared_ptr<capture> c) : capture_(std::move(c)) {}
    ~capture_sink() override { capture_->closed_at.store(std::chrono::steady_clock::now().time_since_epoch().count()); }
    void put(std::span<const float> interleaved) override {
        std::lock_guard guard(capture_->lock);
        capture_->samples.insert(capture_->samples.end(), interleaved.begin(), interleaved.end());
    }
    void clear() override { ++capture_->clears; }

private:
    std::shared_ptr<capture> capture_;
};

// ROM files with one square-wave sound behind one-shot row 45 (command 0x8084).
void write_roms(const std::filesystem::path& folder) {
    tvl::fixtures::ostrel_audio_rom image;
    tvl::fixtures::rom_sound s;
    s.start = 0xD40000;
    s.end = 60000;
    std::vector<std::int16_t> wave(60000);
    for (std::size_t k = 0; k < wave.size(); ++k) wave[k] = (k % 50) < 25 ? 12000 : -12000;
    image.put_samples16(s.start, wave);
    image.define_sound(36, s);
    image.write_files(folder);
}

struct engine_session {
    tvl::test::temp_folder folder;
    std::shared_ptr<capture> captured = std::make_shared<capture>();
    tvl::audio_system audio{tvl::audio_settings{}};

    explicit engine_session(bool with_roms = true) {
        if (with_roms) write_roms(folder.path());
        tvl::ostrel_engine_setup setup;
        setup.rom_path = [this](std::string_view name) { return folder / name; };
        setup.device = &audio.device();
        setup.registry = &audio.command_buffers();
        setup.levels = &audio.first_game_levels();
        auto c = captured;
        setup.make_sink = [c] { return std::make_unique<capture_sink>(c); };
        audio.set_engine_body(1, tvl::make_ostrel_engine_body(setup));
        tvl::game_sound_enabled.store(1);
    }
    template <typename predicate>
    bool wait_until(predicate done, std::chrono::milliseconds limit = 3000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
};

TEST(ostrel_engine_thread, a_sound_command_plays_through_the_feeder) {
    engine_session session;
    ASSERT_TRUE(session.audio.start_audio_engine(1));
    EXPECT_EQ(session.audio.command_buffers().buffer_count(), 4u);
    tvl::send_sound_command(0x8084, 0);
    ASSERT_TRUE(session.wait_until([&] {
        for (float x : session.captured->copy()) {
            if (std::fabs(x) > 0.01f) return true;
        }
        return false;
    }));
    session.audio.stop_audio_engine(1);
    EXPECT_EQ(session.audio.command_buffers().buffer_count(), 0u);

    // The wave's two halves both come through, at the same size.
    const std::vector<float> out = session.captured->copy();
    float high = 0.0f, low = 0.0f;
    for (std::size_t i = 0; i < out.size(); i += 2) {
        high = std::max(high, out[i]);
        low = std::min(low, out[i]);
    }
    EXPECT_GT(high, 0.01f);
    EXPECT_NEAR(high, -low, 1e-3);
}

TEST(ostrel_engine_thread, without_commands_the_feeder_pushes_silent_blocks_every_period) {
    engine_session session;
    using clock = std::chrono::steady_clock;
    const auto periods_since = [](clock::time_point from) {
        return std::chrono::duration<double, std::milli>(clock::now() - from).count() / 2.9;
    };
    // The feeder's first period begins between these two instants.
    const auto before_start = clock::now();
    ASSERT_TRUE(session.audio.start_audio_engine(1));
    const auto started = clock::now();
    // One block per 2.9 ms period over the time that really passed. The feeder
    // owes a block for every period since it began, so one starved by a loaded
    // machine catches up later: wait for it to have kept pace over at least
    // 100 periods, then judge that same moment against the longest time it
    // can have run.
    double periods = 0.0;
    double most_periods = 0.0;
    std::size_t blocks = 0;
    const bool kept_pace = session.wait_until(
        [&] {
            periods = periods_since(started);
            blocks = session.captured->size() / 128;
            most_periods = periods_since(before_start);
            return periods >= 100.0 && static_cast<double>(blocks) >= periods * 0.6;
        },
        10s);
    session.audio.stop_audio_engine(1);
    EXPECT_TRUE(kept_pace) << blocks << " blocks in " << periods << " periods";
    EXPECT_LE(static_cast<double>(blocks), most_periods * 1.4 + 2.0) << most_periods;
    for (float x : session.captured->copy()) ASSERT_EQ(x, 0.0f);
}

TEST(ostrel_engine_thread, a_missing_rom_fails_the_start_instead_of_hanging) {
    engine_session session(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.audio.start_audio_engine(1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_FALSE(session.audio.engine_running(1));
    EXPECT_EQ(session.audio.command_buffers().buffer_count(), 0u);
}

// The engine leaves its loop and closes its output within a few 4 ms ticks;
// ThreadSanitizer makes the thread joins several times slower. The teardown
// that follows frees the 8 MB ROM image, which takes ThreadSanitizer (clearing
// its shadow of the image) up to seconds on a loaded machine.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TVL_UNDER_TSAN 1
#endif
#endif
#ifdef TVL_UNDER_TSAN
constexpr auto close_limit = 500ms;
constexpr auto teardown_limit = 10s;
#else
constexpr auto close_limit = 100ms;
constexpr auto teardown_limit = 100ms;
#endif

TEST(ostrel_engine_thread, stopping_ends_the_engine_within_a_few_ticks) {
    engine_session session;
    ASSERT_TRUE(session.audio.start_audio_engine(1));
    // Stopped while it runs: once its feeder has put out a few blocks.
    ASSERT_TRUE(session.wait_until([&] { return session.captured->size() >= 4 * 128; }));
    const auto start = std::chrono::steady_clock::now();
    session.audio.stop_audio_engine(1);
    const auto returned = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.audio.engine_running(1));
    const std::chrono::steady_clock::time_point closed{
        std::chrono::steady_clock::duration{session.captured->closed_at.load()}};
    EXPECT_GE(closed, start);
    EXPECT_LT(closed - start, close_limit);
    EXPECT_LT(returned - start, teardown_limit);
}

TEST(ostrel_engine_thread, senders_on_other_threads_survive_engine_starts_and_stops) {
    engine_session session;
    std::atomic<bool> sending{true};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
        senders.emplace_back([&, t] {
            std::uint16_t word = 0x8084;
            while (sending.load()) {
                tvl::send_sound_command(static_cast<std::uint16_t>(word + t), 0);
                tvl::send_sound_command2(0x801E, 1, 2);
                tvl::update_voice_channel(2, 100, 50);
                tvl::drain_sound_commands();
            }
        });
    }
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(session.audio.start_audio_engine(1));
        std::this_thread::sleep_for(15ms);
        session.audio.stop_audio_engine(1);
    }
    sending.store(false);
    for (auto& t : senders) t.join();
    EXPECT_EQ(session.audio.command_buffers().buffer_count(), 0u);
}

TEST(ostrel_engine_thread, a_full_reset_clears_the_queued_output) {
    engine_session session;
    ASSERT_TRUE(session.audio.start_audio_engine(1));
    tvl::send_sound_command(0x8000, 0);
    EXPECT_TRUE(session.wait_until([&] { return session.captured->clears.load() >= 1; }));
    session.audio.stop_audio_engine(1);
}

}  // namespace
