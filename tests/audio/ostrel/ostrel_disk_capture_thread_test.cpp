// The first game's engine through SDL's disk audio driver: a one-shot of a
// square wave leaves the program as samples in the driver's output file.

#include <gtest/gtest.h>

#include "audio/disk_audio_driver.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "audio/audio_system.h"
#include "audio/ostrel/ostrel_audio_engine.h"
#include "audio/ostrel/sound_senders.h"
#include "fixtures/ostrel_audio_rom_writer.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

constexpr int wave_period = 50;  // 441 Hz at 22050 Hz

std::vector<float> decode(const std::vector<char>& bytes, SDL_AudioFormat format) {
    std::vector<float> out;
    if (format == SDL_AUDIO_F32LE) {
        out.resize(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
    } else if (format == SDL_AUDIO_S16LE) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            std::int16_t v = 0;
            std::memcpy(&v, bytes.data() + i, 2);
            out.push_back(static_cast<float>(v) / 32768.0f);
        }
    } else if (format == SDL_AUDIO_S32LE) {
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
            std::int32_t v = 0;
            std::memcpy(&v, bytes.data() + i, 4);
            out.push_back(static_cast<float>(v) / 2147483648.0f);
        }
    }
    return out;
}

// Seconds of sound (first channel above the noise floor) in the capture so far.
double loud_seconds(const std::filesystem::path& output, const SDL_AudioSpec& spec) {
    std::ifstream file(output, std::ios::binary);
    if (!file || spec.channels < 1 || spec.freq <= 0) return 0.0;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::vector<float> all = decode(bytes, spec.format);
    std::size_t loud = 0;
    for (std::size_t i = 0; i < all.size(); i += static_cast<std::size_t>(spec.channels)) {
        if (std::fabs(all[i]) > 0.01f) ++loud;
    }
    return static_cast<double>(loud) / spec.freq;
}

TEST(ostrel_disk_capture, a_one_shot_reaches_the_playback_device_at_its_pitch) {
    tvl::test::temp_folder folder;
    const std::filesystem::path output = folder / "capture.raw";
    tvl::test::disk_audio_driver driver(output);
    ASSERT_TRUE(driver.ok) << SDL_GetError();

    tvl::fixtures::ostrel_audio_rom image;
    tvl::fixtures::rom_sound s;
    s.start = 0xD40000;
    s.end = 11025;  // half a second
    std::vector<std::int16_t> wave(static_cast<std::size_t>(s.end));
    for (std::size_t k = 0; k < wave.size(); ++k) wave[k] = (k % wave_period) < wave_period / 2 ? 16000 : -16000;
    image.put_samples16(s.start, wave);
    image.define_sound(36, s);  // one-shot row 45, command 0x8084
    image.write_files(folder.path());

    SDL_AudioSpec spec{};
    {
        tvl::audio_system audio(tvl::audio_settings{});
        spec = audio.device().format();
        tvl::ostrel_engine_setup setup;
        setup.rom_path = [&](std::string_view name) { return folder / name; };
        setup.device = &audio.device();
        setup.registry = &audio.command_buffers();
        setup.levels = &audio.first_game_levels();
        audio.set_engine_body(1, tvl::make_ostrel_engine_body(setup));
        ASSERT_TRUE(audio.start_audio_engine(1));
        tvl::game_sound_enabled.store(1);
        tvl::send_sound_command(0x8084, 0);
        // The sound lasts half a second; a starved engine on a busy machine
        // can take longer to render it, so wait until the capture holds it
        // all (or give up after ten seconds and let the checks below fail).
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::this_thread::sleep_for(900ms);
        while (std::chrono::steady_clock::now() < deadline && loud_seconds(output, spec) < 0.45) {
            std::this_thread::sleep_for(100ms);
        }
        audio.stop_audio_engine(1);
    }

    if (std::getenv("TARVOLT_KEEP_CAPTURE")) std::filesystem::copy_file(output, std::getenv("TARVOLT_KEEP_CAPTURE"), std::filesystem::copy_options::overwrite_existing);
    std::ifstream file(output, std::ios::binary);
    ASSERT_TRUE(file) << "the disk driver wrote no file";
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::vector<float> all = decode(bytes, spec.format);
    ASSERT_FALSE(all.empty()) << "format 0x" << std::hex << spec.format;
    ASSERT_GE(spec.channels, 1);

    // The first channel. On a loaded machine a block can miss its period and
    // leave a short gap, so the checks use medians and counts, not spans.
    std::vector<float> left;
    for (std::size_t i = 0; i < all.size(); i += static_cast<std::size_t>(spec.channels)) left.push_back(all[i]);
    std::vector<float> loud;
    std::vector<std::size_t> half_periods;
    std::size_t last_change = 0;
    int last_sign = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (std::fabs(left[i]) <= 0.01f) continue;
        loud.push_back(std::fabs(left[i]));
        const int sign = left[i] < 0.0f ? -1 : 1;
        if (last_sign != 0 && sign != last_sign) {
            if (last_change != 0) half_periods.push_back(i - last_change);
            last_change = i;
        }
        last_sign = sign;
    }
    ASSERT_GT(loud.size(), 100u) << "no sound in the capture";
    ASSERT_GT(half_periods.size(), 100u);
    const double seconds = static_cast<double>(loud.size()) / spec.freq;
    EXPECT_GT(seconds, 0.4);
    EXPECT_LT(seconds, 0.55);

    std::nth_element(half_periods.begin(), half_periods.begin() + static_cast<std::ptrdiff_t>(half_periods.size() / 2),
                     half_periods.end());
    const double frequency = spec.freq / (2.0 * static_cast<double>(half_periods[half_periods.size() / 2]));
    EXPECT_NEAR(frequency, 22050.0 / wave_period, 22050.0 / wave_period * 0.03);

    std::nth_element(loud.begin(), loud.begin() + static_cast<std::ptrdiff_t>(loud.size() / 2), loud.end());
    const float level = loud[loud.size() / 2];
    // Level 120 (the default volume) of the gain table, volume 200 of 255,
    // panned ahead, through the four-channel downmix.
    const double expected = 16000.0 * 0.2281 * (200.0 / 255.0) * std::sin(M_PI / 4) * 0.5 * 0.70710677 / 32767.0;
    EXPECT_NEAR(level, expected, expected * 0.05);
}

}  // namespace
