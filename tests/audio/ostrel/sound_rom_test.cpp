/*
 * Checks how the four audio ROM files become one array of 32-bit words, and how the sound
 * definitions and lookup curves are built from such an array. The loading tests write small or
 * full-sized files into a temporary folder and read them back through a callback that turns a file
 * name into a path. The table tests skip the files and hand an image's words directly to the ROM
 * object. Refused input is reported as a std::runtime_error, and for file problems the tests
 * compare the exact message.
 */
#include "audio/ostrel/sound_rom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

#include "fixtures/ostrel_audio_rom_writer.h"
#include "support/temp_folder.h"

namespace {

using tvl::fixtures::ostrel_audio_rom;

// The returned callback holds a reference to the folder, so it must not outlive it. The callers
// pass it straight into the read while their local folder is still alive.
std::function<std::filesystem::path(std::string_view)> in_folder(const tvl::test::temp_folder& folder) {
    return [&folder](std::string_view name) { return folder / name; };
}

TEST(sound_rom, reads_the_four_files_as_interleaved_words) {
    tvl::test::temp_folder folder;
    ostrel_audio_rom image;
    // Addresses count 32-bit words from 0xD00000, so address 0xD00001 is index 1 and not byte 1.
    image.set(0xD00000, 0x12345678);
    image.set(0xD00001, 0xCAFEBABE);
    image.set(0xD00000 + 0x100000, 0xA1B2C3D4);  // first word of the second pair
    image.set(0xD00000 + 0x1FFFFF, 0x0BADF00D);  // last word
    image.write_files(folder.path());

    const std::vector<std::uint32_t> words = tvl::read_audio_rom_words(in_folder(folder));
    ASSERT_EQ(words.size(), ostrel_audio_rom::word_count);
    EXPECT_EQ(words[0], 0x12345678u);
    EXPECT_EQ(words[1], 0xCAFEBABEu);
    EXPECT_EQ(words[0x100000], 0xA1B2C3D4u);
    EXPECT_EQ(words[0x1FFFFF], 0x0BADF00Du);
    EXPECT_EQ(words, image.words());
}

TEST(sound_rom, a_pair_stops_at_the_shorter_file) {
    tvl::test::temp_folder folder;
    // The explicit lengths are needed because the data contains zero bytes, at which a plain C
    // string would end.
    tvl::test::write_text_file(folder / "audio.u62", std::string("\x01\x00\x02\x00\x03\x00", 6));
    tvl::test::write_text_file(folder / "audio.u61", std::string("\x10\x00\x20\x00", 4));
    tvl::test::write_text_file(folder / "audio.u53", std::string("\x05\x00", 2));
    tvl::test::write_text_file(folder / "audio.u49", std::string("\x06\x00\x07", 3));
    const auto words = tvl::read_audio_rom_words(in_folder(folder));
    // The first file of a pair supplies the low half and the second the high half, low byte first:
    // 01 00 and 10 00 give 0x00100001. The third half-word of audio.u62 has no partner and is
    // dropped, as is the odd byte 07. The second pair follows directly at index 2, with no gap for
    // the short first pair.
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0x00100001, 0x00200002, 0x00060005}));
}

TEST(sound_rom, a_missing_file_is_named) {
    for (const char* missing : {"audio.u62", "audio.u61", "audio.u53", "audio.u49"}) {
        // A fresh folder for each round keeps files from the previous round from hiding the
        // missing one.
        tvl::test::temp_folder folder;
        for (const char* name : {"audio.u62", "audio.u61", "audio.u53", "audio.u49"}) {
            if (std::string(name) != missing) tvl::test::write_text_file(folder / name, "ab");
        }
        try {
            tvl::read_audio_rom_words(in_folder(folder));
            FAIL() << missing;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Missing Audio ROM file: ") + missing);
        }
    }
}

TEST(sound_rom, refuses_an_image_too_short_for_its_tables) {
    EXPECT_THROW(tvl::sound_rom(std::vector<std::uint32_t>(tvl::sound_rom::minimum_words - 1)), std::runtime_error);
    EXPECT_NO_THROW(tvl::sound_rom(std::vector<std::uint32_t>(tvl::sound_rom::minimum_words)));
}

TEST(sound_rom, builds_definitions_and_curves) {
    ostrel_audio_rom image;
    tvl::fixtures::rom_sound s;
    s.format = 3;
    s.pitch = 0.75;
    s.start = 0xD10000;
    s.end = 5000;
    s.near_distance = 12.5;
    s.loop_start = 100;
    s.loop_end = 200;
    s.base_note = 48;
    s.attack = 0.25;
    s.decay = 0.125;
    s.sustain = 0.5;
    s.release = -2.0;
    image.define_sound(42, s);
    // A pointer that leaves the image gives the default definition.
    image.words()[ostrel_audio_rom::pointers_at + 43] = 0xFFFFFFF0;
    // This pointer lies below the 0xD00000 base, while the one before lies far above the image, so
    // both bounds are covered.
    image.words()[ostrel_audio_rom::pointers_at + 44] = 0x100;
    const tvl::sound_rom rom(image.words());

    const tvl::sound_definition& d = rom.definition(42);
    EXPECT_EQ(d.format, 3);
    EXPECT_FLOAT_EQ(d.pitch_factor, 0.75f);
    EXPECT_EQ(d.start, 0xD10000u);
    EXPECT_EQ(d.end, 5000);
    EXPECT_FLOAT_EQ(d.near_distance, 12.5f);
    EXPECT_EQ(d.loop_start, 100);
    EXPECT_EQ(d.loop_end, 200);
    EXPECT_EQ(d.base_note, 48);
    EXPECT_FLOAT_EQ(d.attack, 0.25f);
    EXPECT_FLOAT_EQ(d.decay, 0.125f);
    EXPECT_FLOAT_EQ(d.sustain, 0.5f);
    EXPECT_FLOAT_EQ(d.release, -2.0f);
    // Numbers outside 0 to 255 return the shared default object itself, hence the comparison of
    // addresses.
    for (int n : {-1, 256}) EXPECT_EQ(&rom.definition(n), &tvl::sound_rom::default_definition()) << n;
    for (int n : {43, 44}) {
        EXPECT_EQ(rom.definition(n).format, 0) << n;
        EXPECT_EQ(rom.definition(n).start, 0u) << n;
        EXPECT_FLOAT_EQ(rom.definition(n).attack, 1.0f) << n;
    }
    EXPECT_EQ(tvl::sound_rom::default_definition().format, 0);
    EXPECT_FLOAT_EQ(tvl::sound_rom::default_definition().release, 1.0f);

    EXPECT_FLOAT_EQ(rom.level(127), 1.0f);
    EXPECT_FLOAT_EQ(rom.level(300), 1.0f);  // indices are limited to the curve
    EXPECT_FLOAT_EQ(rom.volume(255), 1.0f);
    // Entry 36 is the unshifted pitch, so 48 is twelve semitones up and doubles the rate.
    EXPECT_FLOAT_EQ(rom.semitone_ratio(48), 2.0f);
    // The fine pitch curve is centred on entry 100, so 200 means 100 cents up, a ratio of about
    // 1.0595.
    EXPECT_NEAR(rom.fine_pitch(200), std::pow(2.0, 100.0 / 1200.0), 1e-6);
    EXPECT_NEAR(rom.pan_sine(64), std::sqrt(0.5), 1e-6);

    std::uint32_t w = 0;
    EXPECT_TRUE(rom.word_at(0xD00000 + 0x1FFFFF, w));
    EXPECT_FALSE(rom.word_at(0xD00000 + 0x200000, w));
    EXPECT_FALSE(rom.word_at(0xCFFFFF, w));
}

TEST(sound_rom, a_named_pipe_in_place_of_a_rom_is_refused_without_waiting_for_a_writer) {
    tvl::test::temp_folder folder;
    for (const char* name : {"audio.u62", "audio.u53", "audio.u49"}) tvl::test::write_text_file(folder / name, "ab");
    // Opening a pipe for reading normally blocks until a writer appears, so a loader that simply
    // opened it would hang here. The pipe does exist, which is why the open failure is expected
    // and not the missing-file message.
    ASSERT_EQ(::mkfifo((folder / "audio.u61").c_str(), 0600), 0);
    try {
        tvl::read_audio_rom_words(in_folder(folder));
        FAIL() << "a named pipe was read";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to open Audio ROM file: audio.u61");
    }
}

}  // namespace
