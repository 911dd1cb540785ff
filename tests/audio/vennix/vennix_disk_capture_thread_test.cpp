// The second game's sound system through SDL's disk audio driver: a bank's
// sine sample played as a cue, and a music stream started and stopped, leave
// the program as samples in the driver's output file; a Python script checks
// their frequency and level.

#include <gtest/gtest.h>

#include "audio/disk_audio_driver.h"

#include <SDL3/SDL.h>
#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_system.h"
#include "audio/vennix/sound_call_codes.h"
#include "audio/vennix/sound_call_worker.h"
#include "runtime/event_ring.h"
#include "support/temp_folder.h"
#include "support/test_paths.h"

namespace {

using namespace std::chrono_literals;
namespace code = tvl::sound_code;

constexpr double cue_hz = 31250.0 / 50;
constexpr double cue_amplitude = 12000.0;
constexpr double music_hz = 31250.0 / 25;
constexpr double music_amplitude = 9000.0;

std::string script() { return fmt::format("{}/tests/audio/vennix/vennix_sound_files.py", tvl::test::source_dir().string()); }

int run(const std::string& command, std::string& output) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    return ::pclose(pipe);
}

void send_call(tvl::sound_call_rings& rings, std::uint16_t c, std::uint16_t a0 = 0, std::uint16_t a1 = 0,
          std::uint16_t a2 = 0, std::uint16_t a3 = 0, std::uint16_t count = 0) {
    const tvl::sound_call_entry e = tvl::make_sound_call_entry(c, a0, a1, a2, a3, count);
    rings.calls.push(e.words, e.tail);
}

// Full level in game mode, the compressor off so levels are the mixer's own.
tvl::audio_settings plain_settings() {
    tvl::audio_settings s;
    s.stereo_compressor = false;
    return s;
}

struct capture_run {
    SDL_AudioSpec spec{};
    std::filesystem::path file;
};

// How much of one channel the driver has written so far: seconds above the
// noise floor and seconds after the last of them.
struct capture_extent {
    double loud = 0.0;
    double tail = 0.0;
};

capture_extent measure_capture(const capture_run& r, int channel) {
    capture_extent extent;
    std::ifstream file(r.file, std::ios::binary);
    const int bytes_per_sample = static_cast<int>(SDL_AUDIO_BYTESIZE(r.spec.format));
    if (!file || r.spec.channels <= channel || r.spec.freq <= 0 || bytes_per_sample <= 0) return extent;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t frame_bytes = static_cast<std::size_t>(bytes_per_sample) * r.spec.channels;
    const std::size_t frames = bytes.size() / frame_bytes;
    std::size_t loud = 0;
    std::size_t last_loud = 0;
    bool any = false;
    for (std::size_t f = 0; f < frames; ++f) {
        const char* at = bytes.data() + f * frame_bytes + static_cast<std::size_t>(channel) * bytes_per_sample;
        double value = 0.0;
        if (r.spec.format == SDL_AUDIO_F32) {
            float v;
            std::memcpy(&v, at, sizeof v);
            value = v;
        } else if (r.spec.format == SDL_AUDIO_S32) {
            std::int32_t v;
            std::memcpy(&v, at, sizeof v);
            value = v / 2147483648.0;
        } else if (r.spec.format == SDL_AUDIO_S16) {
            std::int16_t v;
            std::memcpy(&v, at, sizeof v);
            value = v / 32768.0;
        } else {
            return extent;  // the Python check names the format it cannot read
        }
        if (std::fabs(value) > 0.01) {
            ++loud;
            last_loud = f;
            any = true;
        }
    }
    extent.loud = static_cast<double>(loud) / r.spec.freq;
    extent.tail = any ? static_cast<double>(frames - 1 - last_loud) / r.spec.freq : 0.0;
    return extent;
}

// A starved worker on a busy machine (or under a sanitizer) can write less
// than the test's wall-clock wait; wait until the capture holds the sound and
// its silent tail, or give up after ten seconds and let the check fail.
void wait_for_capture(const capture_run& r, int channel, double loud_seconds, double tail_seconds) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        const capture_extent e = measure_capture(r, channel);
        if (e.loud >= loud_seconds && e.tail >= tail_seconds) return;
        std::this_thread::sleep_for(100ms);
    }
}

class vennix_disk_capture : public testing::Test {
protected:
    void SetUp() override {
        std::string output;
        ASSERT_EQ(run(fmt::format("python3 '{}' write '{}'", script(), data.path().string()), output), 0) << output;
    }

    std::string check(const capture_run& r, int channel, double hz, double rms, const char* extra = "") {
        std::string output;
        const int status = run(fmt::format("python3 '{}' check '{}' {} {} {} {} {} {} {}", script(), r.file.string(),
                                           static_cast<unsigned>(r.spec.format), r.spec.channels, r.spec.freq, channel,
                                           hz, rms, extra),
                               output);
        std::printf("%s", output.c_str());  // the measured tone, for the log
        return status == 0 ? "" : output.empty() ? "check failed" : output;
    }

    tvl::test::temp_folder data;
    tvl::test::temp_folder out;
};

// The pan curve's ends and full level cost well under one per cent.
double full_level_fraction() { return std::pow(32766.0 / 32768.0, 2) * std::pow(32632.0 / 32768.0, 2); }

TEST_F(vennix_disk_capture, a_bank_sine_played_as_a_cue_reaches_the_device_at_its_pitch_and_level) {
    capture_run r;
    r.file = out / "cue.raw";
    {
        tvl::test::disk_audio_driver driver(r.file);
        ASSERT_TRUE(driver.ok) << SDL_GetError();
        tvl::audio_system audio(plain_settings());
        audio.set_engine_body(2, tvl::make_sound_call_worker_body(audio.second_game_worker_setup()));
        audio.sound_banks().set_data_path([&](std::string_view relative) { return data.path() / relative; });
        r.spec = audio.device().format();
        ASSERT_TRUE(audio.start_audio_engine(2));
        audio.sound_banks().load_sound_bank_set(0);
        tvl::sound_call_rings& rings = audio.sound_rings();
        send_call(rings, code::volume_mode, tvl::volume_mode_game, 0, 0, 0, 1);
        send_call(rings, code::game_level, 0xFF00, 0, 0, 0, 1);
        send_call(rings, 1, 0 << 7, 0x4000, 0xFF00, 0x0000, 4);  // common sample 0: full level, left front
        std::this_thread::sleep_for(900ms);
        wait_for_capture(r, 0, 0.45, 0.15);  // the half-second tone, then silence
        audio.stop_audio_engine(2);
    }
    const double rms = cue_amplitude * full_level_fraction() / 32767.0 / std::sqrt(2.0);
    EXPECT_EQ(check(r, 0, cue_hz, rms, "--silent-tail 0.1"), "");
}

TEST_F(vennix_disk_capture, a_music_stream_plays_and_stops) {
    capture_run r;
    r.file = out / "music.raw";
    {
        tvl::test::disk_audio_driver driver(r.file);
        ASSERT_TRUE(driver.ok) << SDL_GetError();
        tvl::audio_system audio(plain_settings());
        audio.set_engine_body(2, tvl::make_sound_call_worker_body(audio.second_game_worker_setup()));
        audio.sound_banks().set_data_path([&](std::string_view relative) { return data.path() / relative; });
        r.spec = audio.device().format();
        ASSERT_TRUE(audio.start_audio_engine(2));
        tvl::sound_call_rings& rings = audio.sound_rings();
        send_call(rings, code::volume_mode, tvl::volume_mode_game, 0, 0, 0, 1);
        send_call(rings, code::game_level, 0xFF00, 0, 0, 0, 1);
        send_call(rings, code::music_level, 255, 0, 0, 0, 1);
        send_call(rings, code::music_select, 1, 0, 0, 0, 1);
        send_call(rings, code::music_on);
        std::this_thread::sleep_for(600ms);
        // A starved worker hands over fewer blocks than the wall clock allows,
        // and the output plays silence for the ones it missed: the music
        // stays on until the capture holds enough of it.
        wait_for_capture(r, 1, 0.3, 0.0);
        send_call(rings, code::music_off);
        std::this_thread::sleep_for(400ms);
        wait_for_capture(r, 1, 0.1, 0.2);
        audio.stop_audio_engine(2);
    }
    // Music level 255 at level 255: 32765 / 32768 of the stream's samples.
    const double rms = music_amplitude * (32765.0 / 32768.0) / 32767.0 / std::sqrt(2.0);
    EXPECT_EQ(check(r, 1, music_hz, rms, "--silent-tail 0.15"), "");
}

}  // namespace
