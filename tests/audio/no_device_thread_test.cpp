// Sound without a playback device: SDL's disk driver writing into a folder
// that does not exist stands for a machine without sound (or a sound server
// that is down). The program runs on silent, and sound starts once a device
// is chosen or appears.

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "audio/audio_system.h"
#include "audio/disk_audio_driver.h"
#include "audio/ostrel/ostrel_audio_engine.h"
#include "audio/vennix/sdl_output_stream.h"
#include "audio/vennix/sound_call_worker.h"
#include "fixtures/ostrel_audio_rom_writer.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Both games' engines, as the program sets them up.
void set_real_engines(tvl::audio_system& audio, const fs::path& rom_folder) {
    tvl::fixtures::ostrel_audio_rom image;
    image.write_files(rom_folder);
    tvl::ostrel_engine_setup first;
    first.rom_path = [rom_folder](std::string_view name) { return rom_folder / name; };
    first.device = &audio.device();
    first.registry = &audio.command_buffers();
    first.levels = &audio.first_game_levels();
    audio.set_engine_body(1, tvl::make_ostrel_engine_body(first));
    audio.set_engine_body(2, tvl::make_sound_call_worker_body(audio.second_game_worker_setup()));
}

std::uintmax_t size_of(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? 0 : size;
}

TEST(no_playback_device, the_games_run_silent_until_a_device_is_chosen) {
    tvl::test::temp_folder folder;
    tvl::test::disk_audio_driver driver(folder / "missing" / "out.raw");
    ASSERT_TRUE(driver.ok) << SDL_GetError();

    tvl::audio_system audio(tvl::audio_settings{});
    EXPECT_FALSE(audio.device().is_open());
    EXPECT_EQ(audio.device().id(), 0u);
    EXPECT_FALSE(audio.device().failure().empty());
    EXPECT_EQ(audio.device().name(), "");

    set_real_engines(audio, folder.path());
    ASSERT_TRUE(audio.start_audio_engine(1));
    ASSERT_TRUE(audio.start_audio_engine(2));
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(audio.engine_running(1));
    EXPECT_TRUE(audio.engine_running(2));

    // A device that still cannot open changes nothing.
    EXPECT_FALSE(audio.open_device(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK));
    EXPECT_TRUE(audio.engine_running(1));
    EXPECT_TRUE(audio.engine_running(2));

    // Chosen once it can: the running engines start again and play through it.
    const fs::path output = folder / "out.raw";
    driver.write_to(output);
    audio.take_levels_changed();
    ASSERT_TRUE(audio.open_device(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK));
    EXPECT_TRUE(audio.device().is_open());
    EXPECT_EQ(audio.device().failure(), "");
    EXPECT_NE(audio.device().name(), "");
    EXPECT_TRUE(audio.engine_running(1));
    EXPECT_TRUE(audio.engine_running(2));
    EXPECT_TRUE(audio.take_levels_changed());  // the main loop sets the levels again
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (size_of(output) == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_GT(size_of(output), 0u);
    audio.shutdown_audio();
}

TEST(no_playback_device, a_device_that_appears_is_opened_by_the_main_loop) {
    tvl::test::temp_folder folder;
    tvl::test::disk_audio_driver driver(folder / "missing" / "out.raw");
    ASSERT_TRUE(driver.ok) << SDL_GetError();
    tvl::audio_system audio(tvl::audio_settings{});
    ASSERT_FALSE(audio.device().is_open());
    EXPECT_FALSE(audio.open_arrived_device());  // nothing appeared

    SDL_Event event{};
    event.type = SDL_EVENT_AUDIO_DEVICE_ADDED;
    int count = 0;
    SDL_AudioDeviceID* known = SDL_GetAudioPlaybackDevices(&count);
    ASSERT_NE(known, nullptr);
    // SDL announces the devices it found at start as arriving: no news.
    if (count > 0) {
        event.adevice.which = known[0];
        tvl::audio_device::on_audio_device_event(&audio.device(), &event);
        EXPECT_FALSE(audio.open_arrived_device());
    }
    SDL_free(known);
    // A recording device is no use either.
    event.adevice.which = 4242;
    event.adevice.recording = true;
    tvl::audio_device::on_audio_device_event(&audio.device(), &event);
    EXPECT_FALSE(audio.open_arrived_device());

    driver.write_to(folder / "out.raw");
    event.adevice.recording = false;
    tvl::audio_device::on_audio_device_event(&audio.device(), &event);
    EXPECT_TRUE(audio.open_arrived_device());
    EXPECT_TRUE(audio.device().is_open());
    // While one is open, arrivals are not its business.
    tvl::audio_device::on_audio_device_event(&audio.device(), &event);
    EXPECT_FALSE(audio.open_arrived_device());
}

// A port that counts what the output thread queues into the silent port.
class counting_port final : public tvl::output_port {
public:
    counting_port(std::unique_ptr<tvl::output_port> inner, std::atomic<int>& puts)
        : inner_(std::move(inner)), puts_(puts) {}
    void put(const void* data, std::size_t bytes) override {
        ++puts_;
        inner_->put(data, bytes);
    }
    int queued() override { return inner_->queued(); }
    void clear() override { inner_->clear(); }
    bool set_source_format(const SDL_AudioSpec& source) override { return inner_->set_source_format(source); }

private:
    std::unique_ptr<tvl::output_port> inner_;
    std::atomic<int>& puts_;
};

TEST(no_playback_device, the_second_games_output_keeps_a_players_pace) {
    tvl::audio_system audio(tvl::audio_settings{});
    std::atomic<int> puts{0};
    tvl::sound_call_worker_setup setup = audio.second_game_worker_setup();
    setup.device = nullptr;
    setup.make_port = [&puts](const SDL_AudioSpec& source) -> std::unique_ptr<tvl::output_port> {
        return std::make_unique<counting_port>(tvl::make_silent_output_port(source), puts);
    };
    audio.set_engine_body(2, tvl::make_sound_call_worker_body(setup));
    ASSERT_TRUE(audio.start_audio_engine(2));
    std::this_thread::sleep_for(100ms);
    const int before = puts.load();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(500ms);
    const int queued = puts.load() - before;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    audio.stop_audio_engine(2);
    // Blocks of 8.192 ms: about 61 in half a second, give or take the few
    // the output may queue ahead. A slow machine may fall behind, but the
    // output never races ahead of a player.
    EXPECT_GT(queued, 5);
    EXPECT_LE(queued, static_cast<int>(seconds / 0.008192) + 6);
}

TEST(silent_output_port, drains_at_the_rate_of_its_format) {
    const SDL_AudioSpec spec{SDL_AUDIO_F32, 2, 31250};  // 250000 bytes a second
    auto port = tvl::make_silent_output_port(spec);
    EXPECT_EQ(port->queued(), 0);
    const std::vector<std::uint8_t> block(50000);  // 0.2 s
    const auto put_at = std::chrono::steady_clock::now();
    port->put(block.data(), block.size());
    const int right_after = port->queued();
    const double since_put = std::chrono::duration<double>(std::chrono::steady_clock::now() - put_at).count();
    EXPECT_LE(right_after, 50000);
    EXPECT_GE(right_after, 50000 - static_cast<int>(since_put * 250000) - 1);
    std::this_thread::sleep_for(100ms);
    EXPECT_LT(port->queued(), 50000 - 20000);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(port->queued(), 0);
    port->put(block.data(), block.size());
    port->clear();
    EXPECT_EQ(port->queued(), 0);
    EXPECT_FALSE(port->set_source_format(SDL_AudioSpec{SDL_AUDIO_F32, 2, 0}));
}

}  // namespace
