#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace tvl {

// One sound definition of the ROM image, in the engine's units.
struct sound_definition {
    std::int32_t format = 0;       // 0 silence, 1 16-bit, 3 8-bit, 5 unsupported
    float pitch_factor = 1.0f;
    std::uint32_t start = 0;       // ROM address of the samples (based at 0xD00000)
    std::int32_t end = 0;          // in samples
    float near_distance = 1.0f;
    std::int32_t loop_start = 0;   // the sound loops when loop_start < loop_end
    std::int32_t loop_end = 0;
    std::int32_t value7 = 0;
    std::int32_t base_note = 0;
    std::int32_t value9 = 0;
    float attack = 1.0f;           // initial level and attack step; negative: none
    float decay = 1.0f;            // <= 0: no decay
    float sustain = 1.0f;
    float release = 1.0f;          // negative: none; -2: release drops the loop
};

// The first game's four audio ROMs as one image of 32-bit words, with the
// sound definitions and curves the engine uses. Every read of the image goes
// through `word_at`, which refuses addresses outside it.
class sound_rom {
public:
    static constexpr std::uint32_t address_base = 0xD00000;
    // The tables lie below this word index; a shorter image is refused.
    static constexpr std::size_t minimum_words = 0x1FCE36;
    static constexpr std::size_t definition_count = 256;

    // Builds the tables from the words; throws when the image is too short.
    explicit sound_rom(std::vector<std::uint32_t> words);

    // The word at a ROM address (based at 0xD00000); false outside the image.
    bool word_at(std::uint32_t address, std::uint32_t& out) const {
        const std::uint32_t index = address - address_base;
        if (address < address_base || index >= words_.size()) return false;
        out = words_[index];
        return true;
    }
    std::size_t size() const { return words_.size(); }
    const std::uint32_t* data() const { return words_.data(); }

    // A definition by index; -1 and indices outside 0..255 give the default
    // (silent) definition.
    const sound_definition& definition(std::int32_t index) const;
    static const sound_definition& default_definition();

    float level(std::int32_t index) const;          // level_curve, index limited to 0..127
    float volume(std::int32_t index) const;         // volume_curve, index limited to 0..255
    float semitone_ratio(std::int32_t index) const; // index limited to 0..72
    float fine_pitch(std::int32_t index) const;     // index limited to 0..456
    float pan_sine(std::int32_t index) const;       // index limited to 0..129

private:
    std::vector<std::uint32_t> words_;
    std::array<sound_definition, definition_count> definitions_{};
    std::array<float, 128> level_curve_{};
    std::array<float, 73> semitone_ratios_{};
    std::array<float, 457> fine_pitch_{};
    std::array<float, 256> volume_curve_{};
    std::array<float, 130> pan_sine_{};
};

// The ROM files in load order: each pair is interleaved into one run of words.
inline constexpr std::array<std::string_view, 4> audio_rom_file_names = {"audio.u62", "audio.u61", "audio.u53",
                                                                          "audio.u49"};

// Reads the four ROM files (path of each from `locate`) into one image: per
// pair, each word's low half from the first file and high half from the
// second, until either file ends. Throws "Missing Audio ROM file: NAME" when
// a file does not exist and names the file on any other read failure.
std::vector<std::uint32_t> read_audio_rom_words(
    const std::function<std::filesystem::path(std::string_view)>& locate);

}  // namespace tvl
