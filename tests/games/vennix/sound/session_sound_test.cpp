// The second game's sound steps of a session start and of a language change,
// over banks written by the fixture writer and the program's own cue tables.
#include "games/vennix/sound/session_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "audio/ostrel/sound_senders.h"
#include "audio/vennix/music_selection.h"
#include "audio/vennix/sound_bank_loader.h"
#include "audio/vennix/sound_call_codes.h"
#include "audio/vennix/sound_call_sender.h"
#include "fixtures/vennix_sound_writer.h"
#include "games/vennix/sound/sound_system_bridge.h"
#include "runtime/event_ring.h"
#include "runtime/fake_time.h"
#include "runtime/game_clock.h"
#include "support/temp_folder.h"

namespace tvl {
namespace {

// At the output rate a sample of n frames lasts n / 31.25 ms.
constexpr std::size_t frames_of_ms(std::size_t ms) { return ms * 125 / 4; }

// Gives each test a temporary folder of bank files, a fake clock, its own rings and a loader that
// reads from that folder. The tests differ in when they connect: the connection is left to them,
// while TearDown breaks it for all.
class session_sound_test : public ::testing::Test {
protected:
    void SetUp() override {
        // The game clock is one object shared by the whole program, so its source is kept here and
        // put back in TearDown. time_ dies with the fixture and must not stay behind as the
        // source.
        previous_source_ = &game_time().source();
        game_time().set_source(time_);
        game_time().reset();
        game_sound_enabled = 1;
        sound_calls_muted = 0;
        set_active_sound_rings(&rings_);
        // Common cues 0-2 last 1000 ms; English speech cues 0 and 9 400 ms,
        // French 640 ms; the other samples are two frames long.
        put("common", 80, frames_of_ms(1000), {}, 3);
        // The first ten samples are long, so that sample 9 is among them. 400 ms are 400 x 125 / 4
        // = 12500 frames, and the French 640 ms are 20000, which lets a duration tell the
        // language.
        put("english", 35, frames_of_ms(400), {}, 10);
        put("french", 35, frames_of_ms(640), {}, 10);
        std::vector<std::uint8_t> engine(400), drone(108);
        for (int n = 1; n <= 7; ++n) put("engine" + std::to_string(n), 4, 2, engine);
        for (int n = 1; n <= 3; ++n) put("drone" + std::to_string(n), 2, 2, drone);
        // The lambda looks in folder_ through this. folder_ is declared before banks_ and so is
        // destroyed after it, which keeps the path valid for as long as the loader can ask.
        banks_.set_data_path([this](std::string_view relative) { return folder_.path() / relative; });
    }
    void TearDown() override {
        // The reset test leaves this at 1, and it is program-wide, so a later test would start
        // with its cues held back.
        sound_calls_muted = 0;
        // The connection was handed a pointer to banks_ and the sender one to rings_. Both are
        // members, so both links are cut before the fixture is destroyed.
        disconnect_vennix_sound();
        set_active_sound_rings(nullptr);
        game_time().set_source(*previous_source_);
        game_time().reset();
    }

    // A bank of `count` samples, the first `long_ones` of `frames` frames.
    void put(const std::string& name, int count, std::size_t frames, std::vector<std::uint8_t> trailer = {},
             int long_ones = 0) {
        fixtures::bank_file f;
        // The kind of bank follows from the start of the name: "engine3" gives AENG, "drone1"
        // gives AMAN, and other names such as "common" give ASND.
        f.magic = name.starts_with("engine") ? "AENG" : name.starts_with("drone") ? "AMAN" : "ASND";
        for (int i = 0; i < count; ++i) {
            fixtures::bank_sample s;
            s.samples.assign(i < long_ones ? frames : 2, 100);
            f.samples.push_back(s);
        }
        f.trailer = std::move(trailer);
        fixtures::write_bytes(folder_.path() / ("AUDIO/" + name + ".bnk"), f.bytes());
    }
    void advance_ms(std::int64_t ms) { game_time().now_ms = game_time().now_ms.load() + ms; }
    // Empties the ring and keeps the low 16 bits of each entry, which hold the code. A second call
    // therefore sees only what was sent since the first.
    std::vector<std::uint16_t> drained_codes() {
        std::vector<std::uint16_t> codes;
        while (auto e = rings_.calls.take()) codes.push_back(static_cast<std::uint16_t>(e->words));
        return codes;
    }

    test::temp_folder folder_;
    test::fake_time time_;
    time_source* previous_source_ = nullptr;
    sound_call_rings rings_;
    sound_bank_loader banks_;
    std::mutex game_mutex_;
};

TEST_F(session_sound_test, one_shot_cues_last_as_long_as_their_samples_in_the_programs_tables) {
    vennix_sound_connection& sound = connect_vennix_sound(&banks_);
    // The load gets just the loader and the mutex, yet the durations below are read from the
    // connected pool, so the connection is made first.
    load_vennix_sound_banks(banks_, 0, game_mutex_);
    sound_call_pool& pool = sound.layer.calls;
    EXPECT_EQ(pool.tables.duration_ms(0), 1000);
    EXPECT_EQ(pool.tables.duration_ms(0x1009), 400);

    // A one-shot is not reclaimed by the next allocation: it plays out.
    const std::uint32_t first = pool.play_sound_cue(0, 0);
    ASSERT_NE(first, 0u);
    // The first cue starts 10 ms after its request, so at 11 ms it is already running when the
    // second cue looks for a slot.
    advance_ms(11);
    ASSERT_NE(pool.play_sound_cue(1, 0), 0u);
    EXPECT_NE(pool.find(first), nullptr) << "cut off by the next cue";
    advance_ms(1000);  // start (+10) + 1000 ms now lies behind
    // The clock now stands 1011 ms after the first request, and that cue ended at 10 + 1000 =
    // 1010. The lookup follows another cue because a finished call gives up its slot at an
    // allocation.
    pool.play_sound_cue(2, 0);
    EXPECT_EQ(pool.find(first), nullptr);

    // A countdown announcement's speech follows after the announcement, not at once.
    pool.request_sound_cue(-47);
    EXPECT_TRUE(pool.take_due_events(game_time().now_ms.load()).empty());
    // The later time is passed in and the clock stays where it is. One event must have come due
    // within these 400 ms.
    EXPECT_EQ(pool.take_due_events(game_time().now_ms.load() + 400).size(), 1u);
}

TEST_F(session_sound_test, an_applied_audio_language_brings_its_speech_bank_and_durations) {
    vennix_sound_connection& sound = connect_vennix_sound(&banks_);
    load_vennix_sound_banks(banks_, 0, game_mutex_);
    // Kept to compare with bank 1 after the switch: a different sample shows that the bank was
    // replaced, and further down an equal one shows that it was not loaded twice.
    const auto english_sample = banks_.sample_in_bank(1, 0);

    follow_audio_language(banks_, 1, game_mutex_);
    EXPECT_EQ(banks_.audio_language(), 1);
    EXPECT_NE(banks_.sample_in_bank(1, 0), english_sample);
    EXPECT_EQ(sound.layer.calls.tables.duration_ms(0x1009), 640);
    EXPECT_EQ(sound.layer.calls.tables.duration_ms(0), 1000) << "common cues keep theirs";

    // The language already loaded is not loaded again.
    const auto french_sample = banks_.sample_in_bank(1, 0);
    follow_audio_language(banks_, 1, game_mutex_);
    EXPECT_EQ(banks_.sample_in_bank(1, 0), french_sample);
}

TEST_F(session_sound_test, the_level_calls_and_the_reset_go_through_the_connection) {
    // Before the connection exists there is nothing to send them through.
    send_vennix_volume_levels(false, 1.0f, 0.5f, game_mutex_);
    reset_vennix_sound_system(game_mutex_);
    EXPECT_TRUE(drained_codes().empty());
    EXPECT_EQ(sound_calls_muted.load(), 0) << "no session's sound to hold back";

    vennix_sound_connection& sound = connect_vennix_sound(&banks_);
    send_vennix_volume_levels(false, 1.0f, 0.5f, game_mutex_);
    // The flag picks which of the two levels is sent: false sends the first, 1.0 x 185 = 185, and
    // true the second, 0.5 x 185 = 92.5, expected as 93. The true call comes last and leaves
    // volume_mode at -2.
    send_vennix_volume_levels(true, 1.0f, 0.5f, game_mutex_);
    EXPECT_EQ(sound.layer.music.volume_mode, -2);
    std::vector<sound_call_entry> entries;
    while (auto e = rings_.calls.take()) entries.push_back(*e);
    ASSERT_EQ(entries.size(), 4u);
    const std::uint16_t expected[4][2] = {{sound_code::volume_mode, 0xAA55},
                                          {sound_code::game_level, level_call_word(185)},
                                          {sound_code::volume_mode, 0xBB44},
                                          {sound_code::attract_level, level_call_word(93)}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<std::uint16_t>(entries[i].words), expected[i][0]) << i;
        // The first argument sits in bits 16-31, above the code. That is why whole entries are
        // collected here and not drained_codes().
        EXPECT_EQ(static_cast<std::uint16_t>(entries[i].words >> 16), expected[i][1]) << i;
    }

    sound.layer.calls.play_sound_cue(0, 0);
    // The cue's own code is dropped, so that the first code seen below comes from the reset, while
    // the pool still holds a live call for the reset to free.
    drained_codes();
    reset_vennix_sound_system(game_mutex_);
    const std::vector<std::uint16_t> codes = drained_codes();
    EXPECT_EQ(codes.front(), sound_code::reset_request);
    EXPECT_NE(std::find(codes.begin(), codes.end(), sound_code::stop_voices), codes.end());
    EXPECT_EQ(sound.layer.calls.free_count(), sound_call_count);
    EXPECT_EQ(sound_calls_muted.load(), 1) << "cues wait for the game's first frame";
}

}  // namespace
}  // namespace tvl
