// The second game's race code and audio side connected, with the sound-call
// worker running for real and its output captured.

#include "games/vennix/sound/sound_system_bridge.h"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <sstream>
#include <thread>

#include "audio/audio_system.h"
#include "audio/ostrel/sound_senders.h"
#include "audio/vennix/capture_port.h"
#include "audio/vennix/cue_tables.h"
#include "audio/vennix/music_flags.h"
#include "fixtures/vennix_sound_writer.h"
#include "games/vennix/sound/session_sound.h"
#include "games/vennix/sound/sound_call_sending.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;

// SDL's audio subsystem on its dummy driver, once for the whole file.
class audio_environment : public testing::Environment {
public:
    void SetUp() override {
        // SDL picks its audio driver during SDL_Init, so the hint has to be set before it. The
        // dummy driver lets the tests run on a machine without a sound card.
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
        ASSERT_TRUE(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS)) << SDL_GetError();
    }
    void TearDown() override { SDL_Quit(); }
};
// Registered while the program's globals are set up, before the tests run. GoogleTest takes
// ownership of the object and deletes it, so nothing here does.
const auto* const environment = testing::AddGlobalTestEnvironment(new audio_environment);

// A real audio system whose engine 2 writes to a capture port, so a test can read what the worker
// played. state is declared first: it exists before the worker body is built from it and outlives
// audio.
struct captured_worker {
    captured_worker() : audio(audio_settings{}) {
        sound_call_worker_setup setup = audio.second_game_worker_setup();
        setup.make_port = test::capture_factory(state);
        setup.device = nullptr;
        // The body has to be in place before start_audio_engine(2), which the tests call once this
        // object is complete.
        audio.set_engine_body(2, make_sound_call_worker_body(setup));
    }
    std::shared_ptr<test::capture_state> state = std::make_shared<test::capture_state>();
    audio_system audio;
};

// Registers a common bank of one sample with a constant value, so whatever part of it is played
// stands clearly apart from silence.
void add_constant_bank(audio_system& audio, std::int16_t value, std::size_t length) {
    fixtures::bank_file f;
    fixtures::bank_sample s;
    s.samples.assign(length, value);
    f.samples = {s};
    const std::vector<std::uint8_t> bytes = f.bytes();
    std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
    audio.sound_banks().register_sound_bank(bank_kind_common, "test", in, 0, false);
}

TEST(sound_connection, a_cue_of_the_race_code_reaches_the_worker_and_is_heard) {
    captured_worker w;
    game_sound_enabled = 1;
    ASSERT_TRUE(w.audio.start_audio_engine(2));
    add_constant_bank(w.audio, 10000, 31250);
    vennix_sound_connection& sound = connect_vennix_sound(&w.audio.sound_banks());

    // Full game level through the music selection's level calls.
    sound.layer.music.send_volume_levels(static_cast<std::int64_t>(0x1FFFFFFFFull), 255.0f / 185.0f, 1.0f);
    // The cue's handle comes from the one sequence counter of the sound calls.
    set_sound_sequence(41);
    EXPECT_EQ(sound.layer.calls.play_sound_cue(0, 16), 42u);
    EXPECT_EQ(sound.layer.calls.active_calls().size(), 1u);

    const auto end = std::chrono::steady_clock::now() + 20s;
    const auto heard = [&] {
        const std::vector<float> out = w.state->floats();
        // A sample of 10000 out of 32768 is about 0.3 at full level, which leaves ample room above
        // this threshold for volume scaling.
        return std::any_of(out.begin(), out.end(), [](float v) { return std::fabs(v) > 0.05f; });
    };
    while (!heard() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(heard());
    w.audio.stop_audio_engine(2);
    disconnect_vennix_sound();
    EXPECT_EQ(vennix_sound(), nullptr);
}

TEST(sound_connection, the_speech_bank_changes_while_the_worker_plays_its_cues) {
    test::temp_folder folder;
    const auto put = [&](const std::string& name, const char* magic, std::size_t count, std::size_t frames) {
        fixtures::bank_file f;
        f.magic = magic;
        fixtures::bank_sample s;
        s.samples.assign(frames, 8000);
        f.samples.assign(count, s);
        fixtures::write_bytes(folder.path() / ("AUDIO/" + name + ".bnk"), f.bytes());
    };
    put("common", "ASND", 80, 2);
    // 3000 frames last 96 ms and the French 5000 last 160 ms, so the duration read at the end
    // tells which language's bank the tables describe.
    put("english", "ASND", 35, 3000);
    put("french", "ASND", 35, 5000);
    for (int n = 1; n <= 7; ++n) put("engine" + std::to_string(n), "AENG", 4, 2);
    for (int n = 1; n <= 3; ++n) put("drone" + std::to_string(n), "AMAN", 2, 2);

    captured_worker w;
    w.audio.sound_banks().set_data_path([&](std::string_view relative) { return folder.path() / relative; });
    game_sound_enabled = 1;
    std::mutex game_mutex;
    ASSERT_TRUE(w.audio.start_audio_engine(2));
    {
        // The lock covers just the connection. The load below is handed the mutex itself, and a
        // std::mutex must not be locked again by the thread that already holds it.
        std::lock_guard lock(game_mutex);
        connect_vennix_sound(&w.audio.sound_banks());
    }
    load_vennix_sound_banks(w.audio.sound_banks(), 0, game_mutex);

    // Speech cues keep coming on another thread, under the game mutex, while
    // the main thread switches the language back and forth.
    std::atomic<bool> done{false};
    std::thread cues([&] {
        while (!done.load()) {
            {
                // Looked up and used under the same lock, so the connection and its duration
                // tables cannot change in the middle of a cue.
                std::lock_guard lock(game_mutex);
                vennix_sound()->layer.calls.play_sound_cue(0x1000 + 3, 16);
            }
            // Sleeps with the lock released, so that the language switches on the main thread get
            // their turn at the mutex.
            std::this_thread::sleep_for(1ms);
        }
    });
    // Starts with language 1 while 0 is loaded and then alternates, so each of the 20 calls is a
    // real change and not the ignored repeat. The last, i = 19, ends on 0.
    for (int i = 0; i < 20; ++i) follow_audio_language(w.audio.sound_banks(), (i & 1) ? 0 : 1, game_mutex);
    done = true;
    // The cue thread uses the mutex, the flag and the connection, so it must be finished before
    // they go away and the results are read.
    cues.join();

    EXPECT_EQ(w.audio.sound_banks().audio_language(), 0);
    {
        std::lock_guard lock(game_mutex);
        EXPECT_EQ(vennix_sound()->layer.calls.tables.duration_ms(0x1003), 96);  // 3000 frames
    }
    w.audio.stop_audio_engine(2);
    disconnect_vennix_sound();
}

TEST(sound_connection, the_race_code_calls_are_served_by_the_cue_layer_and_back) {
    sound_call_rings rings;
    // No worker runs in this test. The entries stay in the local ring until the test drains them,
    // so the exact order of the codes can be checked.
    set_active_sound_rings(&rings);
    game_sound_enabled = 1;
    vennix_sound_calls& calls = vennix_sound_call_state();
    // Kept to show at the end that disconnecting puts back the services that were set before the
    // connection.
    vennix_sound_services* unconnected = calls.services;
    {
        vennix_sound_connection& sound = connect_vennix_sound(nullptr);
        EXPECT_NE(calls.services, unconnected);
        // The race code's mode sound of car 0 plays through the pool.
        calls.update_car_mode_sound(0, 0x100000);
        ASSERT_EQ(sound.layer.calls.active_calls().size(), 1u);
        EXPECT_EQ(sound.layer.calls.active_calls()[0]->cue_id, 4116u);
        // The music selection starts tracks through the race code's music start.
        race_music_flags = 0;
        sound.layer.music.select_music_track(2, true);
        EXPECT_NE(race_music_flags.load() & music_flag_started, 0);
        std::vector<std::uint16_t> codes;
        while (auto e = rings.calls.take()) codes.push_back(static_cast<std::uint16_t>(e->words));
        // The cue comes first because it was sent first. Then the track start sends its level,
        // row, start and tag codes in that order.
        EXPECT_EQ(codes, (std::vector<std::uint16_t>{cue_sound_code(4116), 0x5513, 0x5520, 0x5511, 0x5501}));
        // A sound reset reaches the race code's engine voices.
        calls.engine_voices[3].active = 1;
        calls.engine_voices[3].slot = 9;
        sound.layer.reset_sound_system();
        EXPECT_EQ(calls.engine_voices[3].active, 0);
        disconnect_vennix_sound();
    }
    EXPECT_EQ(calls.services, unconnected);
    race_music_flags = 0;
    // rings is local to this test, so the shared pointer must not be left on it.
    set_active_sound_rings(nullptr);
}

}  // namespace
}  // namespace tvl
