// The synthetic drives' AUDIO folder: every bank and stream is read by the
// game's loaders and every sound is a tone of its own pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "audio/vennix/music_stream.h"
#include "audio/vennix/sound_bank_loader.h"
#include "fixtures/synthetic_sound_banks.h"
#include "support/temp_folder.h"

namespace {

// Frequency from the rising zero crossings of `count` samples at `rate`.
template <typename at_fn>
double crossing_hz(at_fn&& at, std::size_t count, double rate) {
    std::size_t rises = 0;
    for (std::size_t k = 1; k < count; ++k)
        if (at(k - 1) < 0 && at(k) >= 0) ++rises;
    return static_cast<double>(rises) * rate / static_cast<double>(count);
}

class synthetic_sound_banks : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& [path, bytes] : tvl::fixtures::synthetic::vennix_synthetic_audio_files())
            tvl::fixtures::write_bytes(folder / path, bytes);
        loader.set_data_path([this](std::string_view relative) { return folder.path() / relative; });
    }
    tvl::test::temp_folder folder;
    tvl::sound_bank_loader loader;
};

TEST_F(synthetic_sound_banks, the_bank_set_loads_with_the_cue_tables_codes) {
    loader.load_sound_bank_set(0);
    ASSERT_EQ(loader.bank_count(), 12u);
    // Common, speech, engine1..7 and drone1..3; the drone banks start where
    // the game's engine sets 9 to 11 expect them.
    const std::uint16_t firsts[] = {1, 81, 116, 120, 124, 128, 132, 136, 140, 144, 145, 146};
    for (std::size_t id = 0; id < 12; ++id) EXPECT_EQ(loader.bank_codes(id).first, firsts[id]) << id;
    EXPECT_EQ(loader.bank_codes(11).second, 147);
    for (const auto& engine : loader.engine_params()) EXPECT_EQ(engine.layer_flags, (std::array<std::uint16_t, 4>{1, 1, 1, 1}));
    for (const auto& drone : loader.drone_params()) {
        float pitch_factor = 0;
        std::memcpy(&pitch_factor, drone.bytes.data() + 4, 4);
        EXPECT_FLOAT_EQ(pitch_factor, 0.001f);
    }
    EXPECT_TRUE(loader.find_sample(116)->looping);  // engine layers loop
    EXPECT_FALSE(loader.find_sample(1)->looping);
    // Every other speech bank loads in place of the English one.
    for (std::uint8_t language : {1, 2, 3, 5}) {
        loader.change_audio_language(language);
        EXPECT_EQ(loader.bank_codes(1), (std::pair<std::uint16_t, std::uint16_t>{81, 116})) << int{language};
    }
}

TEST_F(synthetic_sound_banks, every_common_and_speech_sample_has_a_pitch_of_its_own) {
    loader.load_sound_bank_set(0);
    std::set<long> pitches;
    for (std::uint32_t code = 1; code < 116; ++code) {
        const auto s = loader.find_sample(code);
        ASSERT_NE(s, nullptr) << code;
        const double hz = crossing_hz([&](std::size_t k) { return s->at(static_cast<std::uint32_t>(k)); }, s->length, 31250.0);
        const double expected = code <= 80 ? 200.0 + 20.0 * (code - 1) : 2000.0 + 10.0 * (code - 81);
        EXPECT_NEAR(hz, expected, 10.0) << code;
        pitches.insert(std::lround(hz / 5.0));
    }
    EXPECT_EQ(pitches.size(), 115u);
}

TEST_F(synthetic_sound_banks, every_music_stream_opens_and_plays_its_own_semitone) {
    for (std::uint16_t row = 1; row <= tvl::music_track_count; ++row) {
        const std::string name(tvl::music_track_row(row).name);
        tvl::music_stream stream(folder / ("AUDIO/" + name + ".str"), name, false);
        std::vector<std::int16_t> frames(5 * 25000);
        stream.read_frames(frames.data(), 25000);
        const double hz = crossing_hz([&](std::size_t k) { return frames[5 * k]; }, 25000, 31250.0);
        EXPECT_NEAR(hz, 220.0 * std::pow(2.0, (row - 1) / 12.0), 3.0) << name;
        EXPECT_EQ(frames[5 * 100 + 1], frames[5 * 100]);  // front right as front left
    }
}

}  // namespace
