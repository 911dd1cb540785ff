// The synthetic drives' first-game audio ROMs: they carry the genuine
// checksums, load as the engine's ROM image, and the engine plays their
// sounds and tunes at the tones' pitches.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/ostrel/engine_rig.h"
#include "audio/ostrel/sound_rom.h"
#include "fixtures/synthetic_audio_roms.h"
#include "setup/audio_rom_check.h"
#include "support/temp_folder.h"

namespace {

namespace synthetic = tvl::fixtures::synthetic;

// Rising zero crossings per second of the left channel over `periods` mixer
// periods (64 frames each at 22050 Hz).
double left_hz(tvl::test::engine_rig& rig, int periods) {
    float last = 0;
    std::size_t rises = 0;
    for (int p = 0; p < periods; ++p) {
        const std::array<float, 128> block = rig.period();
        for (std::size_t k = 0; k < 64; ++k) {
            const float v = block[2 * k];
            if (last < 0 && v >= 0) ++rises;
            last = v;
        }
    }
    return static_cast<double>(rises) * 22050.0 / (64.0 * periods);
}

TEST(synthetic_audio_roms, the_files_carry_the_genuine_checksums_and_load_as_the_rom_image) {
    const auto roms = synthetic::ostrel_synthetic_audio_roms();
    tvl::test::temp_folder folder;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(roms[i].first, tvl::audio_rom_file_names[i]);
        EXPECT_EQ(roms[i].second.size(), tvl::audio_rom_size);
        const auto* data = reinterpret_cast<const std::uint8_t*>(roms[i].second.data());
        EXPECT_EQ(tvl::audio_rom_crc32({data, roms[i].second.size()}), tvl::audio_rom_checksums()[i].first_game_crc);
        tvl::test::write_text_file(folder / roms[i].first, roms[i].second);
    }
    const tvl::sound_rom rom(tvl::read_audio_rom_words([&](std::string_view name) { return folder / name; }));
    const tvl::sound_definition& engine = rom.definition(242);  // a layer of the engine sound
    EXPECT_EQ(engine.format, 1);
    EXPECT_LT(engine.loop_start, engine.loop_end);
    const tvl::sound_definition& one_shot = rom.definition(36);
    EXPECT_EQ(one_shot.format, 1);
    EXPECT_GE(one_shot.loop_start, one_shot.loop_end);
    EXPECT_FLOAT_EQ(rom.semitone_ratio(36), 1.0f);
}

TEST(synthetic_audio_roms, a_one_shot_and_the_race_music_sound_at_their_tones) {
    tvl::test::engine_rig rig;
    rig.image = synthetic::ostrel_synthetic_rom_image();
    rig.build();
    rig.levels.level_a.store(240);
    rig.levels.level_b.store(240);
    rig.send({0x8084});  // voice row 45: sound 36, tone 4 (630 Hz)
    rig.serve_all();
    rig.tick();
    for (int i = 0; i < 4; ++i) rig.period();
    EXPECT_NEAR(left_hz(rig, 100), 630.0, 10.0);
    for (int i = 0; i < 200; ++i) rig.period();  // the one-shot ends

    rig.send({0x80E4});  // the race music of track 4: one looping track
    rig.serve_all();
    for (int i = 0; i < 3; ++i) rig.tick();
    bool started = false;
    for (std::size_t r = 0; r < 16; ++r)
        started |= rig.record(r).allocated && rig.record(r).sound_index == synthetic::ostrel_sequence_sound + 1;
    ASSERT_TRUE(started);
    // Sound 61 is tone 5 (735 Hz); the first note is the base note.
    for (int i = 0; i < 4; ++i) rig.period();
    EXPECT_NEAR(left_hz(rig, 100), 735.0, 10.0);
}

}  // namespace
